// The watermark editor: its form, its choosers, saving presets and the
// background preview with its generation rule.
#include "modalhelper.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "services/jsonpresetstore.h"
#include "services/watermark.h"
#include "ui/appdialogs/anchorgrid.h"
#include "ui/appdialogs/watermarkeditordialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/theme/theme.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

using pk::services::Watermark;
using namespace pk::ui;

namespace {

// A sample of the preview's own size with a little pattern, so a bare
// sample is recognisable.
QImage patternSample(const QColor &base = QColor(0, 0, 0))
{
    // The fixed RGB888 format matters as well as the size: QImage equality also compares formats,
    // and the tests expect previewImage() to equal this sample exactly when no mark is drawn.
    QImage image(520, 346, QImage::Format_RGB888);
    image.fill(base);
    // Sets one pixel in every seventh column. The row wraps at the image height, so x = 119 gives
    // 357 % 346 = 11 and stays inside the image. The dots have a grey value of 56, well under the
    // threshold of brightPixels().
    for (int x = 0; x < 520; x += 7)
        image.setPixelColor(x, (x * 3) % 346, QColor(40, 80, 20));
    return image;
}

// Sets only the kind and the text and leaves the other fields at the defaults of Watermark.
// Several tests rely on those defaults, for example white as the colour and the bottom right as
// the position.
Watermark textWatermark(const QString &text = QString(QChar(0x00A9)))
{
    Watermark mark;
    mark.kind = Watermark::Text;
    mark.text = text;
    return mark;
}

// Waits for all preview jobs and delivers their results.
void settlePreviews()
{
    // Blocks until the global pool has no queued or running job. Results still have to reach the
    // GUI thread as events, so the event loop must be run after this and not before it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The second pass picks up events that were posted while the first one was being handled.
    QCoreApplication::processEvents();
}

// Counts the pixels in the area whose qGray() value is above 150. Both corners are included, as
// QRect::right() and bottom() name the last column and row. An area whose bottom lies above its
// top gives 0, because the loops never run. The area must lie inside the image.
int brightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) > 150)
                ++count;
        }
    }
    return count;
}

} // namespace

// Drives the dialog through its child widgets, found by object name, and through replaceable
// prompt handlers, so that no native chooser has to be operated. A slot ending in _data fills the
// rows for the test of the same name. Previews are rendered in the background, so a test that
// looks at the picture waits for previewRendered first.
class TestWatermarkEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // False selects the dark theme. placeholderGradient() switches it for a while and has to
    // switch back, since the theme belongs to the whole application.
    void initTestCase() { Theme::apply(*qApp, false); }

    // Runs after each test, including one that failed half way. The gate and the prompt handlers
    // outlive a single dialog and hold lambdas that refer to local variables of the finished test,
    // so they must be gone before the next test opens a dialog.
    void cleanup()
    {
        // Lets outstanding jobs finish first, so that none of them runs on into the next test or
        // overlaps with the gate being replaced.
        settlePreviews();
        WatermarkEditorDialog::setPreviewJobGate({});
        setColorPromptHandler({});
        setTextPromptHandler({});
        setPathPromptHandler({});
    }

    void kindNoneEnablesOnlyTheKind()
    {
        const QImage sample = patternSample();
        WatermarkEditorDialog dialog(Watermark(), sample, nullptr);
        // The spy is attached after the constructor has returned and still has to catch the first
        // render. This works only because the dialog reports that render later, from the event
        // loop; a signal sent from within the constructor would be missed and the wait would time
        // out.
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        QVERIFY(dialog.findChild<SegmentedControl *>(QStringLiteral("watermark.kind"))->isEnabled());
        // isEnabled() is also false when a parent widget is disabled, so this holds whether the
        // dialog disables the controls one by one or through a container.
        for (const char *name : {"watermark.text", "watermark.fontFamily", "watermark.bold",
                                 "watermark.italic", "watermark.shadow", "watermark.color",
                                 "watermark.imagePath", "watermark.opacity", "watermark.size",
                                 "watermark.anchor", "watermark.insetX", "watermark.insetY",
                                 "watermark.rotation"}) {
            auto *widget = dialog.findChild<QWidget *>(QString::fromLatin1(name));
            // Checked before the pointer is used, so that a renamed control fails with its name in
            // the message and not with a crash.
            QVERIFY2(widget, name);
            QVERIFY2(!widget->isEnabled(), name);
        }
        // A mark of kind None still leads to a render, and its result is the sample, pixel for
        // pixel.
        QCOMPARE(dialog.previewImage(), sample);
    }

    void enabledByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("textOn");
        QTest::addColumn<bool>("imageOn");
        // The rows pass plain numbers, not the enum names, so the text kind has to stay 1 and the
        // image kind 2 for these expectations to hold.
        QTest::newRow("text") << 1 << true << false;
        QTest::newRow("image") << 2 << false << true;
    }

    void enabledByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, textOn);
        QFETCH(bool, imageOn);
        Watermark mark;
        mark.kind = kind;
        // The enabled states are read straight after construction, without running the event loop,
        // so the constructor itself must apply them for the kind it is given.
        WatermarkEditorDialog dialog(mark, patternSample(), nullptr);
        for (const char *name : {"watermark.text", "watermark.fontFamily", "watermark.bold",
                                 "watermark.italic", "watermark.shadow", "watermark.color"})
            QCOMPARE(dialog.findChild<QWidget *>(QString::fromLatin1(name))->isEnabled(), textOn);
        QCOMPARE(dialog.findChild<QWidget *>(QStringLiteral("watermark.imagePath"))->isEnabled(),
                 imageOn);
        // These settings apply to both kinds of mark, so they are expected to be enabled in either
        // row.
        for (const char *name : {"watermark.opacity", "watermark.size", "watermark.anchor",
                                 "watermark.insetX", "watermark.insetY", "watermark.rotation"})
            QVERIFY2(dialog.findChild<QWidget *>(QString::fromLatin1(name))->isEnabled(), name);
    }

    void inactiveMarksRenderTheBareSample_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("opacity");
        // Each row has just one reason to be inactive: here the opacity is 60 but the text is only
        // white space, while the next row has real text at opacity 0. The blank text is not an
        // empty string, so a plain isEmpty() test would not be enough to catch it.
        QTest::newRow("blank text") << QStringLiteral("  \t ") << 60.0;
        QTest::newRow("opacity 0") << QStringLiteral("Hello") << 0.0;
    }

    void inactiveMarksRenderTheBareSample()
    {
        QFETCH(QString, text);
        QFETCH(double, opacity);
        Watermark mark = textWatermark(text);
        mark.opacity = opacity;
        const QImage sample = patternSample(QColor(30, 30, 30));
        WatermarkEditorDialog dialog(mark, sample, nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        QCOMPARE(dialog.previewImage(), sample);
    }

    void defaultTextMarkSitsBottomRight()
    {
        // On a plain black sample, a bright pixel inside the picture can only come from the mark.
        QImage black(520, 346, QImage::Format_RGB888);
        black.fill(Qt::black);
        WatermarkEditorDialog dialog(textWatermark(), black, nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("watermark.preview"));
        QVERIFY(label);
        // The dialog has to be laid out before the label is grabbed, since the position of the
        // picture is worked out from the label's size.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage grab = label->grab().toImage();
        pk::test::keepScreenshot(dialog.grab().toImage(), QStringLiteral("appdialogs"),
                                 QStringLiteral("watermarkEditor"));
        // The pixmap is centred in the label.
        const QRect shown(QPoint((grab.width() - 520) / 2, (grab.height() - 346) / 2),
                          QSize(520, 346));
        // The picture is 520 by 346, so its centre is at offset (259, 172). The bottom right part
        // covers columns 259 to 519 and rows 172 to 345, the top half rows 0 to 171, and the
        // bottom left part columns 0 to 258. Together they cover the picture without overlapping.
        const QPoint mid = shown.center();
        // The bound is loose because the number of bright pixels in the glyph depends on the font
        // that is found.
        QVERIFY(brightPixels(grab, QRect(mid, shown.bottomRight())) > 20);
        QCOMPARE(brightPixels(grab, QRect(shown.topLeft(), QPoint(shown.right(), mid.y() - 1))), 0);
        QCOMPARE(brightPixels(grab, QRect(QPoint(shown.left(), mid.y()),
                                          QPoint(mid.x() - 1, shown.bottom()))),
                 0);
        // Looks at the strip of the label above the picture. If the picture starts at row 0 the
        // strip is empty, and the count is 0 without reading a pixel.
        QCOMPARE(brightPixels(grab, QRect(QPoint(0, 0), QPoint(grab.width() - 1, shown.top() - 1))),
                 0);
    }

    void placeholderGradient()
    {
        // A null sample makes the dialog paint a background of its own at the preview size.
        WatermarkEditorDialog dialog(Watermark(), QImage(), nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        const QImage preview = dialog.previewImage();
        QCOMPARE(preview.size(), QSize(520, 346));
        // Allows a difference of 3 per channel, as a corner pixel of a gradient need not hit the
        // end colour exactly.
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3
                   && qAbs(a.blue() - b.blue()) <= 3;
        };
        QVERIFY(near(preview.pixelColor(0, 0), Theme::colorFor(Theme::textDim, false)));
        QVERIFY(near(preview.pixelColor(519, 345), Theme::colorFor(Theme::panel, false)));
        // Dark values even under the light theme.
        Theme::apply(*qApp, true);
        // Built and rendered while the light theme is active. Its picture must still equal the one
        // made under the dark theme, so the gradient may not take its colours from the current
        // theme.
        WatermarkEditorDialog light(Watermark(), QImage(), nullptr);
        QSignalSpy lightRendered(&light, &WatermarkEditorDialog::previewRendered);
        QVERIFY(lightRendered.wait(pk::test::kWaitMs));
        // The theme is restored ahead of the comparison, because a failing QCOMPARE returns from
        // the test at once and would leave the light theme on for later tests.
        Theme::apply(*qApp, false);
        QCOMPARE(light.previewImage(), preview);
    }

    void hugeSampleIsScaled()
    {
        QImage wide(20000, 100, QImage::Format_RGB888);
        wide.fill(Qt::darkGray);
        WatermarkEditorDialog dialog(textWatermark(), wide, nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        // Fitting 20000 by 100 into a width of 520 keeps the aspect ratio: 100 * 520 / 20000 =
        // 2.6, so two or three rows remain, depending on rounding.
        QCOMPARE(dialog.previewImage().width(), 520);
        QVERIFY(dialog.previewImage().height() <= 3);
    }

    void anchorsAreClamped_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("cell");
        // The valid cells run from 0 to 8. A value above the range ends at 8, a negative one at 0,
        // and 4 passes through unchanged.
        QTest::newRow("12") << 12 << 8;
        QTest::newRow("-3") << -3 << 0;
        QTest::newRow("4") << 4 << 4;
    }

    void anchorsAreClamped()
    {
        QFETCH(int, given);
        QFETCH(int, cell);
        Watermark mark = textWatermark();
        mark.anchor = given;
        WatermarkEditorDialog dialog(mark, patternSample(), nullptr);
        QCOMPARE(dialog.findChild<AnchorGrid *>(QStringLiteral("watermark.anchor"))->anchor, cell);
        // The clamped cell is also what the dialog hands back, so a value out of range does not
        // survive a round trip through the editor.
        QCOMPARE(dialog.watermark().anchor, cell);
    }

    void watermarkReadsTheControls()
    {
        // Every field gets a value of its own that can be told from the others, so two controls
        // wired the wrong way round would show up. The fractions also need spin boxes that keep at
        // least one decimal, and the rotation needs a range that reaches below zero.
        Watermark mark = textWatermark(QStringLiteral("  two\nlines  "));
        mark.image = QStringLiteral("  /tmp/some folder/mark.png  ");
        mark.font = QStringLiteral("No Such Family Qz");
        mark.bold = true;
        mark.italic = true;
        mark.shadow = false;
        mark.color = QColor(10, 200, 30);
        mark.opacity = 42.5;
        mark.insetX = 7.5;
        mark.insetY = 12;
        mark.size = 33.3;
        mark.rotation = -45;
        mark.anchor = 2;
        WatermarkEditorDialog dialog(mark, patternSample(), nullptr);
        const Watermark back = dialog.watermark();
        QCOMPARE(back.kind, int(Watermark::Text));
        // The text comes back unchanged, with its outer spaces and its line break, whereas the
        // image path below loses its outer spaces but keeps the one inside the folder name.
        QCOMPARE(back.text, mark.text);
        QCOMPARE(back.image, QStringLiteral("/tmp/some folder/mark.png"));
        // The requested family is not expected to be installed, so the result is compared with the
        // font the combo box settled on and not with the name that was passed in.
        QCOMPARE(back.font,
                 dialog.findChild<QFontComboBox *>(QStringLiteral("watermark.fontFamily"))
                     ->currentFont()
                     .family());
        QVERIFY(back.bold);
        QVERIFY(back.italic);
        QVERIFY(!back.shadow);
        QCOMPARE(back.color, mark.color);
        QCOMPARE(back.opacity, 42.5);
        QCOMPARE(back.insetX, 7.5);
        QCOMPARE(back.insetY, 12.0);
        QCOMPARE(back.size, 33.3);
        QCOMPARE(back.rotation, -45.0);
        QCOMPARE(back.anchor, 2);

        // An index of -1 means that no segment is selected; this has to read back as None and not
        // as a kind of -1.
        dialog.findChild<SegmentedControl *>(QStringLiteral("watermark.kind"))->setCurrentIndex(-1);
        QCOMPARE(dialog.watermark().kind, int(Watermark::None));
    }

    void colourChooser()
    {
        Watermark mark = textWatermark();
        WatermarkEditorDialog dialog(mark, patternSample(), nullptr);
        QString askedTitle;
        QColor askedStart;
        QColor answer = QColor(200, 10, 10);
        // Stands in for the colour dialog and answers at once, so the results can be checked right
        // after click(). It captures answer by reference, which lets the second click get a
        // different reply from the same handler.
        setColorPromptHandler([&](QWidget *, const QColor &start, const QString &title) {
            askedTitle = title;
            askedStart = start;
            return answer;
        });
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("watermark.color"));
        QCOMPARE(button->toolTip(), QStringLiteral("Text colour"));
        button->click();
        QCOMPARE(askedTitle, QStringLiteral("Watermark Colour"));
        QCOMPARE(askedStart, QColor(Qt::white));
        QCOMPARE(dialog.watermark().color, QColor(200, 10, 10));
        // Samples the middle of the 32 by 14 icon, away from its edges, to see that the swatch on
        // the button follows the chosen colour.
        QCOMPARE(button->icon().pixmap(32, 14).toImage().pixelColor(16, 7), QColor(200, 10, 10));

        answer = QColor(); // cancelled
        button->click();
        // An invalid QColor stands for a cancelled prompt and must leave the earlier choice in
        // place.
        QCOMPARE(dialog.watermark().color, QColor(200, 10, 10));
    }

    void imageChooser()
    {
        Watermark mark;
        // The kind has to be Image, because click() does nothing on a disabled button.
        mark.kind = Watermark::Image;
        mark.image = QStringLiteral("/tmp/start.png");
        WatermarkEditorDialog dialog(mark, patternSample(), nullptr);
        QString askedStart, askedFilter;
        QString answer = QStringLiteral("/tmp/marks/logo.png");
        setPathPromptHandler([&](PathKind kind, const QString &title, const QString &start,
                                 const QString &filter) {
            // A request of the wrong kind or with the wrong title gets an empty path and records
            // nothing, so the comparisons of askedStart and askedFilter below would fail.
            if (kind != PathKind::OpenFile || title != QStringLiteral("Watermark Image"))
                return QString();
            askedStart = start;
            askedFilter = filter;
            return answer;
        });
        QPushButton *choose = nullptr;
        // The button is found by its label. Should several carry the same one, the last match
        // would be used.
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Choose..."))
                choose = button;
        }
        QVERIFY(choose);
        choose->click();
        QCOMPARE(askedStart, QStringLiteral("/tmp/start.png"));
        QCOMPARE(askedFilter, QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.webp)"));
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("watermark.imagePath"));
        QCOMPARE(field->text(), QStringLiteral("/tmp/marks/logo.png"));
        // An empty path stands for a cancelled prompt, so the field must keep the path from the
        // first choice.
        answer.clear();
        choose->click();
        QCOMPARE(field->text(), QStringLiteral("/tmp/marks/logo.png"));
    }

    void unreadableImageShowsTheBareSample()
    {
        Watermark mark;
        mark.kind = Watermark::Image;
        mark.image = QStringLiteral("/nonexistent/mark.png");
        const QImage sample = patternSample(QColor(50, 60, 70));
        WatermarkEditorDialog dialog(mark, sample, nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        // A path that cannot be loaded still ends in a finished render that shows the sample. The
        // problem is not reported through a modal box, which would get in the way while a path is
        // being typed.
        QCOMPARE(dialog.previewImage(), sample);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void burstRendersOnce()
    {
        // Atomic because the gate is called from the pool's worker threads, while the test reads
        // and resets the counter on the GUI thread.
        std::atomic<int> jobs{0};
        WatermarkEditorDialog::setPreviewJobGate([&jobs](int) { ++jobs; });
        WatermarkEditorDialog dialog(textWatermark(), patternSample(), nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        // Waits for stragglers before counting, so that a second job started by the construction
        // of the dialog would be noticed.
        settlePreviews();
        QCOMPARE(jobs.load(), 1);
        // Both counters start again from zero, so that the first render is not counted with the
        // burst.
        rendered.clear();
        jobs = 0;
        auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("watermark.text"));
        // Five key presses change the text five times in quick succession. They must be gathered
        // into one job and one signal, which shows that superseded renders are not even started.
        QTest::keyClicks(text, QStringLiteral("abcde"));
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        settlePreviews();
        QCOMPARE(jobs.load(), 1);
        QCOMPARE(rendered.count(), 1);
    }

    void olderRenderNeverReplacesNewer()
    {
        QSemaphore release;
        std::atomic<bool> firstHeld{false};
        WatermarkEditorDialog::setPreviewJobGate([&](int generation) {
            // Holds the first render inside its worker thread until the test releases it. The
            // newer render needs another thread of the pool in the meantime, as this one stays
            // blocked.
            if (generation == 1) {
                firstHeld = true;
                release.acquire();
            }
        });
        QImage black(520, 346, QImage::Format_RGB888);
        black.fill(Qt::black);
        WatermarkEditorDialog dialog(textWatermark(), black, nullptr);
        QSignalSpy rendered(&dialog, &WatermarkEditorDialog::previewRendered);
        // Runs the event loop until the first job is really being held. Changing the opacity
        // earlier could replace that render before it started, and nothing would be left to arrive
        // late.
        QTRY_VERIFY(firstHeld.load());
        // The newer render: no mark at all.
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("watermark.opacity"))->setValue(0);
        QVERIFY(rendered.wait(pk::test::kWaitMs));
        QCOMPARE(dialog.previewImage(), black);
        // Now the older job finishes with a picture that contains the mark. The release has to
        // come before settlePreviews(), whose waitForDone() would otherwise never return.
        release.release();
        settlePreviews();
        // The late result is dropped altogether: it neither changes the picture nor sends a second
        // previewRendered.
        QCOMPARE(rendered.count(), 1);
        QCOMPARE(dialog.previewImage(), black);
    }

    void savePresetIntoTheStore()
    {
        QTemporaryDir folder;
        pk::services::JsonPresetStore store(folder.path(), QStringLiteral("pkwatermark"),
                                            QStringLiteral("watermark"));
        WatermarkEditorDialog dialog(textWatermark(QStringLiteral("Mine")), patternSample(), &store);
        // Shown so that the later isVisible() check means something: saving a preset must not
        // close the editor.
        dialog.show();
        QString askedTitle, askedLabel;
        // The handler returns an optional: a value is a confirmed name, and nullopt is a cancelled
        // prompt. This name has spaces around it, and the lookup below finds the preset under the
        // trimmed form.
        setTextPromptHandler([&](QWidget *, const QString &title, const QString &label,
                                 const QString &) -> std::optional<QString> {
            askedTitle = title;
            askedLabel = label;
            return QStringLiteral("  Evening Mark  ");
        });
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("watermark.savePreset"));
        QVERIFY(save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("Save as Preset..."));
        save->click();
        QCOMPARE(askedTitle, QStringLiteral("Save Watermark"));
        QCOMPARE(askedLabel, QStringLiteral("Preset name:"));
        const pk::services::Preset preset =
            store.findByName(QStringLiteral("Evening Mark"), QStringLiteral("User Watermarks"));
        QVERIFY(!preset.id.isEmpty());
        // The preset holds the same JSON that the current form values produce, so the stored
        // settings match what the editor shows.
        QCOMPARE(preset.settings, dialog.watermark().toJson());
        QVERIFY(dialog.isVisible());

        // A fresh store reads it from disk.
        pk::services::JsonPresetStore again(folder.path(), QStringLiteral("pkwatermark"),
                                            QStringLiteral("watermark"));
        QCOMPARE(again.presetsInGroup(QStringLiteral("User Watermarks")).size(), 1);
    }

    void blankOrCancelledNameSavesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("confirmed");
        // Each row has one reason not to save: this name is confirmed but blank, while the next
        // one is usable but cancelled.
        QTest::newRow("blank") << QStringLiteral("   ") << true;
        QTest::newRow("cancelled") << QStringLiteral("Good Name") << false;
    }

    void blankOrCancelledNameSavesNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, confirmed);
        QTemporaryDir folder;
        pk::services::JsonPresetStore store(folder.path(), QStringLiteral("pkwatermark"),
                                            QStringLiteral("watermark"));
        WatermarkEditorDialog dialog(textWatermark(), patternSample(), &store);
        // The return type is spelled out because the two return statements have different types,
        // nullopt and QString, from which the compiler could not deduce one.
        setTextPromptHandler([&](QWidget *, const QString &, const QString &,
                                 const QString &) -> std::optional<QString> {
            if (!confirmed)
                return std::nullopt;
            return name;
        });
        dialog.findChild<QPushButton *>(QStringLiteral("watermark.savePreset"))->click();
        QVERIFY(store.presets().isEmpty());
        // Neither case counts as an error, so no message box may be left open.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void refusedSaveIsShown()
    {
        QTemporaryDir folder;
        pk::services::JsonPresetStore store(folder.path(), QStringLiteral("pkwatermark"),
                                            QStringLiteral("watermark"));
        // Two names that make one file name: the second save is refused.
        QVERIFY(!store.save(QStringLiteral("User Watermarks"), QStringLiteral("A:B"),
                            Watermark().toJson())
                     .isEmpty());
        WatermarkEditorDialog dialog(textWatermark(), patternSample(), &store);
        setTextPromptHandler([](QWidget *, const QString &, const QString &,
                                const QString &) -> std::optional<QString> { return QStringLiteral("A?B"); });
        QString shown;
        // Set up before the click, because the message box appears while click() is still running.
        // Any other modal window is closed as well, so the test does not hang, and shown then
        // stays empty and fails the check below.
        pk::test::answerNextModal([&shown](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box)
                shown = box->text();
            modal->close();
        });
        dialog.findChild<QPushButton *>(QStringLiteral("watermark.savePreset"))->click();
        QVERIFY2(shown.startsWith(QStringLiteral("The preset could not be saved: ")),
                 qPrintable(shown));
        // The message names the preset that is already there, not only the name that was refused.
        QVERIFY(shown.contains(QStringLiteral("A:B")));
        // The refused save must not add an entry next to the first preset.
        QCOMPARE(store.presets().size(), 1);
    }

    // The store is optional. Without one the editor still works, but there is nowhere to save to,
    // so the button is disabled from the start.
    void withoutStoreSavingIsDisabled()
    {
        WatermarkEditorDialog dialog(textWatermark(), patternSample(), nullptr);
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("watermark.savePreset"))->isEnabled());
        QCOMPARE(dialog.objectName(), QStringLiteral("watermarkEditorDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Watermark Editor"));
    }
};

PK_TEST_CLASS(TestWatermarkEditor)
#include "tst_watermarkeditor.moc"
