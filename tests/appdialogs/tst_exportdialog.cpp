// The export dialog: its frame, starting settings, the round trip between
// controls and settings, the enabling rules, validation, the file-name
// example, the summary line and the watermark section.
#include "exportdialogfixture.h"
#include "modalhelper.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "services/exportservice.h"
#include "services/namingtemplate.h"
#include "services/previewcache.h"
#include "services/selectionmodel.h"
#include "services/watermark.h"
#include "ui/appdialogs/watermarkeditordialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/panelsection_p.h"
#include "ui/widgets/tokenedit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>

using pk::services::ExportSettings;
using pk::services::Watermark;
using pk::ui::ExportDialog;
using namespace pk::test;

namespace {

// The i-th of a set of records that together give every combo every value
// (by its JSON name) and every other field a value of its own.
QJsonObject roundTripJson(int i)
{
    // Wraps the index round the list, so a list of n names is covered after n records: with the
    // three compressions, i = 4 gives index 1, "lzw". The names come from the settings class where
    // it offers them, so a value added there is picked up without a change here.
    const auto pick = [i](const QStringList &names) { return names.at(i % names.size()); };
    const QStringList compressions{QStringLiteral("none"), QStringLiteral("lzw"), QStringLiteral("zip")};
    // Five names, so set 5 starts again at "srgb". The last, "custom", is the one that goes with
    // an ICC profile; the profile path below is filled for every set all the same, because the
    // round trip must carry a field even when its control is disabled.
    const QStringList spaces{QStringLiteral("srgb"), QStringLiteral("adobergb"), QStringLiteral("displayp3"),
                             QStringLiteral("prophoto"), QStringLiteral("custom")};
    Watermark mark;
    // The kind cycles through none, text and image. The other fields are filled whatever the kind,
    // so a mark of kind 0 still has to come back with its text, opacity and anchor. The highest
    // index used is 6 (set 5 plus one in roundTrip), which gives an opacity of 70 and stays within
    // 100 percent.
    mark.kind = i % 3;
    mark.text = QStringLiteral("Mark %1").arg(i);
    mark.opacity = 10.0 * (i + 1);
    mark.anchor = i;
    QJsonObject o;
    o.insert(QStringLiteral("destination"), pick(ExportSettings::destinationNames()));
    o.insert(QStringLiteral("folder"), QStringLiteral("/data/out %1").arg(i));
    o.insert(QStringLiteral("subfolder"), i % 2 ? QStringLiteral("web/small") : QString());
    o.insert(QStringLiteral("conflict"), pick(ExportSettings::conflictNames()));
    // The flags follow the parity of i, some true on odd sets and others on even ones. Going from
    // set i to i + 1 therefore flips every flag, which the second half of roundTrip relies on.
    o.insert(QStringLiteral("addToCatalog"), i % 2 == 1);
    o.insert(QStringLiteral("nameTemplate"), i % 2 ? QStringLiteral("{date:yyyy}-{sequence:3}")
                                                   : QStringLiteral("{filename}_{custom}"));
    o.insert(QStringLiteral("sequenceStart"), 7 * i);
    // The blanks at both ends are deliberate: custom text is not trimmed, unlike the folder and
    // subfolder, so a trim would show up as a difference in the round trip.
    o.insert(QStringLiteral("customText"), QStringLiteral(" trip %1 ").arg(i));
    o.insert(QStringLiteral("format"), pick(ExportSettings::formatNames()));
    o.insert(QStringLiteral("quality"), 50 + i);
    o.insert(QStringLiteral("limitFileSize"), i % 2 == 0);
    o.insert(QStringLiteral("limitFileSizeKb"), 500 + i);
    o.insert(QStringLiteral("bitDepth"), i % 2 ? 16 : 8);
    o.insert(QStringLiteral("tiffCompression"), pick(compressions));
    o.insert(QStringLiteral("colorSpace"), pick(spaces));
    o.insert(QStringLiteral("iccProfile"), QStringLiteral("/profiles/p%1.icc").arg(i));
    o.insert(QStringLiteral("renderingIntent"), i % 2);
    o.insert(QStringLiteral("resize"), pick(ExportSettings::resizeNames()));
    o.insert(QStringLiteral("resizeLongEdge"), 1000 + i);
    o.insert(QStringLiteral("resizeWidth"), 800 + i);
    o.insert(QStringLiteral("resizeHeight"), 600 + i);
    o.insert(QStringLiteral("resizeMegapixels"), 2.5 + i);
    // The fraction matters here. A spin box rounds to its number of decimals, so a control with
    // too few would return 33 for 33.3 and the text comparison would fail.
    o.insert(QStringLiteral("resizePercent"), 33.3 + i);
    o.insert(QStringLiteral("dontEnlarge"), i % 2 == 1);
    o.insert(QStringLiteral("dpi"), 72 + i);
    o.insert(QStringLiteral("sharpenFor"), pick(ExportSettings::sharpenForNames()));
    o.insert(QStringLiteral("sharpenAmount"), pick(ExportSettings::sharpenAmountNames()));
    o.insert(QStringLiteral("metadata"), pick(ExportSettings::metadataNames()));
    o.insert(QStringLiteral("removeLocation"), i % 2 == 0);
    o.insert(QStringLiteral("keywordsAsHierarchy"), i % 2 == 1);
    o.insert(QStringLiteral("watermark"), mark.toJson());
    o.insert(QStringLiteral("postAction"), pick(ExportSettings::postActionNames()));
    o.insert(QStringLiteral("postApplication"), QStringLiteral("/usr/bin/app%1").arg(i));
    return o;
}

// Sets the fields that make a text mark active and leaves the rest, such as the anchor, at the
// defaults, so two marks built from the same arguments compare equal.
Watermark textMark(const QString &text, double opacity = 60.0)
{
    Watermark mark;
    mark.kind = Watermark::Text;
    mark.text = text;
    mark.opacity = opacity;
    return mark;
}

// Default settings apart from the folder. With a non-empty folder they pass the dialog's
// validation, so tests use them as a valid starting point; with an empty one they give exactly the
// missing-folder message.
ExportSettings withFolder(const QString &folder)
{
    ExportSettings s;
    s.folder = folder;
    return s;
}

// The user presets' settings: a post action with no application.
QJsonObject openWithNothing()
{
    ExportSettings s;
    s.postAction = ExportSettings::PostApplication;
    return s.toJson();
}

// Whether some pixel lies within a small distance of the colour: the stems
// of drawn text reach the pen's colour.
bool containsColour(const QImage &image, const QColor &colour)
{
    // A fixed 32-bit format without alpha lets grabs, rendered previews and other sources be
    // compared in the same way, by their red, green and blue alone.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            // The three channel differences are added up, so the limit holds for the sum: 8 + 8 +
            // 7 = 23 still matches, 8 + 8 + 8 = 24 does not. The slack absorbs antialiasing and
            // JPEG rounding.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 24)
                return true;
        }
    }
    // An empty or null image also ends here, as the loops never run. A test that a colour is
    // absent would then pass on nothing at all, so check first that there is an image, or that
    // another colour is present.
    return false;
}

} // namespace

// Each test builds its own dialog. With a null workspace the dialog works on its controls alone;
// tests that need a catalog, presets, thumbnails or a selection take them from a fixture, which
// must be filled before the dialog is constructed where the dialog reads it at the start. What
// outlives a dialog is the application's QSettings and the path prompt handler, and cleanup resets
// both.
class TestExportDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window program's look, whose style sheet overrides label palettes.
    void initTestCase() { pk::ui::Theme::apply(*qApp, false); }

    // Qt Test calls this after every test function and every data row, failed ones included. The
    // handler must go because the one installed in choosers refers to a local list of that test;
    // the stored entry must go because it would change the starting settings of the next dialog
    // that has a workspace.
    void cleanup()
    {
        pk::ui::setPathPromptHandler({});
        QSettings().remove(QStringLiteral("export/previous"));
    }

    void titleAndSize_data()
    {
        // The rows cover the wording for one photo, which is a word and not a digit, the plural
        // used for zero, and the digit grouping that starts at four digits.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::newRow("one photo") << 1 << QStringLiteral("Export One Photo");
        QTest::newRow("1234 photos, grouped in en_US") << 1234 << QStringLiteral("Export 1,234 Photos");
        QTest::newRow("no photo") << 0 << QStringLiteral("Export 0 Photos");
        QTest::newRow("100,000 photos") << 100000 << QStringLiteral("Export 100,000 Photos");
    }
    void titleAndSize()
    {
        QFETCH(int, count);
        QFETCH(QString, title);
        // The ids run from 1 to count and belong to no catalog: the title depends on their number
        // alone.
        pk::catalog::PhotoIds ids;
        for (int i = 1; i <= count; ++i)
            ids.append(i);
        ExportDialog dialog(nullptr, ids);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.objectName(), QStringLiteral("exportDialog"));
        QCOMPARE(dialog.size(), QSize(900, 680));
        auto *splitter = dialog.findChild<QSplitter *>();
        QVERIFY(splitter);
        QVERIFY(!splitter->childrenCollapsible());
        dialog.show();
        // The splitter divides its width when it is laid out, so its sizes mean something only
        // once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The presets panel starts at 230 pixels unless its buttons need
        // more with the fonts at hand; the sections take the rest.
        const int panel = qMax(230, splitter->widget(0)->minimumSizeHint().width());
        QCOMPARE(splitter->sizes().first(), panel);
        // With a panel of 230 pixels about 670 of the 900 remain, less margins and handle. The
        // bound of 500 leaves room for a panel widened by larger fonts while still failing if the
        // sections were squeezed.
        QVERIFY(splitter->sizes().at(1) > 500);
    }

    void sectionsInOrder()
    {
        ExportDialog dialog(nullptr, {});
        QStringList titles;
        // findChildren lists children in the order they were added to their parent, so the
        // comparison checks the order of the sections as well as their titles.
        for (const pk::ui::PanelSection *section : dialog.findChildren<pk::ui::PanelSection *>())
            titles.append(section->title());
        QCOMPARE(titles, (QStringList{QStringLiteral("Export Location"), QStringLiteral("File Naming"),
                                      QStringLiteral("File Settings"), QStringLiteral("Image Sizing"),
                                      QStringLiteral("Output Sharpening"), QStringLiteral("Metadata"),
                                      QStringLiteral("Watermarking"), QStringLiteral("Post-Processing")}));
        QStringList actions;
        const QComboBox *post = control<QComboBox>(&dialog, "export.postAction");
        for (int i = 0; i < post->count(); ++i)
            actions.append(post->itemText(i));
        // The file manager stands for the Windows one; the stored value stays.
        QCOMPARE(actions, (QStringList{QStringLiteral("Do nothing"), QStringLiteral("Show in File Manager"),
                                       QStringLiteral("Open in Pelkamor Vantrel"),
                                       QStringLiteral("Open in another application")}));
        QCOMPARE(post->itemData(1).toInt(), int(ExportSettings::PostReveal));
    }

    void startingSettings_data()
    {
        // Each row gives the stored JSON text and the destination and format expected from it, as
        // indexes; everything else must be at its default. An empty text means that nothing is
        // stored.
        QTest::addColumn<QString>("previous");
        QTest::addColumn<int>("destination");
        QTest::addColumn<int>("format");
        QTest::newRow("nothing remembered") << QString() << 0 << 0;
        QTest::newRow("remembered, empty folder")
            << QStringLiteral("{\"format\":\"png\",\"folder\":\"\"}") << 0 << 1;
        QTest::newRow("same folder as the original, empty folder")
            << QStringLiteral("{\"destination\":\"same_as_original\",\"format\":\"tiff\"}") << 1 << 2;
        QTest::newRow("garbage text") << QStringLiteral("{format: png,,,") << 0 << 0;
        QTest::newRow("wrong types")
            << QStringLiteral("{\"format\":3,\"quality\":\"high\",\"folder\":17,\"bogus\":true}") << 0 << 0;
    }
    void startingSettings()
    {
        QFETCH(QString, previous);
        QFETCH(int, destination);
        QFETCH(int, format);
        ExportDialogFixture fixture;
        QVERIFY(fixture.workspace);
        // The row without a remembered entry writes nothing, so the key is absent rather than
        // present with an empty value. The entry has to be in place before the constructor runs,
        // because that is when it is read.
        if (!previous.isEmpty())
            QSettings().setValue(QStringLiteral("export/previous"), previous);
        ExportDialog dialog(fixture.workspace.get(), fixture.addPhotos(1));
        // Starts from the defaults and changes only what a row may change. The comparison of the
        // whole JSON text then also shows that a rejected value, such as the quality "high", left
        // its default behind. The folder is the pictures folder in every row, since no row
        // remembers a usable one.
        ExportSettings expected;
        expected.destination = destination;
        expected.format = format;
        expected.folder = fixture.pictures();
        QCOMPARE(jsonText(dialog.settings()), jsonText(expected));
        QCOMPARE(control<QLineEdit>(&dialog, "export.folder")->text(), QDir::toNativeSeparators(fixture.pictures()));
        QCOMPARE(control<QComboBox>(&dialog, "export.conflict")->currentText(),
                 QStringLiteral("Choose a new name for the exported file"));
        // These two defaults are written out because the expected settings above come from the
        // same class: a changed default would alter both sides there and go unnoticed.
        QCOMPARE(dialog.settings().nameTemplate, QStringLiteral("{filename}"));
        QCOMPARE(dialog.settings().quality, 90);
    }

    void rememberedSettingsWithFolder()
    {
        ExportDialogFixture fixture;
        // The entry is kept as JSON text in a single string value, the same form that
        // startingSettings stores. A folder that is not empty must win over the pictures folder.
        QSettings().setValue(QStringLiteral("export/previous"),
                             QString::fromUtf8(jsonText(withFolder(QStringLiteral("/data/previous")))));
        ExportDialog dialog(fixture.workspace.get(), {});
        QCOMPARE(dialog.settings().folder, QStringLiteral("/data/previous"));
        // Without a workspace nothing remembered is read.
        ExportDialog bare(nullptr, {});
        // The entry is still stored at this point, so getting the pictures folder shows that the
        // missing workspace, and not a missing entry, decides.
        QCOMPARE(bare.settings().folder, fixture.pictures());
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("set");
        // Six sets let each of the six resize modes, which enablingFollowsChoices steps through,
        // come up once. Shorter lists wrap round within the six.
        for (int i = 0; i < 6; ++i)
            QTest::newRow(qPrintable(QStringLiteral("values set %1").arg(i))) << i;
    }
    void roundTrip()
    {
        QFETCH(int, set);
        ExportDialog dialog(nullptr, {});
        // The text expected later is made from the parsed settings and not from the raw record, so
        // both sides go through the same toJson and number formatting cannot make them differ.
        const ExportSettings s = ExportSettings::fromJson(roundTripJson(set));
        QStringList problems;
        // Parses the record a second time to collect complaints. Without this a misspelt name or a
        // value out of range in roundTripJson could fall back to a default on both sides, and the
        // round trip would pass without testing that value.
        ExportSettings::fromJson(roundTripJson(set), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        dialog.setSettings(s);
        QCOMPARE(jsonText(dialog.settings()), jsonText(s));
        // And once more from a different start.
        dialog.setSettings(ExportSettings::fromJson(roundTripJson(set + 1)));
        dialog.setSettings(s);
        QCOMPARE(jsonText(dialog.settings()), jsonText(s));
    }

    void pathsUseNativeSeparatorsAndAreTrimmed()
    {
        ExportDialog dialog(nullptr, {});
        auto *folder = control<QLineEdit>(&dialog, "export.folder");
        // Typed into the control rather than passed through setSettings, so the trimming seen
        // below happens when the settings are read back from the fields.
        folder->setText(QStringLiteral("  /data/out  "));
        control<QLineEdit>(&dialog, "export.subfolder")->setText(QStringLiteral(" web "));
        control<QLineEdit>(&dialog, "export.customText")->setText(QStringLiteral(" as typed "));
        QCOMPARE(dialog.settings().folder, QStringLiteral("/data/out"));
        QCOMPARE(dialog.settings().subfolder, QStringLiteral("web"));
        // Custom text becomes part of file names as the user typed it, so its outer blanks are
        // kept while those of the two path fields are dropped.
        QCOMPARE(dialog.settings().customText, QStringLiteral(" as typed "));
    }

    void unknownValuesLeaveCombos()
    {
        ExportDialog dialog(nullptr, {});
        // The format and colour space are not the first ones of their lists, so a combo that fell
        // back to its first entry on an unknown value would be told apart from one that kept its
        // choice.
        ExportSettings start;
        start.format = ExportSettings::Tiff;
        start.colorSpace = QStringLiteral("prophoto");
        start.bitDepth = 16;
        start.renderingIntent = 0;
        start.resize = ExportSettings::ResizeMegapixels;
        dialog.setSettings(start);
        ExportSettings odd = start;
        // Values with no matching entry, both above the range (9) and below it (-1), and for the
        // bit depth one between the two that exist, 8 and 16. A combo must then keep its entry
        // instead of going blank, since a blank one would have no value to read back.
        odd.format = 9;
        odd.colorSpace = QStringLiteral("ProPhoto"); // letter case counts
        odd.bitDepth = 12;
        odd.renderingIntent = 3;
        odd.resize = -1;
        odd.tiffCompression = QStringLiteral("jpeg");
        // A valid value among the odd ones. It must arrive, which shows that the unknown values do
        // not make setSettings drop the whole record.
        odd.quality = 77;
        dialog.setSettings(odd);
        const ExportSettings read = dialog.settings();
        QCOMPARE(read.format, int(ExportSettings::Tiff));
        QCOMPARE(read.colorSpace, QStringLiteral("prophoto"));
        QCOMPARE(read.bitDepth, 16);
        QCOMPARE(read.renderingIntent, 0);
        QCOMPARE(read.resize, int(ExportSettings::ResizeMegapixels));
        // The start never set a compression, so this is the default, and the unknown "jpeg" must
        // leave it alone.
        QCOMPARE(read.tiffCompression, start.tiffCompression);
        QCOMPARE(read.quality, 77);
    }

    void enabling_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        // Short names keep the rows below readable. Each row lists the controls expected to be
        // enabled and those expected to be disabled; a control in neither list is not checked for
        // that row.
        const QString q = QStringLiteral("export.quality"), l = QStringLiteral("export.limitFileSize"),
                      kb = QStringLiteral("export.limitFileSizeKb"), bd = QStringLiteral("export.bitDepth"),
                      tc = QStringLiteral("export.tiffCompression"), cs = QStringLiteral("export.colorSpace"),
                      ri = QStringLiteral("export.renderingIntent"), icc = QStringLiteral("export.iccProfilePath");
        QTest::newRow("JPEG") << "jpeg" << false << QStringList{q, l, cs, ri} << QStringList{kb, bd, tc, icc};
        QTest::newRow("JPEG with a size limit") << "jpeg" << true << QStringList{l, kb, cs, ri}
                                                << QStringList{q, bd, tc};
        // The size limit is ticked here on purpose. It takes the quality away from JPEG, as in the
        // row above, but for WebP the limit does not apply, so the quality stays enabled although
        // the box is still checked.
        QTest::newRow("WebP") << "webp" << true << QStringList{q, cs, ri} << QStringList{l, kb, bd, tc};
        QTest::newRow("PNG") << "png" << false << QStringList{bd, cs, ri} << QStringList{q, l, kb, tc};
        QTest::newRow("TIFF") << "tiff" << false << QStringList{bd, tc, cs, ri} << QStringList{q, l, kb};
        // Original exports take none of the encoding controls, so the enabled list is empty and
        // its loop in the test does not run.
        QTest::newRow("Original") << "original" << false << QStringList{}
                                  << QStringList{q, l, kb, bd, tc, cs, ri, icc};
    }
    void enabling()
    {
        QFETCH(QString, format);
        QFETCH(bool, limit);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        ExportDialog dialog(nullptr, {});
        // Through the controls, as the user changes them.
        control<QCheckBox>(&dialog, "export.limitFileSize")->setChecked(limit);
        auto *formats = control<QComboBox>(&dialog, "export.format");
        // Goes from the name to its index and from there to the entry that carries this index as
        // data, so the order of the entries in the combo does not matter.
        formats->setCurrentIndex(formats->findData(ExportSettings::formatNames().indexOf(format)));
        // isEnabled also takes the parents into account, so a control counts as disabled whether
        // it was switched off itself or its section's content was.
        for (const QString &name : enabled)
            QVERIFY2(dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        for (const QString &name : disabled)
            QVERIFY2(!dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));

        const bool original = format == QLatin1String("original");
        for (const pk::ui::PanelSection *section : dialog.findChildren<pk::ui::PanelSection *>()) {
            // The four sections that act on the rendered image. For Original their content is
            // disabled as a whole, while File Naming and the others stay usable: Metadata with
            // Original expects false, File Naming with Original expects true.
            const bool bound = section->title() == QLatin1String("Image Sizing")
                               || section->title() == QLatin1String("Output Sharpening")
                               || section->title() == QLatin1String("Metadata")
                               || section->title() == QLatin1String("Watermarking");
            QCOMPARE(section->content()->isEnabled(), !(bound && original));
            // The section widget itself must stay enabled. Disabling it would disable its header
            // too, and the click below would no longer fold it.
            QVERIFY(section->isEnabled());
        }
        // The headers stay usable: a click still folds a disabled section.
        for (pk::ui::PanelSection *section : dialog.findChildren<pk::ui::PanelSection *>()) {
            if (section->title() != QLatin1String("Image Sizing"))
                continue;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(!section->isCollapsed());
            QTest::mouseClick(section->header(), Qt::LeftButton);
            QVERIFY(section->isCollapsed());
        }
        QCOMPARE(control<QComboBox>(&dialog, "export.resize")->isEnabled(), !original);
        QCOMPARE(control<QComboBox>(&dialog, "export.watermark")->isEnabled(), !original);
        QVERIFY(control<QLineEdit>(&dialog, "export.folder")->isEnabled());
    }

    void enablingFollowsChoices()
    {
        ExportDialog dialog(nullptr, {});
        auto *space = control<QComboBox>(&dialog, "export.colorSpace");
        auto *icc = control<QLineEdit>(&dialog, "export.iccProfilePath");
        QVERIFY(!icc->isEnabled());
        space->setCurrentIndex(space->findData(QStringLiteral("custom")));
        QVERIFY(icc->isEnabled());

        auto *post = control<QComboBox>(&dialog, "export.postAction");
        auto *application = control<QLineEdit>(&dialog, "export.postApplication");
        // Steps through the actions by their stored value. The application field is enabled for
        // value 3, opening in another application, and must be disabled again for the other three.
        for (int action = 0; action < 4; ++action) {
            post->setCurrentIndex(post->findData(action));
            QCOMPARE(application->isEnabled(), action == 3);
        }

        auto *destination = control<QComboBox>(&dialog, "export.destination");
        destination->setCurrentIndex(1);
        QVERIFY(!control<QLineEdit>(&dialog, "export.folder")->isEnabled());

        auto *resize = control<QComboBox>(&dialog, "export.resize");
        const QStringList sizes{QStringLiteral("export.resizeLongEdge"), QStringLiteral("export.resizeWidth"),
                                QStringLiteral("export.resizeMegapixels"), QStringLiteral("export.resizePercent")};
        // One row for each resize mode, with columns in the order of the names above: long edge,
        // width, megapixels, percent. Modes 1 and 2 share the long-edge field, and mode 3 uses the
        // width. Mode 0 does not resize, so it enables none of them and has no use for the "don't
        // enlarge" box either.
        const QList<QList<bool>> expected{{false, false, false, false}, {true, false, false, false},
                                          {true, false, false, false},  {false, true, false, false},
                                          {false, false, true, false},  {false, false, false, true}};
        for (int mode = 0; mode < 6; ++mode) {
            resize->setCurrentIndex(mode);
            for (int i = 0; i < sizes.size(); ++i)
                QCOMPARE(dialog.findChild<QWidget *>(sizes.at(i))->isEnabled(), expected.at(mode).at(i));
            QCOMPARE(control<QCheckBox>(&dialog, "export.dontEnlarge")->isEnabled(), mode != 0);
        }
        auto *sharpen = control<QComboBox>(&dialog, "export.sharpenFor");
        // The first entry turns sharpening off, so there is no amount to choose; another entry
        // brings the amount back.
        sharpen->setCurrentIndex(0);
        QVERIFY(!control<QComboBox>(&dialog, "export.sharpenAmount")->isEnabled());
        sharpen->setCurrentIndex(2);
        QVERIFY(control<QComboBox>(&dialog, "export.sharpenAmount")->isEnabled());
    }

    void setSettingsRefreshesOnce()
    {
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), fixture.addPhotos(2));
        // A copy of the counters, taken because construction may already have refreshed the
        // dialog. The checks below compare with this starting point and not with zero.
        const ExportDialog::RefreshCounts before = dialog.refreshCounts();
        // Set 3 changes many controls at once, and each would send its own change signal. They
        // must end in a single refresh; a count above one means that the signals got through while
        // the values were being loaded.
        dialog.setSettings(ExportSettings::fromJson(roundTripJson(3)));
        QCOMPARE(dialog.refreshCounts().enabling, before.enabling + 1);
        QCOMPARE(dialog.refreshCounts().summaries, before.summaries + 1);
        // A single control change afterwards reacts once.
        control<QSpinBox>(&dialog, "export.quality")->setValue(12);
        QCOMPARE(dialog.refreshCounts().enabling, before.enabling + 2);
        QCOMPARE(dialog.refreshCounts().summaries, before.summaries + 2);
        // Each kind of control takes part in the reaction.
        control<QCheckBox>(&dialog, "export.addToCatalog")->toggle();
        control<QDoubleSpinBox>(&dialog, "export.dpi")->setValue(144);
        control<QLineEdit>(&dialog, "export.customText")->setText(QStringLiteral("x"));
        control<QComboBox>(&dialog, "export.conflict")->setCurrentIndex(0); // was "skip"
        QCOMPARE(dialog.refreshCounts().summaries, before.summaries + 6);
    }

    void validation_data()
    {
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("colorSpace");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder I choose, none chosen")
            << 0 << QString() << QStringLiteral("srgb") << QStringLiteral("Choose a destination folder.");
        QTest::newRow("blanks are no folder")
            << 0 << QStringLiteral("   ") << QStringLiteral("srgb") << QStringLiteral("Choose a destination folder.");
        // Destination 1 exports next to the original, so the empty folder is no problem and only
        // the missing profile is reported.
        QTest::newRow("custom colour space without a profile")
            << 1 << QString() << QStringLiteral("custom")
            << QStringLiteral("Choose an ICC profile, or another colour space.");
        // Two problems are joined by a line break, the folder first, so the order of the checks is
        // part of what is tested.
        QTest::newRow("both") << 0 << QString() << QStringLiteral("custom")
                              << QStringLiteral("Choose a destination folder.\nChoose an ICC profile, or another "
                                                "colour space.");
        QTest::newRow("valid") << 0 << QStringLiteral("/data/out") << QStringLiteral("srgb") << QString();
    }
    void validation()
    {
        QFETCH(int, destination);
        QFETCH(QString, folder);
        QFETCH(QString, colorSpace);
        QFETCH(QString, message);
        ExportDialog dialog(nullptr, {1});
        ExportSettings s;
        s.destination = destination;
        s.folder = folder;
        s.colorSpace = colorSpace;
        dialog.setSettings(s);
        // isVisible is false for any child of a window that is not shown, so the checks on the
        // message line need the dialog on screen.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(control<QPushButton>(&dialog, "export.start"), Qt::LeftButton);
        auto *label = control<QLabel>(&dialog, "export.message");
        // The valid row is accepted at the first press, and since the dialog has closed there is
        // nothing left to mend.
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!label->isVisible());
            return;
        }
        // A dialog's result is Rejected from the start, so the result alone would not tell a
        // refused press from a cancelled dialog. That the dialog is still open shows that the
        // press was refused.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), message);
        // Mended, the next press hides the line and accepts.
        control<QLineEdit>(&dialog, "export.folder")->setText(QStringLiteral("/data/out"));
        control<QComboBox>(&dialog, "export.colorSpace")->setCurrentIndex(0);
        QTest::mouseClick(control<QPushButton>(&dialog, "export.start"), Qt::LeftButton);
        QVERIFY(!label->isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void linesArePaintedInTheirColours()
    {
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), {});
        // An empty folder is the problem that makes the message line appear; without one the label
        // would stay hidden and there would be nothing to grab.
        dialog.setSettings(withFolder(QString()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.tryAccept();
        auto *message = control<QLabel>(&dialog, "export.message");
        QVERIFY(message->isVisible());
        QVERIFY(containsColour(message->grab().toImage(), pk::ui::Theme::color(pk::ui::Theme::warning)));
        // Text drawn in the warning colour must not also show the dim one, which would point to
        // the style sheet overriding the label's own colour.
        QVERIFY(!containsColour(message->grab().toImage(), pk::ui::Theme::color(pk::ui::Theme::textDim)));
        auto *info = control<QLabel>(&dialog, "export.watermarkInfo");
        QVERIFY(containsColour(info->grab().toImage(), pk::ui::Theme::color(pk::ui::Theme::textDim)));
        // The presets list's group header is dimmed.
        QListWidget *list = presetList(&dialog);
        // visualItemRect gives viewport coordinates, so the viewport and not the list is grabbed.
        // The first item is a group header and is the only one inside the rectangle.
        const QImage header = list->viewport()->grab(list->visualItemRect(list->item(0))).toImage();
        QVERIFY(containsColour(header, pk::ui::Theme::color(pk::ui::Theme::textDim)));
        pk::test::keepScreenshot(dialog.grab().toImage(), QStringLiteral("appdialogs"), QStringLiteral("exportdialog"));
    }

    void validationListsEachProblemOnce()
    {
        ExportDialogFixture fixture;
        // Both presets have the same fault: they open the photos in another application but name
        // none. Saving returns an empty id on failure, which is checked before the ids are used.
        const QString a = fixture.exportStore()->save(QStringLiteral("Apps"), QStringLiteral("A"), openWithNothing());
        const QString b = fixture.exportStore()->save(QStringLiteral("Apps"), QStringLiteral("B"), openWithNothing());
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        ExportDialog dialog(fixture.workspace.get(), fixture.addPhotos(1));
        dialog.populatePresets(QString());
        QVERIFY(tick(dialog, a));
        QVERIFY(tick(dialog, b));
        // The dialog's own settings are valid and replace whatever it started with. The message
        // below can therefore come only from the two ticked presets, and setSettings must leave
        // the ticks in place.
        dialog.setSettings(withFolder(QStringLiteral("/data/out")));
        dialog.tryAccept();
        QCOMPARE(messageText(&dialog), QStringLiteral("Choose the application to open the exported photos with."));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void fileNameExample_data()
    {
        QTest::addColumn<bool>("withWorkspace");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("example");
        // Takes the expected message from the parser, so the test does not depend on its wording.
        // It must not be empty, or the row would accept an empty example.
        const QString unknown = pk::services::NamingTemplate::parse(QStringLiteral("{nope}")).error;
        QVERIFY(!unknown.isEmpty());
        QTest::newRow("unknown token") << true << "{nope}" << "jpeg" << unknown;
        QTest::newRow("file name of the first photo") << true << "{filename}" << "jpeg" << "IMG_0001.jpg";
        QTest::newRow("as PNG") << true << "{filename}-web" << "png" << "IMG_0001-web.png";
        // Original files are not converted, so the suffix comes from the photo's own name and not
        // from a format.
        QTest::newRow("original keeps its suffix") << true << "{filename}" << "original" << "IMG_0001.jpg";
        // Without a workspace there is no photo name to use, so the example is the template's
        // sample followed by the format's suffix, which is ".tif" and not the format name "tiff".
        QTest::newRow("no workspace: the sample")
            << false << "{sequence:3}" << "tiff"
            << pk::services::NamingTemplate::parse(QStringLiteral("{sequence:3}")).sample(1) + ".tif";
        QTest::newRow("no workspace, original: jpg")
            << false << "{filename}" << "original"
            << pk::services::NamingTemplate::parse(QStringLiteral("{filename}")).sample(1) + ".jpg";
    }
    void fileNameExample()
    {
        QFETCH(bool, withWorkspace);
        QFETCH(QString, pattern);
        QFETCH(QString, format);
        QFETCH(QString, example);
        ExportDialogFixture fixture;
        const pk::catalog::PhotoIds photos = fixture.addPhotos(3);
        // The same ids are passed either way, so the rows differ in the workspace alone and not in
        // the number of photos.
        ExportDialog dialog(withWorkspace ? fixture.workspace.get() : nullptr, photos);
        ExportSettings s = withFolder(fixture.dir.filePath(QStringLiteral("out")));
        s.nameTemplate = pattern;
        s.format = ExportSettings::formatNames().indexOf(format);
        dialog.setSettings(s);
        QCOMPARE(control<pk::ui::TokenEdit>(&dialog, "export.nameTemplate")->exampleText(), example);
    }

    void summary_data()
    {
        QTest::addColumn<int>("ticked");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("summary");
        const QString dot = QStringLiteral("   \u00B7   ");
        // The long edge goes from 6,000 to 2,048 and the short one follows: 4,000 * 2,048 / 6,000
        // = 1,365.3, shown as 1,365.
        const QString resized = QStringLiteral("IMG_0001.jpg: 6,000 \u00D7 4,000 px \u2192 2,048 \u00D7 1,365 px");
        // The file count is presets times photos: 2 * 20 = 40, and 3 * 20 = 60 in the next row. A
        // single ticked preset has its own wording without a count.
        QTest::newRow("two ticked presets") << 2 << "jpeg"
                                            << QStringLiteral("2 presets in one pass (40 files)") + dot + resized;
        QTest::newRow("three ticked presets") << 3 << "jpeg"
                                              << QStringLiteral("3 presets in one pass (60 files)") + dot + resized;
        QTest::newRow("one ticked preset") << 1 << "jpeg" << QStringLiteral("Using the ticked preset") + dot + resized;
        QTest::newRow("none ticked") << 0 << "jpeg" << resized;
        // The long-edge limit of 2,048 is set in this row as well, but Original does not resize,
        // so both sizes are the same.
        QTest::newRow("original: the source size")
            << 0 << "original" << QStringLiteral("IMG_0001.jpg: 6,000 \u00D7 4,000 px \u2192 6,000 \u00D7 4,000 px");
    }
    void summary()
    {
        QFETCH(int, ticked);
        QFETCH(QString, format);
        QFETCH(QString, summary);
        ExportDialogFixture fixture;
        QStringList ids;
        // Three presets are saved in every row and the first few are ticked. Their folder differs
        // from the one loaded into the dialog below, so a preset loaded by a tick would show in
        // the final comparison.
        for (int i = 0; i < 3; ++i)
            ids.append(fixture.exportStore()->save(QStringLiteral("Web"), QStringLiteral("P%1").arg(i),
                                                   withFolder(QStringLiteral("/data/p")).toJson()));
        ExportDialog dialog(fixture.workspace.get(), fixture.addPhotos(20));
        dialog.populatePresets(QString());
        ExportSettings s = withFolder(QStringLiteral("/data/out"));
        s.resize = ExportSettings::ResizeLongEdge;
        s.resizeLongEdge = 2048;
        s.format = ExportSettings::formatNames().indexOf(format);
        dialog.setSettings(s);
        const QByteArray loaded = jsonText(dialog.settings());
        for (int i = 0; i < ticked; ++i)
            QVERIFY(tick(dialog, ids.at(i)));
        auto *label = control<QLabel>(&dialog, "export.summary");
        QCOMPARE(label->text(), summary);
        // The dialog is never shown here, so isVisible would be false in any case. isHidden tells
        // whether the label itself was hidden.
        QVERIFY(!label->isHidden());
        // Ticking loads nothing.
        QCOMPARE(jsonText(dialog.settings()), loaded);
    }

    void summaryFollowsTheActivePhoto()
    {
        ExportDialogFixture fixture;
        const pk::catalog::PhotoIds photos = fixture.addPhotos(3);
        const pk::catalog::PhotoIds other = fixture.addPhotos(1, 300, 200);
        // Makes the second photo active before the dialog is built. Its name must lead the summary
        // although it is not the first one exported.
        fixture.workspace->selectionModel()->setSelection(photos, photos.at(1));
        ExportDialog dialog(fixture.workspace.get(), photos);
        QVERIFY(summaryText(&dialog).startsWith(QStringLiteral("IMG_0002.jpg: ")));
        // An active photo that is not exported does not count.
        fixture.workspace->selectionModel()->setSelection(other, other.first());
        // The active photo is now outside the exported list, so the summary falls back to the
        // first exported photo. A new dialog is built to start with this selection.
        ExportDialog second(fixture.workspace.get(), photos);
        QVERIFY(summaryText(&second).startsWith(QStringLiteral("IMG_0001.jpg: ")));
    }

    void summaryHiddenWithoutLines_data()
    {
        QTest::addColumn<bool>("withWorkspace");
        QTest::addColumn<bool>("withPhotos");
        QTest::newRow("no workspace") << false << true;
        QTest::newRow("photos the catalog does not know") << true << false;
    }
    void summaryHiddenWithoutLines()
    {
        QFETCH(bool, withWorkspace);
        QFETCH(bool, withPhotos);
        ExportDialogFixture fixture;
        // The ids 900 and 901 were never added to the fixture's catalog, so there are photos to
        // export but no name or size to show for them.
        const pk::catalog::PhotoIds photos = withPhotos ? fixture.addPhotos(2) : pk::catalog::PhotoIds{900, 901};
        ExportDialog dialog(withWorkspace ? fixture.workspace.get() : nullptr, photos);
        // Shown so that the last check speaks about the label: in a hidden window every child
        // would be invisible.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *label = control<QLabel>(&dialog, "export.summary");
        QVERIFY(label->text().isEmpty());
        QVERIFY(!label->isVisible());
    }

    void manyPhotosCountInTheSummary()
    {
        ExportDialogFixture fixture;
        const QString a = fixture.exportStore()->save(QString(), QStringLiteral("A"), ExportSettings().toJson());
        const QString b = fixture.exportStore()->save(QString(), QStringLiteral("B"), ExportSettings().toJson());
        pk::catalog::PhotoIds ids;
        // The ids start at 1,000,001, which the catalog does not hold. The summary must therefore
        // stop after the count, 2 * 100,000 = 200,000, with no size part and no separator left
        // over at the end.
        for (int i = 1; i <= 100000; ++i)
            ids.append(1000000 + i);
        ExportDialog dialog(fixture.workspace.get(), ids);
        QVERIFY(tick(dialog, a));
        QVERIFY(tick(dialog, b));
        QCOMPARE(summaryText(&dialog), QStringLiteral("2 presets in one pass (200,000 files)"));
    }

    void watermarkInfo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("image");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("info");
        const QString ann = QStringLiteral("\u00A9 Ann");
        QTest::newRow("text") << 1 << ann << QString() << 60.0 << QStringLiteral("Text \"\u00A9 Ann\", 60 % opacity");
        QTest::newRow("opacity rounded") << 1 << ann << QString() << 59.6
                                         << QStringLiteral("Text \"\u00A9 Ann\", 60 % opacity");
        // Guards the way the line is put together. Chained QString::arg calls would take the "%2"
        // in the user's text for a placeholder and put the opacity there.
        QTest::newRow("a percent sign in the text") << 1 << QStringLiteral("50%2 off") << QString() << 40.0
                                                    << QStringLiteral("Text \"50%2 off\", 40 % opacity");
        QTest::newRow("image") << 2 << ann << QStringLiteral("/data/marks/logo.png") << 60.0
                               << QStringLiteral("Image logo.png");
        QTest::newRow("none") << 0 << ann << QString() << 60.0 << QStringLiteral("No watermark");
        // From here on a mark has a kind but lacks something it needs: text that is more than
        // blanks, an opacity above zero, or an image path. It must read like no watermark at all.
        QTest::newRow("blank text") << 1 << QStringLiteral("  ") << QString() << 60.0 << QStringLiteral("No watermark");
        QTest::newRow("no opacity") << 1 << ann << QString() << 0.0 << QStringLiteral("No watermark");
        QTest::newRow("image without a path") << 2 << ann << QString() << 60.0 << QStringLiteral("No watermark");
    }
    void watermarkInfo()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, image);
        QFETCH(double, opacity);
        QFETCH(QString, info);
        ExportDialog dialog(nullptr, {});
        ExportSettings s;
        s.watermark.kind = kind;
        s.watermark.text = text;
        s.watermark.image = image;
        s.watermark.opacity = opacity;
        dialog.setSettings(s);
        QCOMPARE(control<QLabel>(&dialog, "export.watermarkInfo")->text(), info);
        auto *combo = control<QComboBox>(&dialog, "export.watermark");
        // The combo must agree with the info line: an active mark that matches no preset selects
        // the "custom" entry, an inactive one the "none" entry.
        QCOMPARE(combo->currentData().toString(), s.watermark.isActive() ? QStringLiteral("custom")
                                                                          : QStringLiteral("none"));
    }

    void noneKeepsTheOtherFields()
    {
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), {});
        ExportSettings s;
        // The opacity of 45 and the anchor set next are chosen to stand out, so that a field reset
        // by choosing "none" would be noticed.
        s.watermark = textMark(QStringLiteral("\u00A9 Ann"), 45.0);
        s.watermark.anchor = Watermark::TopLeft;
        dialog.setSettings(s);
        auto *combo = control<QComboBox>(&dialog, "export.watermark");
        QCOMPARE(combo->currentData().toString(), QStringLiteral("custom"));
        chooseFirst(combo);
        QCOMPARE(combo->currentIndex(), 0);
        // Choosing the first entry may change the kind and nothing else, so that the user's mark
        // can be brought back later.
        Watermark expected = s.watermark;
        expected.kind = Watermark::None;
        QVERIFY(dialog.settings().watermark == expected);
        QCOMPARE(control<QLabel>(&dialog, "export.watermarkInfo")->text(), QStringLiteral("No watermark"));

        Watermark seen;
        // Must be set up before the click, because the click opens a modal dialog and does not
        // return until that is closed. The mark is copied out here and compared afterwards, when
        // the editor is gone.
        answerNextModal([&seen](QWidget *modal) {
            auto *editor = qobject_cast<pk::ui::WatermarkEditorDialog *>(modal);
            QVERIFY(editor);
            seen = editor->watermark();
            editor->reject();
        });
        QTest::mouseClick(control<QPushButton>(&dialog, "export.editWatermark"), Qt::LeftButton);
        Watermark started = s.watermark;
        // Although the dialog now holds kind None, the editor must open with the text mark again,
        // so the user continues with the old mark instead of an empty one.
        started.kind = Watermark::Text;
        QVERIFY(seen == started);
        // Cancelled: the dialog's watermark is as it was.
        QVERIFY(dialog.settings().watermark == expected);
    }

    void editedWatermarkShowsItsPreset()
    {
        ExportDialogFixture fixture;
        const Watermark studio = textMark(QStringLiteral("Studio"), 80.0);
        const QString id =
            fixture.watermarkStore()->save(QStringLiteral("Marks"), QStringLiteral("Studio"), studio.toJson());
        QVERIFY(!id.isEmpty());
        ExportDialog dialog(fixture.workspace.get(), fixture.addPhotos(1));
        auto *combo = control<QComboBox>(&dialog, "export.watermark");
        // The two entries are "none" and the saved preset. There is no "custom" entry until a mark
        // needs one.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), 0);

        // Opens the editor through its button, replaces the mark and accepts. The inner function
        // runs while the click is still waiting on the modal dialog, and it holds its own copy of
        // the mark.
        const auto editTo = [&dialog](const Watermark &mark) {
            answerNextModal([mark](QWidget *modal) {
                auto *editor = qobject_cast<pk::ui::WatermarkEditorDialog *>(modal);
                QVERIFY(editor);
                editor->setWatermark(mark);
                editor->accept();
            });
            QTest::mouseClick(control<QPushButton>(&dialog, "export.editWatermark"), Qt::LeftButton);
        };
        // The mark was set by hand and not picked from the list, yet it equals the saved one, so
        // the combo must find and show that preset.
        editTo(studio);
        QCOMPARE(combo->currentData().toString(), id);
        QCOMPARE(combo->currentText(), QStringLiteral("Studio"));
        QVERIFY(dialog.settings().watermark == studio);

        editTo(textMark(QStringLiteral("Other")));
        QCOMPARE(combo->currentData().toString(), QStringLiteral("custom"));
        QCOMPARE(combo->currentText(), QStringLiteral("Custom"));
        // A second mark without a preset must reuse the "custom" entry. Adding another each time
        // would let the list grow with every edit, which the count below would show.
        editTo(textMark(QStringLiteral("Third")));
        int customs = 0;
        for (int i = 0; i < combo->count(); ++i)
            customs += combo->itemText(i) == QLatin1String("Custom") ? 1 : 0;
        QCOMPARE(customs, 1);
        QCOMPARE(combo->currentText(), QStringLiteral("Custom"));
        QCOMPARE(dialog.settings().watermark.text, QStringLiteral("Third"));
    }

    void chosenPresetIsAppliedAndShown()
    {
        ExportDialogFixture fixture;
        Watermark logo;
        logo.kind = Watermark::Image;
        logo.image = QStringLiteral("/data/marks/logo.png");
        logo.opacity = 30.0;
        const QString id = fixture.watermarkStore()->save(QString(), QStringLiteral("Logo"), logo.toJson());
        QVERIFY(!id.isEmpty());
        ExportDialog dialog(fixture.workspace.get(), {});
        auto *combo = control<QComboBox>(&dialog, "export.watermark");
        // The last entry is the saved preset, as there is no "custom" entry yet.
        chooseLast(combo);
        QCOMPARE(combo->currentData().toString(), id);
        QVERIFY(dialog.settings().watermark == logo);
        QCOMPARE(control<QLabel>(&dialog, "export.watermarkInfo")->text(), QStringLiteral("Image logo.png"));
        // A preset that vanished meanwhile changes nothing.
        QVERIFY(fixture.watermarkStore()->remove(id));
        // Going to "none" first makes the following choice a real change. The vanished preset must
        // leave the mark at None and put the combo back on the first entry.
        chooseFirst(combo);
        chooseLast(combo);
        QCOMPARE(dialog.settings().watermark.kind, int(Watermark::None));
        QCOMPARE(combo->currentIndex(), 0);
    }

    void editorPreviewsTheActivePhoto()
    {
        ExportDialogFixture fixture;
        const pk::catalog::PhotoIds photos = fixture.addPhotos(2, 600, 400);
        // Real files: the first photo blue, the second red.
        const QString folder = fixture.dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        const QList<QColor> colours{QColor(0, 0, 255), QColor(255, 0, 0)};
        for (int i = 0; i < 2; ++i) {
            QImage image(600, 400, QImage::Format_RGB32);
            image.fill(colours.at(i));
            QVERIFY(image.save(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i + 1, 4, 10, QLatin1Char('0')),
                               "JPEG", 95));
        }
        pk::services::PreviewCache *cache = fixture.workspace->previewCache();
        for (const pk::catalog::PhotoId id : photos)
            cache->requestThumbnail(id);
        // Thumbnails arrive later, from the event loop. Waiting for both matters: if only the red
        // one were loaded, an editor that asked for the wrong photo would show no blue and the
        // last check could not catch it.
        QTRY_VERIFY(!cache->cachedThumbnail(photos.at(0)).isNull() && !cache->cachedThumbnail(photos.at(1)).isNull());
        fixture.workspace->selectionModel()->setSelection(photos, photos.at(1));

        ExportDialog dialog(fixture.workspace.get(), photos);
        QImage preview;
        answerNextModal([&preview](QWidget *modal) {
            auto *editor = qobject_cast<pk::ui::WatermarkEditorDialog *>(modal);
            QVERIFY(editor);
            // The preview is rendered after the editor opens, so the image is taken only once the
            // signal has come. Rejecting the editor then lets editWatermark return.
            QSignalSpy rendered(editor, &pk::ui::WatermarkEditorDialog::previewRendered);
            QVERIFY(rendered.wait(pk::test::kWaitMs));
            preview = editor->previewImage();
            editor->reject();
        });
        dialog.editWatermark();
        // Needed for the last check, since a null image contains no blue either.
        QVERIFY(!preview.isNull());
        QVERIFY(containsColour(preview, QColor(255, 0, 0)));
        QVERIFY(!containsColour(preview, QColor(0, 0, 255)));
    }

    void editorWithoutWorkspace()
    {
        ExportDialog dialog(nullptr, {});
        // Starts as true, so the test fails if the function below never runs. A save button that
        // is missing counts the same as one that is disabled.
        bool sawStore = true;
        answerNextModal([&sawStore](QWidget *modal) {
            auto *save = modal->findChild<QPushButton *>(QStringLiteral("watermark.savePreset"));
            sawStore = save && save->isEnabled();
            auto *editor = qobject_cast<pk::ui::WatermarkEditorDialog *>(modal);
            editor->setWatermark(textMark(QStringLiteral("Solo")));
            editor->accept();
        });
        dialog.editWatermark();
        QVERIFY(!sawStore);
        auto *combo = control<QComboBox>(&dialog, "export.watermark");
        // Accepting the mark added the "custom" entry to "none"; without a workspace there are no
        // presets to list.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), QStringLiteral("Custom"));
    }

    void choosers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::newRow("folder") << "export.folder" << int(pk::ui::PathKind::Folder)
                                << "Export Folder" << QString();
        QTest::newRow("ICC profile") << "export.iccProfilePath"
                                     << int(pk::ui::PathKind::OpenFile) << "ICC Profile"
                                     << "ICC profiles (*.icc *.icm)";
        // Programs carry no extension on Linux: no filter.
        QTest::newRow("application") << "export.postApplication"
                                     << int(pk::ui::PathKind::OpenFile) << "Application" << QString();
    }
    void choosers()
    {
        QFETCH(QString, field);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        ExportDialog dialog(nullptr, {});
        // The three fields hold the same path, so each row can expect the prompt to start from the
        // field's current text. The custom colour space and the application action are needed as
        // well: without them two of the fields would be disabled.
        ExportSettings s = withFolder(QStringLiteral("/data/start"));
        s.colorSpace = QStringLiteral("custom");
        s.iccProfile = QStringLiteral("/data/start");
        s.postAction = ExportSettings::PostApplication;
        s.postApplication = QStringLiteral("/data/start");
        dialog.setSettings(s);
        QStringList asked;
        // Stands in for the file dialog: it notes the four arguments as strings and answers with a
        // fixed path. It refers to the local list, so it must not stay installed after this test.
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind k, const QString &t, const QString &start, const QString &f) {
            asked << QString::number(int(k)) << t << start << f;
            return QStringLiteral("/data/chosen");
        });
        auto *line = dialog.findChild<QLineEdit *>(field);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The "Choose..." button sits on its field's row.
        QPushButton *button = nullptr;
        // A section can hold several buttons with the same text, so the right one is found by
        // position: its centre must lie within 4 pixels of the field's centre vertically. This
        // needs the layout done, hence the window is shown first.
        for (QPushButton *candidate : line->parentWidget()->findChildren<QPushButton *>()) {
            if (candidate->text() == QLatin1String("Choose...")
                && qAbs(candidate->geometry().center().y() - line->geometry().center().y()) < 4)
                button = candidate;
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Compares the whole list, so a second prompt would fail too, as it would add four more
        // entries.
        QCOMPARE(asked, (QStringList{QString::number(kind), title, QStringLiteral("/data/start"), filter}));
        QCOMPARE(line->text(), QStringLiteral("/data/chosen"));
    }
};

PK_TEST_CLASS(TestExportDialog)
#include "tst_exportdialog.moc"
