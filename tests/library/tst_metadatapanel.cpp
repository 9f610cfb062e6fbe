// The Library's metadata section over a real workspace: real photos on disk,
// the real catalog, file operations and develop controller.
#include "testmain.h"

#include "photogridfixture.h"
#include "timezoneoverride.h"

#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "services/metadataservice.h"
#include "services/workspace.h"
#include "ui/library/librarycore.h"
#include "ui/library/metadatapanel.h"
#include "ui/library/photogridview.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/markpickers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using pk::catalog::PhotoId;
using pk::catalog::PhotoRecord;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::test::TimeZoneOverride;
using pk::ui::LibraryCore;
using pk::ui::MetadataPanel;

// Drives the metadata panel over a catalog with files on disk and checks both directions: what the
// form shows for the selected photos, and what its fields and buttons write back. A test builds
// fixture, core and panel with useFixture, changes records with edit, points the panel at rows
// with select, then reads widgets by object name. toasts and commands are filled through the
// context given to the core, so a test can tell a message apart from a command sent to the window.
// Fields store their text on Return, on losing the focus or when the selection moves, and several
// tests hinge on which photos receive it. The static formatters are tested without a panel.
class TestMetadataPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    // Declared after the fixture and before the panel, so default destruction also runs panel,
    // core, fixture, the same order as cleanup.
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<MetadataPanel> panel;
    // Filled through the pointer handed to the context in useFixture. The list outlives the
    // fixture, so init has to empty it between tests.
    QStringList toasts;
    QStringList commands;

    // Builds the chain from the bottom up: files and catalog, then the core with its context, then
    // the panel on that core. Nothing is selected at the end, which formObjects relies on to see
    // the form without a target.
    void useFixture(int photos = 2)
    {
        QList<GridPhoto> list;
        for (int i = 0; i < photos; ++i)
            list << GridPhoto();
        fixture = std::make_unique<GridFixture>(list);
        core = std::make_unique<LibraryCore>();
        pk::ui::ModuleContext context = fixture->space.context(&toasts, &commands);
        // The model goes into the context before setContext, so the core receives a complete
        // context in one call.
        context.photoList = fixture->model.get();
        core->setContext(context);
        core->setViewMode(pk::ui::ViewMode::Grid);
        panel = std::make_unique<MetadataPanel>(core.get());
        panel->resize(320, 700);
        panel->show();
        // The focus and key tests need a window that is really on screen, so the wait belongs to
        // the setup.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    pk::catalog::Catalog *catalog() const { return fixture->space.catalog(); }
    // Makes the given rows the selection and the first of them the active photo. The rows are
    // indexes into fixture->ids, and the list must not be empty because ids.first() is taken.
    void select(const QList<int> &rows)
    {
        pk::catalog::PhotoIds ids;
        for (int row : rows)
            ids << fixture->ids.at(row);
        fixture->selection()->setSelection(ids, ids.first());
        // Refreshing directly lets a test read the form on the next line. Tests about the panel's
        // own reaction to a change leave this out and wait instead.
        panel->refresh();
    }
    // Reads the stored record, lets the callback change that copy and writes it back, so untouched
    // fields keep their values. It does not refresh the panel; call it before select, which does.
    void edit(int row, const std::function<void(PhotoRecord &)> &change)
    {
        PhotoRecord record = catalog()->photo(fixture->ids.at(row));
        change(record);
        QVERIFY(catalog()->updatePhoto(record));
    }
    // Finds a line edit by its key: "title" becomes "metadata_title". An unknown key gives null,
    // and callers use the result unchecked, so a new key belongs in the list that formObjects
    // verifies.
    QLineEdit *editor(const QString &key) const
    {
        return panel->findChild<QLineEdit *>(QStringLiteral("metadata_") + key);
    }
    // The caption needs its own helper because it is a multi-line editor and its object name has
    // no underscore, so editor("caption") would not find it.
    QPlainTextEdit *caption() const { return panel->findChild<QPlainTextEdit *>(QStringLiteral("metadataCaption")); }
    // The label is dereferenced at once, so the key has to be one the panel has a value row for.
    QString value(const char *key) const { return panel->valueLabel(QLatin1String(key))->text(); }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    void init()
    {
        // Runs before every test function and every data row. A message left over from the row
        // before would break the exact list comparisons.
        toasts.clear();
        commands.clear();
    }
    void cleanup()
    {
        // Takes the objects down in reverse order of building: the panel was built on the core,
        // and the core was given the fixture's model. Qt Test also calls this after a failed test,
        // so the next one starts clean.
        panel.reset();
        core.reset();
        fixture.reset();
    }

    // Pins the object names, texts and initial states that the other tests look widgets up by,
    // then follows one click on the capture-time button through to the catalog.
    void formObjects()
    {
        useFixture();
        for (const char *name : {"metadata_fileName", "metadata_title", "metadata_copyright", "metadata_creator"})
            QVERIFY2(panel->findChild<QLineEdit *>(QLatin1String(name)), name);
        QVERIFY(caption());
        QVERIFY(panel->findChild<pk::ui::RatingEdit *>(QStringLiteral("metadataRating")));
        QVERIFY(panel->findChild<pk::ui::ColorLabelPicker *>(QStringLiteral("metadataLabel")));
        auto *time = panel->findChild<QToolButton *>(QStringLiteral("metadataEditTime"));
        QVERIFY(time);
        QCOMPARE(time->toolTip(), QString::fromUtf8("Edit Capture Time…"));
        auto *save = panel->findChild<QPushButton *>(QStringLiteral("metadataSave"));
        QVERIFY(save);
        QCOMPARE(save->text(), QStringLiteral("Save Metadata to File"));
        // Room for three text lines plus 10 pixels: a line spacing of 16 would give 58. Taking the
        // spacing from the panel's font keeps the check independent of the font in use.
        QCOMPARE(caption()->height(), 3 * panel->fontMetrics().lineSpacing() + 10);
        // No target: disabled and empty.
        QVERIFY(!panel->isEnabled());
        QCOMPARE(value("status"), QString());
        QVERIFY(!save->isEnabled());
        QVERIFY(!time->isEnabled());
        // The capture-time button runs the Library's own command: its
        // prompt, then the change in the catalog. The window gets no command.
        select({0});
        QVERIFY(time->isEnabled());
        pk::test::PromptLog prompts;
        // The reply is keyed by the prompt's id. It accepts the prompt with mode 1 and 2.0 hours,
        // which has to come out as a shift of 2 x 3600 = 7200 seconds.
        prompts.answers.insert(QStringLiteral("captureTime"),
                               {{QStringLiteral("accepted"), true}, {QStringLiteral("mode"), 1}, {QStringLiteral("hours"), 2.0}});
        // The handler has to be in place before the click, since the click is what raises the
        // prompt.
        pk::test::answerPrompts(*core, prompts.handler());
        const QDateTime before = catalog()->photo(fixture->ids.at(0)).captureTime;
        QTest::mouseClick(time, Qt::LeftButton);
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("captureTime")});
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).captureTime, before.addSecs(7200));
        // The fixture's second photo was taken 60 seconds after the first. Still finding it at the
        // old time plus 60 shows that the unselected photo was not shifted along.
        QCOMPARE(catalog()->photo(fixture->ids.at(1)).captureTime, before.addSecs(60));
        QCOMPARE(toasts, QStringList{QStringLiteral("Changed the capture time of 1 photo")});
        QCOMPARE(commands, QStringList());
    }

    // Two photos with different titles: the field must not invent a common value, must not write
    // when merely visited, and must set both once something is typed.
    void mixedTitle()
    {
        useFixture();
        edit(0, [](PhotoRecord &r) { r.title = QStringLiteral("Morning"); });
        edit(1, [](PhotoRecord &r) { r.title = QStringLiteral("Evening"); });
        select({0, 1});
        QLineEdit *title = editor(QStringLiteral("title"));
        QCOMPARE(title->text(), QString());
        // The placeholder is what separates differing titles from a shared empty one; the text is
        // empty in both cases.
        QCOMPARE(title->placeholderText(), QStringLiteral("<mixed>"));
        // Taken after the two edits, so the later comparisons hold whether or not those edits left
        // undo steps of their own.
        const int steps = catalog()->undoStack()->count();
        // Leaving the field without typing writes nothing.
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());
        editor(QStringLiteral("creator"))->setFocus();
        // Losing the focus is what could trigger a write, so the test waits until it has happened
        // before it counts the steps.
        QTRY_VERIFY(!title->hasFocus());
        QCOMPARE(catalog()->undoStack()->count(), steps);
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).title, QStringLiteral("Morning"));
        // Typing and Return sets it on both in one step.
        title->setFocus();
        QTest::keyClicks(title, QStringLiteral("Harbour"));
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).title, QStringLiteral("Harbour"));
        QCOMPARE(catalog()->photo(fixture->ids.at(1)).title, QStringLiteral("Harbour"));
        // One step for two photos means that a single undo takes the whole edit back.
        QCOMPARE(catalog()->undoStack()->count(), steps + 1);
        QCOMPARE(catalog()->undoStack()->undoText(), QStringLiteral("Set Title"));
        // The catalog is read straight after Return, but the placeholder is retried because the
        // form may catch up only once events have run.
        QTRY_COMPARE(title->placeholderText(), QString());
        QCOMPARE(title->text(), QStringLiteral("Harbour"));
    }

    // A value shared by the selection is shown, a differing one is not: both photos have rating 3,
    // while Red and Blue have no common label.
    void ratingAndLabel()
    {
        useFixture();
        edit(0, [](PhotoRecord &r) {
            r.rating = 3;
            r.label = QStringLiteral("Red");
        });
        edit(1, [](PhotoRecord &r) {
            r.rating = 3;
            r.label = QStringLiteral("Blue");
        });
        select({0, 1});
        QCOMPARE(panel->findChild<pk::ui::RatingEdit *>(QStringLiteral("metadataRating"))->rating(), 3);
        // 0 is the picker's answer when the labels disagree. With the Red photo alone the same
        // picker reports 1.
        QCOMPARE(panel->findChild<pk::ui::ColorLabelPicker *>(QStringLiteral("metadataLabel"))->label(), 0);
        select({0});
        QCOMPARE(panel->findChild<pk::ui::ColorLabelPicker *>(QStringLiteral("metadataLabel"))->label(), 1);
    }

    void camera_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("text");
        // The make is left out when the model already begins with it, and the match ignores case:
        // "NIKON" is found at the start of "Nikon Z 6".
        QTest::newRow("model starts with make") << "NIKON" << "Nikon Z 6" << "Nikon Z 6";
        QTest::newRow("other model") << "Fujifilm" << "X-T4" << "Fujifilm X-T4";
        // Without a make the model stands alone, with no leading space.
        QTest::newRow("no make") << "" << "X-T4" << "X-T4";
    }
    void camera()
    {
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(QString, text);
        QCOMPARE(MetadataPanel::cameraText(make, model), text);
    }

    // A zero stands for a value the photo does not have. Its part is dropped together with the
    // separator, so 0.5 with two zeros gives just "0.5 s".
    void exposure_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("aperture");
        QTest::addColumn<double>("focal");
        QTest::addColumn<QString>("text");
        // Short times are written as a fraction: 1 / 0.004 = 250. Half a second in the next row
        // stays a decimal number.
        QTest::newRow("all three") << 0.004 << 2.8 << 35.0 << QString::fromUtf8("1/250 s  ·  f/2.8  ·  35 mm");
        QTest::newRow("half a second") << 0.5 << 0.0 << 0.0 << QStringLiteral("0.5 s");
        QTest::newRow("none") << 0.0 << 0.0 << 0.0 << QString();
    }
    // Checks each row twice: first the formatter alone, then the same numbers stored in a record
    // and read back from the panel's label.
    void exposure()
    {
        QFETCH(double, time);
        QFETCH(double, aperture);
        QFETCH(double, focal);
        QFETCH(QString, text);
        QCOMPARE(MetadataPanel::exposureSummary(time, aperture, focal), text);
        useFixture(1);
        edit(0, [&](PhotoRecord &r) {
            r.exposureTime = time;
            r.aperture = aperture;
            r.focalLength = focal;
        });
        select({0});
        QCOMPARE(value("exposure"), text);
        // A row without text is dimmed, so the "none" case expects true here.
        QCOMPARE(panel->valueLabel(QStringLiteral("exposure"))->isDim(), text.isEmpty());
    }

    void gps()
    {
        // Five decimals, rounded, with a trailing zero kept: 33.856784 becomes 33.85678 and
        // 151.215297 becomes 151.21530. The sign turns into the letter, so no minus is printed.
        QCOMPARE(MetadataPanel::gpsText(true, -33.856784, 151.215297), QString::fromUtf8("33.85678° S, 151.21530° E"));
        QCOMPARE(MetadataPanel::gpsText(true, 40.5, -3.25), QString::fromUtf8("40.50000° N, 3.25000° W"));
        // The flag decides. Without a position the coordinates are ignored, even though 1, 1 would
        // be valid ones.
        QCOMPARE(MetadataPanel::gpsText(false, 1, 1), QString());
    }

    // The crop runs from 0.1 to 0.6 of the width, half of 6000, which gives 3000 x 4000. An
    // orientation of 90 swaps the two sides to 4000 x 3000.
    void croppedSize_data()
    {
        QTest::addColumn<bool>("crop");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("text");
        QTest::newRow("no crop") << false << 0 << QString::fromUtf8("6000 × 4000");
        QTest::newRow("crop") << true << 0 << QString::fromUtf8("3000 × 4000");
        QTest::newRow("crop turned") << true << 90 << QString::fromUtf8("4000 × 3000");
    }
    void croppedSize()
    {
        QFETCH(bool, crop);
        QFETCH(int, orientation);
        QFETCH(QString, text);
        useFixture(1);
        edit(0, [](PhotoRecord &r) {
            r.width = 6000;
            r.height = 4000;
        });
        pk::develop::DevelopSettings settings;
        // The edges below are set in every row, so the "no crop" row proves that this flag, and
        // not the edges, decides whether they count.
        settings.crop.enabled = crop;
        settings.crop.left = 0.1;
        settings.crop.right = 0.6;
        settings.crop.orientation = orientation;
        // The blob and the hash are both taken from the same settings object, so every crop field
        // has to be set before this call.
        QVERIFY(catalog()->setDevelopSettings({fixture->ids.at(0)}, pk::develop::settingsBlob(settings),
                                              QString::fromLatin1(settings.hash()), true, QStringLiteral("Crop")));
        select({0});
        QCOMPARE(value("cropped"), text);
        // The dimensions row keeps the size of the file, whatever the crop does.
        QCOMPARE(value("dimensions"), QString::fromUtf8("6000 × 4000"));
    }

    // Capture times are kept as wall-clock time in a UTC QDateTime. Kolkata is 5:30 ahead, so a
    // panel that converted to local time would show 23:35:09 instead of 18:05:09.
    void captureTimeWallClock()
    {
        // Set before the fixture is built and kept in scope to the end, so the panel is created
        // and read under this zone.
        const TimeZoneOverride zone("Asia/Kolkata");
        useFixture(1);
        edit(0, [](PhotoRecord &r) {
            r.captureTime = QDateTime(QDate(2023, 7, 14), QTime(18, 5, 9), QTimeZone::utc());
        });
        select({0});
        QCOMPARE(value("captureTime"), QStringLiteral("2023-07-14  18:05:09"));
    }

    // Follows one photo from clean to changed and back. The status text, its dimming and the save
    // button have to move together.
    void status()
    {
        useFixture();
        auto *save = panel->findChild<QPushButton *>(QStringLiteral("metadataSave"));
        select({0});
        QCOMPARE(value("status"), QStringLiteral("Up to date"));
        QVERIFY(panel->valueLabel(QStringLiteral("status"))->isDim());
        QVERIFY(!save->isEnabled());
        QVERIFY(catalog()->setMetadataDirty({fixture->ids.at(0)}, true));
        // There is no select() after the flag is set, so this passes only if the panel notices the
        // catalog change by itself.
        QTRY_COMPARE(value("status"), QStringLiteral("Has been changed"));
        QVERIFY(!panel->valueLabel(QStringLiteral("status"))->isDim());
        QVERIFY(save->isEnabled());
        // The save button writes the file through the metadata service; the
        // window gets no command.
        QSignalSpy written(fixture->space.workspace->metadataService(), &pk::services::MetadataService::writeFinished);
        QTest::mouseClick(save, Qt::LeftButton);
        // wait() reacts to a signal that arrives while it runs, so this relies on the write
        // finishing after mouseClick has returned.
        QVERIFY(written.wait(pk::test::kWaitMs));
        QCOMPARE(toasts, QStringList{QStringLiteral("Metadata saved to 1 file")});
        QVERIFY(!catalog()->photo(fixture->ids.at(0)).metadataDirty);
        QTRY_COMPARE(value("status"), QStringLiteral("Up to date"));
        QCOMPARE(commands, QStringList());
    }

    // The name can be edited for exactly one ordinary photo. Several photos, or a virtual copy,
    // make the field read-only.
    void fileNameReadOnly()
    {
        useFixture();
        select({0});
        QVERIFY(!editor(QStringLiteral("fileName"))->isReadOnly());
        select({0, 1});
        QVERIFY(editor(QStringLiteral("fileName"))->isReadOnly());
        const PhotoId copy = catalog()->createVirtualCopy(fixture->ids.at(0), QStringLiteral("Copy 1"));
        QVERIFY(copy > 0);
        // The copy's id is not in fixture->ids, so select() cannot reach it; its two steps are
        // done by hand.
        fixture->selection()->setSelection({copy}, copy);
        panel->refresh();
        QVERIFY(editor(QStringLiteral("fileName"))->isReadOnly());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        // The name the file ends with; empty: the old name stays.
        QTest::addColumn<QString>("result");
        QTest::newRow("free name") << "harbour.jpg" << "harbour.jpg";
        // Differs from the photo's own name p00000.jpg in case alone. The photo must not be
        // refused because its own file seems to hold the name already.
        QTest::newRow("other case") << "P00000.jpg" << "P00000.jpg";
        // The name of the fixture's second photo, which has to keep its file.
        QTest::newRow("taken name") << "p00001.jpg" << "";
        // Separators and parent references never leave the folder.
        QTest::newRow("slash") << "a/b.jpg" << "a-b.jpg";
        // A name made of dots leaves nothing usable, so a fallback name with the photo's extension
        // takes its place.
        QTest::newRow("dot dot") << ".." << "untitled.jpg";
        QTest::newRow("blank") << "   " << "";
    }
    // Types a name over the old one, presses Return and compares catalog, folder and field. The
    // catalog is read without a retry, so the rename has to be complete when the key press
    // returns.
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        useFixture();
        select({0});
        const PhotoRecord before = catalog()->photo(fixture->ids.at(0));
        QLineEdit *name = editor(QStringLiteral("fileName"));
        QCOMPARE(name->text(), before.fileName);
        name->setFocus();
        // Without this the typed keys would be inserted into the old name instead of replacing it.
        name->selectAll();
        QTest::keyClicks(name, typed);
        QTest::keyClick(name, Qt::Key_Return);
        const PhotoRecord after = catalog()->photo(fixture->ids.at(0));
        if (!result.isEmpty()) {
            QCOMPARE(after.fileName, result);
            // Same folder before and after: this is what catches "a/b.jpg" ending up in a
            // subfolder.
            QCOMPARE(QFileInfo(after.filePath()).absolutePath(), QFileInfo(before.filePath()).absolutePath());
            QVERIFY(QFile::exists(after.filePath()));
            // Compares the names listed in the folder, not QFile::exists: where file names ignore
            // case, the old spelling would still be found after p00000.jpg became P00000.jpg.
            QVERIFY(!QDir(QFileInfo(before.filePath()).absolutePath()).entryList().contains(before.fileName));
            QVERIFY(toasts.isEmpty());
        } else {
            QCOMPARE(after.fileName, before.fileName);
            QVERIFY(QFile::exists(before.filePath()));
            // A blank name tries nothing; a refused one shows why.
            QCOMPARE(toasts.isEmpty(), typed.trimmed().isEmpty());
        }
        // The field always ends on the stored name. After the refused p00001.jpg it shows the
        // photo's old name again.
        QCOMPARE(name->text(), after.fileName);
        // The other photo's file is never replaced.
        QVERIFY(QFile::exists(catalog()->photo(fixture->ids.at(1)).filePath()));
    }

    // A catalog change refreshes the form while someone is typing. The other fields must update,
    // but the half-typed one must keep its text.
    void typedTextSurvives()
    {
        useFixture();
        select({0});
        QLineEdit *title = editor(QStringLiteral("title"));
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());
        QTest::keyClicks(title, QStringLiteral("Half"));
        QVERIFY(catalog()->setCreator({fixture->ids.at(0)}, QStringLiteral("Ana")));
        // Waiting for the creator to appear proves that the refresh has run; without it the title
        // check below could pass too early.
        QTRY_COMPARE(editor(QStringLiteral("creator"))->text(), QStringLiteral("Ana"));
        QCOMPARE(title->text(), QStringLiteral("Half"));

        caption()->setFocus();
        QTRY_VERIFY(caption()->hasFocus());
        // Moving the focus to the caption has stored the title as a side effect, which leaves the
        // caption as the field being typed in for the second round.
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).title, QStringLiteral("Half"));
        QTest::keyClicks(caption(), QStringLiteral("Draft"));
        QVERIFY(catalog()->setCopyright({fixture->ids.at(0)}, QStringLiteral("(c) Ana")));
        QTRY_COMPARE(editor(QStringLiteral("copyright"))->text(), QStringLiteral("(c) Ana"));
        QCOMPARE(caption()->toPlainText(), QStringLiteral("Draft"));
    }

    // Return belongs to the text here and adds a line. Ctrl+Return is what stores the caption,
    // unlike in the line edits.
    void captionKeys()
    {
        useFixture();
        select({0});
        caption()->setFocus();
        QTRY_VERIFY(caption()->hasFocus());
        QTest::keyClicks(caption(), QStringLiteral("One"));
        QTest::keyClick(caption(), Qt::Key_Return);
        QTest::keyClicks(caption(), QStringLiteral("Two"));
        // Nothing is stored yet after a plain Return and more typing; the focus has not moved
        // either.
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).caption, QString());
        QTest::keyClick(caption(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).caption, QStringLiteral("One\nTwo"));
        QCOMPARE(caption()->toPlainText(), QStringLiteral("One\nTwo"));
        QCOMPARE(catalog()->undoStack()->undoText(), QStringLiteral("Set Caption"));
    }

    // A click in the grid both takes the focus and changes the selection. The typed title must go
    // to the two photos selected while typing, not to the one clicked.
    void titleTypedThenGridClick()
    {
        useFixture(3);
        // The grid and the panel side by side in one window.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *grid = new pk::ui::PhotoGridView(pk::ui::PhotoGridView::Grid, &window);
        grid->setModel(fixture->model.get());
        grid->setSelectionModel(fixture->selection());
        layout->addWidget(grid, 1);
        // Panel and grid have to share one window for the click to take the focus from the title
        // field.
        panel->setParent(&window);
        layout->addWidget(panel.get());
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        select({0, 1});
        QLineEdit *title = editor(QStringLiteral("title"));
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());
        QTest::keyClicks(title, QStringLiteral("Pier"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellRect(2).center());
        QTRY_COMPARE(fixture->selection()->active(), fixture->ids.at(2));
        QCOMPARE(catalog()->photo(fixture->ids.at(0)).title, QStringLiteral("Pier"));
        QCOMPARE(catalog()->photo(fixture->ids.at(1)).title, QStringLiteral("Pier"));
        QCOMPARE(catalog()->photo(fixture->ids.at(2)).title, QString());
        // The window lives on the stack and would delete its children, but the panel belongs to
        // the unique_ptr. Taking it out first keeps it from being deleted twice.
        panel->setParent(nullptr);
    }

    void typedTextStaysWithItsPhotos_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("then");
        QTest::newRow("title, Return") << "title" << "Return";
        QTest::newRow("creator, focus out") << "creator" << "focus out";
        QTest::newRow("caption, focus out") << "caption" << "focus out";
    }
    void typedTextStaysWithItsPhotos()
    {
        // The selection moves without the field losing the focus, as a
        // click in the filmstrip does.
        QFETCH(QString, key);
        QFETCH(QString, then);
        useFixture(3);
        // A widget has the focus only in the active window, so being exposed is not enough for
        // this test.
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        select({0});
        // The two editors have different types, and the cast gives both branches the common type
        // QWidget*.
        QWidget *field = key == QLatin1String("caption") ? static_cast<QWidget *>(caption()) : editor(key);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("Pier"));
        // Reads the catalog afresh on every call, so the same lambda serves before and after the
        // move. A key other than title or creator falls through to the caption.
        const auto stored = [&](int row) {
            const PhotoRecord record = catalog()->photo(fixture->ids.at(row));
            return key == QLatin1String("title") ? record.title
                   : key == QLatin1String("creator") ? record.creator
                                                     : record.caption;
        };
        QCOMPARE(stored(0), QString());
        fixture->selection()->setSelection({fixture->ids.at(1)}, fixture->ids.at(1));
        // Checked without a retry: the text has to be stored for photo 0 during the selection
        // change itself, before the form moves on to photo 1.
        QCOMPARE(stored(0), QStringLiteral("Pier"));
        // select() is not used here, so the panel refreshes in its own time. Reading the field
        // earlier could still find "Pier" in it.
        QTRY_VERIFY(!panel->isRefreshPending());
        // The field shows the photo now selected and keeps the focus; leaving
        // it writes nothing there.
        QVERIFY(field->hasFocus());
        const QString shown = key == QLatin1String("caption") ? caption()->toPlainText() : editor(key)->text();
        QCOMPARE(shown, QString());
        if (then == QLatin1String("Return"))
            QTest::keyClick(field, Qt::Key_Return);
        else
            field->clearFocus();
        // Had the field kept its old text or a mark that it was edited, Return or the lost focus
        // would now write "Pier" to photo 1.
        QCOMPARE(stored(1), QString());
        QCOMPARE(stored(2), QString());
        QCOMPARE(stored(0), QStringLiteral("Pier"));
    }

    void tabStaysAmongTheTextFields_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("to");
        QTest::newRow("title to caption") << 1 << "metadata_title" << true << "metadataCaption";
        QTest::newRow("caption to copyright") << 1 << "metadataCaption" << true << "metadata_copyright";
        QTest::newRow("creator wraps to the file name") << 1 << "metadata_creator" << true << "metadata_fileName";
        // With two photos selected the file name is read-only and is skipped, so the step after
        // the creator lands on the title. The last row is the same skip backwards.
        QTest::newRow("creator wraps past a read-only file name") << 2 << "metadata_creator" << true
                                                                   << "metadata_title";
        QTest::newRow("back from the file name to the creator") << 1 << "metadata_fileName" << false
                                                                << "metadata_creator";
        QTest::newRow("back from the title to the creator") << 2 << "metadata_title" << false
                                                            << "metadata_creator";
    }
    void tabStaysAmongTheTextFields()
    {
        QFETCH(int, photos);
        QFETCH(QString, from);
        QFETCH(bool, forward);
        QFETCH(QString, to);
        useFixture(2);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        select(photos == 1 ? QList<int>{0} : QList<int>{0, 1});
        auto *start = panel->findChild<QWidget *>(from);
        QVERIFY(start);
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
        // Shift goes with Backtab, as it does when the key comes from a keyboard.
        QTest::keyClick(start, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), to);
    }

    // 503 photos pass the reading limit of 500 by three. The limit applies to what the form shows,
    // not to what an edit writes.
    void manyTargets()
    {
        useFixture(503);
        // Row 502 is the last of the 503 and lies beyond the limit. Inside it, this title would
        // turn the placeholder into "<mixed>".
        edit(502, [](PhotoRecord &r) { r.title = QStringLiteral("Last"); });
        fixture->selection()->setSelection(fixture->ids, fixture->ids.first());
        panel->refresh();
        // Only the first 500 are read: the odd title of the last is not seen.
        QCOMPARE(editor(QStringLiteral("title"))->placeholderText(), QString());
        QLineEdit *title = editor(QStringLiteral("title"));
        title->setFocus();
        QTest::keyClicks(title, QStringLiteral("All"));
        QTest::keyClick(title, Qt::Key_Return);
        // The same photo that was not read does get the new title, so the write covers the whole
        // selection.
        QCOMPARE(catalog()->photo(fixture->ids.at(502)).title, QStringLiteral("All"));
    }
};

PK_TEST_CLASS(TestMetadataPanel)
#include "tst_metadatapanel.moc"
