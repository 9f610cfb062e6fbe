// The Library's text, keyword, capture-time and metadata-synchronisation
// commands over a real workspace: names and paths of keywords, one undo step
// per command, capture times set or shifted, and the catalog's refusals.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTest>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::test::PromptLog;
using pk::ui::LibraryCore;

namespace {


// The full paths of a photo's own keywords, sorted.
QStringList keywordPaths(LibraryWorkspace &ws, pk::catalog::PhotoId photo)
{
    QStringList paths;
    // Passing false leaves out ancestors: a photo tagged with Animals|Dogs yields that one path
    // and no separate entry for Animals. A parent that shows up here was therefore assigned
    // directly.
    for (const pk::catalog::KeywordRecord &keyword : ws.catalog()->keywordsForPhoto(photo, false))
        paths << ws.catalog()->keywordPath(keyword.id);
    paths.sort();
    return paths;
}

// Lists the whole keyword tree, parents included, whether or not a photo carries them. It shows
// what keywordPaths cannot: that a command created levels in the catalog, or that undo took them
// away again.
QStringList allKeywordPaths(LibraryWorkspace &ws)
{
    QStringList paths;
    for (const pk::catalog::KeywordRecord &keyword : ws.catalog()->keywords())
        paths << ws.catalog()->keywordPath(keyword.id);
    paths.sort();
    return paths;
}

// Builds instants on the fixture photos' day in UTC, so that expected times do not depend on the
// machine's time zone. QDateTime equality compares instants, not the text or zone of a value.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

// Qt Test runs the private slots as test functions; a slot ending in _data fills the table whose
// rows the slot of the base name fetches. The tests share no workspace: each builds its own, joins
// it to a LibraryCore through setContext, runs commands and reads the results back from the
// catalog. Because Q_OBJECT stands in a .cpp file, the moc output has to be included at the end.
class TestLibraryKeywordCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    // The second column names the one record field expected to hold the new text; an empty name
    // means that no field may change. Title with a capital and headline therefore both expect a
    // silent refusal, without a toast.
    void setMetadataText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("changed");
        QTest::newRow("title") << QStringLiteral("title") << QStringLiteral("title");
        QTest::newRow("caption") << QStringLiteral("caption") << QStringLiteral("caption");
        QTest::newRow("copyright") << QStringLiteral("copyright") << QStringLiteral("copyright");
        QTest::newRow("creator") << QStringLiteral("creator") << QStringLiteral("creator");
        QTest::newRow("names are case-sensitive") << QStringLiteral("Title") << QString();
        QTest::newRow("unknown field") << QStringLiteral("headline") << QString();
    }
    void setMetadataText()
    {
        QFETCH(QString, field);
        QFETCH(QString, changed);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        const QString value = QStringLiteral("Fj\u00f6rd, \"north\"");
        core.setMetadataText(field, value);
        for (int i : {0, 1}) {
            const pk::catalog::PhotoRecord record = ws.catalog()->photo(ws.ids[i]);
            QCOMPARE(record.title, changed == QLatin1String("title") ? value : QString());
            QCOMPARE(record.caption, changed == QLatin1String("caption") ? value : QString());
            QCOMPARE(record.copyright, changed == QLatin1String("copyright") ? value : QString());
            QCOMPARE(record.creator, changed == QLatin1String("creator") ? value : QString());
        }
        QCOMPARE(ws.catalog()->photo(ws.ids[2]).title, QString());
        QVERIFY(toasts.isEmpty());
    }

    void addKeywordsMakesPathsAndReusesNames()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const qint64 dogs = ws.catalog()->ensureKeywordPath(QStringLiteral("Animals|Dogs"));
        QVERIFY(dogs != 0);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2]}, ws.ids[0]);
        pk::catalog::UndoStack *undo = ws.catalog()->undoStack();
        const int steps = undo->count();

        // Three inputs give two assignments. The > signs split the first into levels and the
        // spaces round them are dropped, which makes Places|Europe|Paris. The names dogs and Dogs
        // both match the last level of the existing Animals|Dogs without regard to case, so no
        // top-level dogs appears and the keyword is assigned once.
        core.addKeywords({QStringLiteral("Places > Europe > Paris"), QStringLiteral("dogs"), QStringLiteral("Dogs")});
        QCOMPARE(allKeywordPaths(ws),
                 (QStringList{QStringLiteral("Animals"), QStringLiteral("Animals|Dogs"), QStringLiteral("Places"),
                              QStringLiteral("Places|Europe"), QStringLiteral("Places|Europe|Paris")}));
        for (int i : {0, 1, 2}) {
            QCOMPARE(keywordPaths(ws, ws.ids[i]),
                     (QStringList{QStringLiteral("Animals|Dogs"), QStringLiteral("Places|Europe|Paris")}));
            QCOMPARE(ws.catalog()->keywordsForPhoto(ws.ids[i], false).size(), 2);
        }
        QVERIFY(keywordPaths(ws, ws.ids[3]).isEmpty());
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Add Keywords"));
        QVERIFY(toasts.isEmpty());

        // Undo removes the assignments and also the three Places levels that the command created,
        // while Animals|Dogs stays because it existed before.
        QVERIFY(undo->undo());
        QCOMPARE(allKeywordPaths(ws), (QStringList{QStringLiteral("Animals"), QStringLiteral("Animals|Dogs")}));
        for (int i : {0, 1, 2})
            QVERIFY(keywordPaths(ws, ws.ids[i]).isEmpty());
    }

    // The assigned column lists the paths expected on both selected photos. Empty levels are
    // dropped, so a >> b becomes a|b and a lone bar leaves nothing to assign. A comma is part of
    // the name, not a separator.
    void addKeywordsOddNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("assigned");
        QTest::newRow("doubled and spaced separators")
            << QStringList{QStringLiteral(" a >> b ")} << QStringList{QStringLiteral("a|b")};
        QTest::newRow("a bar alone") << QStringList{QStringLiteral("|")} << QStringList{};
        QTest::newRow("blanks only") << QStringList{QStringLiteral("   "), QString()} << QStringList{};
        QTest::newRow("the same name twice")
            << QStringList{QStringLiteral("x"), QStringLiteral(" X ")} << QStringList{QStringLiteral("x")};
        // The second name has to find the keyword that the first one creates within the same call.
        // If the names were looked up before anything was created, sea would become a second,
        // top-level keyword.
        QTest::newRow("a new path, then its last level alone")
            << QStringList{QStringLiteral("Trips|Sea"), QStringLiteral("sea")} << QStringList{QStringLiteral("Trips|Sea")};
        QTest::newRow("non-ASCII, commas") << QStringList{QStringLiteral("\u00c5land, Finland")}
                                           << QStringList{QStringLiteral("\u00c5land, Finland")};
    }
    void addKeywordsOddNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, assigned);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        pk::catalog::UndoStack *undo = ws.catalog()->undoStack();
        const int steps = undo->count();
        core.addKeywords(names);
        QCOMPARE(keywordPaths(ws, ws.ids[0]), assigned);
        QCOMPARE(keywordPaths(ws, ws.ids[1]), assigned);
        // Names that reduce to nothing must not leave an empty step, which would make the user's
        // next undo appear to do nothing.
        QCOMPARE(undo->count(), assigned.isEmpty() ? steps : steps + 1);
        QVERIFY(toasts.isEmpty());
    }

    // An explicit id list takes precedence over the selection, and an empty list falls back to the
    // target photos, here the selected fourth one. The count of assignments goes to 2, then to 3
    // with the fourth photo, then back to 2 when the first is unassigned.
    void setKeywordAssignedTakesIdsOrTargets()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const qint64 sea = ws.catalog()->ensureKeywordPath(QStringLiteral("Sea"));
        LibraryCore core;
        core.setContext(ws.context());
        ws.selection()->setSelection({ws.ids[3]}, ws.ids[3]);
        core.setKeywordAssigned(sea, true, {ws.ids[0], ws.ids[1]});
        QCOMPARE(ws.catalog()->keywordPhotoCount(sea, false), 2);
        core.setKeywordAssigned(sea, true, {});
        QCOMPARE(keywordPaths(ws, ws.ids[3]), QStringList{QStringLiteral("Sea")});
        core.setKeywordAssigned(sea, false, {ws.ids[0]});
        QCOMPARE(ws.catalog()->keywordPhotoCount(sea, false), 2);
        const int steps = ws.catalog()->undoStack()->count();
        core.setKeywordAssigned(0, true, {ws.ids[0]});
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
    }

    // The command matches the last level's name, ignoring case and outer blanks, and takes it off
    // the selected photos wherever it sits in the tree. Here Dogs clears both Animals|dogs and
    // Pets|DOGS in one step and leaves Animals|Cats alone.
    void removeKeywordTakesEveryBranch()
    {
        QList<pk::test::TestPhoto> photos;
        // The photos tagged with dogs sit at indexes 2399 and 2450 of 2,500, so the command has to
        // look through the whole selection; one that examined just the first two thousand ids
        // would miss both.
        for (int i = 0; i < 2500; ++i)
            photos.append({QStringLiteral("p%1.jpg").arg(i), {}, 0, 0, i});
        LibraryWorkspace ws(photos);
        const qint64 dogs = ws.catalog()->ensureKeywordPath(QStringLiteral("Animals|dogs"));
        const qint64 upper = ws.catalog()->ensureKeywordPath(QStringLiteral("Pets|DOGS"));
        const qint64 cats = ws.catalog()->ensureKeywordPath(QStringLiteral("Animals|Cats"));
        QVERIFY(ws.catalog()->assignKeyword({ws.ids[2399]}, dogs));
        QVERIFY(ws.catalog()->assignKeyword({ws.ids[2450]}, upper));
        QVERIFY(ws.catalog()->assignKeyword({ws.ids[2399], ws.ids[5]}, cats));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection(ws.ids, ws.ids.first());
        pk::catalog::UndoStack *undo = ws.catalog()->undoStack();
        const int steps = undo->count();

        core.removeKeyword(QStringLiteral("nothing like it"));
        QCOMPARE(undo->count(), steps);

        core.removeKeyword(QStringLiteral("  Dogs "));
        QCOMPARE(ws.catalog()->keywordPhotoCount(dogs, false), 0);
        QCOMPARE(ws.catalog()->keywordPhotoCount(upper, false), 0);
        QCOMPARE(ws.catalog()->keywordPhotoCount(cats, false), 2);
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Remove Keyword"));
        QVERIFY(toasts.isEmpty());

        // Nothing left to take off: no further step.
        core.removeKeyword(QStringLiteral("dogs"));
        QCOMPARE(undo->count(), steps + 1);
        QVERIFY(undo->undo());
        QCOMPARE(ws.catalog()->keywordPhotoCount(dogs, false), 1);
        QCOMPARE(ws.catalog()->keywordPhotoCount(upper, false), 1);
    }

    // The answer column is the map that the prompt handler returns: mode 0 sets a time, while
    // modes 1 and 2 move the photos by a number of hours. An hour counts 3600 s, so -1.5 hours
    // gives -5400 and +2 hours gives 7200.
    void captureTime_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<qint64>("shift"); // seconds every photo moves; -1: set to 12:30
        QTest::addColumn<bool>("changed");
        const QString half = QStringLiteral("2024-05-01T12:30:00");
        const auto answer = [](int mode, const QString &time, double hours) {
            return QVariantMap{{QStringLiteral("accepted"), true},
                               {QStringLiteral("mode"), mode},
                               {QStringLiteral("time"), time},
                               {QStringLiteral("hours"), hours}};
        };
        // The set time applies to the reference photo and the others move by the same difference:
        // 12:30 minus 10:00 is 9000 s, so the photo at 10:01 ends at 12:31 and the one at 10:02 at
        // 12:32.
        QTest::newRow("set on three keeps their spacing") << 3 << answer(0, half, 0) << qint64(9000) << true;
        QTest::newRow("set on one sets exactly") << 1 << answer(0, half, 0) << qint64(-1) << true;
        // The offset is dropped rather than converted. Taken as an instant, 12:30+05:30 would be
        // 07:00 UTC and would move the photos by -10800 s instead of 9000 s.
        QTest::newRow("a time with a zone keeps its wall clock")
            << 3 << answer(0, QStringLiteral("2024-05-01T12:30:00+05:30"), 0) << qint64(9000) << true;
        QTest::newRow("shift by -1.5 hours") << 3 << answer(1, QString(), -1.5) << qint64(-5400) << true;
        QTest::newRow("time zone by +2 hours") << 2 << answer(2, QString(), 2.0) << qint64(7200) << true;
        // This is half a second back, expressed in hours. Rounding away from zero makes it -1 s;
        // truncation would give no change at all.
        QTest::newRow("half a second rounds away from zero")
            << 1 << answer(1, QString(), -0.5 / 3600.0) << qint64(-1) << true;
        QTest::newRow("an invalid time") << 3 << answer(0, QStringLiteral("12:30 tomorrow"), 0) << qint64(0) << false;
        QTest::newRow("cancelled") << 3 << QVariantMap{{QStringLiteral("accepted"), false}} << qint64(0) << false;
        QTest::newRow("hours that are no number")
            << 3 << answer(1, QString(), std::numeric_limits<double>::infinity()) << qint64(0) << false;
    }
    void captureTime()
    {
        QFETCH(int, count);
        QFETCH(QVariantMap, answer);
        QFETCH(qint64, shift);
        QFETCH(bool, changed);
        // Reference a.jpg at 10:00; the others at 10:01 and 10:02.
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("captureTime"), answer);
        pk::test::answerPrompts(core, prompts.handler());
        PhotoIds targets;
        for (int i = 0; i < count; ++i)
            targets << ws.ids[i];
        ws.selection()->setSelection(targets, ws.ids[0]);
        const int steps = ws.catalog()->undoStack()->count();

        core.editCaptureTime();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("captureTime")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("count")).toInt(), count);
        QCOMPARE(QDateTime::fromString(prompts.requests.first().value(QStringLiteral("time")).toString(), Qt::ISODate),
                 at(10, 0));
        for (int i = 0; i < 5; ++i) {
            const QDateTime before = at(10, i);
            QDateTime expected = before;
            // In the shift column -1 has two meanings, and the mode tells them apart. With mode 0
            // and one photo it stands for exactly 12:30; in the half-second row the mode is 1, so
            // the same -1 is a real shift, from 10:00:00 to 09:59:59.
            if (changed && i < count)
                expected = shift == -1 && count == 1 && answer.value(QStringLiteral("mode")).toInt() == 0
                    ? at(12, 30)
                    : before.addSecs(shift);
            QCOMPARE(ws.catalog()->photo(ws.ids[i]).captureTime, expected);
        }
        QCOMPARE(toasts, changed ? QStringList{QStringLiteral("Changed the capture time of %1 photo%2")
                                                   .arg(count)
                                                   .arg(count == 1 ? QString() : QStringLiteral("s"))}
                                 : QStringList());
        QCOMPARE(ws.catalog()->undoStack()->count(), changed ? steps + 1 : steps);
    }

    // Without a prompt handler the capture-time dialog asks: shifting by
    // 1.5 hours there moves the photo by 5,400 s; cancelling changes nothing.
    void captureTimeWithoutAHandlerAsksTheDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("shift by 1.5 hours") << true;
        QTest::newRow("cancelled") << false;
    }

    void captureTimeWithoutAHandlerAsksTheDialog()
    {
        QFETCH(bool, accept);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0]}, ws.ids[0]);
        const int steps = ws.catalog()->undoStack()->count();
        const QDateTime before = ws.catalog()->photo(ws.ids[0]).captureTime;
        bool asked = false;
        // The answer is set up before editCaptureTime, because that call does not return until the
        // dialog has closed. The lambda runs during the call and so can refer to the locals. The
        // asked flag proves that a dialog came up; without it the cancelled row would pass even if
        // nothing had been shown.
        pk::test::answerNextModal([&](QWidget *modal) {
            asked = true;
            if (!accept) {
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            // The widgets are found by object name, so a renamed widget in the dialog has to be
            // renamed here too.
            QTest::mouseClick(modal->findChild<QRadioButton *>(QStringLiteral("captureTimeShift")), Qt::LeftButton);
            modal->findChild<QDoubleSpinBox *>(QStringLiteral("captureTimeHours"))->setValue(1.5);
            static_cast<QDialog *>(modal)->accept();
        });
        core.editCaptureTime();
        QVERIFY(asked);
        QCOMPARE(ws.catalog()->photo(ws.ids[0]).captureTime, accept ? before.addSecs(5400) : before);
        QCOMPARE(ws.catalog()->undoStack()->count(), accept ? steps + 1 : steps);
        QCOMPARE(toasts.isEmpty(), !accept);
    }

    // With just the active photo selected there is nothing to copy to, so the command explains
    // itself in a toast and must return before it prompts.
    void syncMetadataNeedsOtherPhotos()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->select(ws.ids[0]);
        core.syncMetadata();
        QCOMPARE(toasts, QStringList{QStringLiteral("Select the photos to synchronise with the active photo")});
        QVERIFY(prompts.ids.isEmpty());
    }

    void syncMetadataCopiesTheCheckedFields()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        pk::catalog::Catalog *catalog = ws.catalog();
        const qint64 sea = catalog->ensureKeywordPath(QStringLiteral("Trips|Sea"));
        const qint64 sun = catalog->ensureKeywordPath(QStringLiteral("Sun"));
        const qint64 old = catalog->ensureKeywordPath(QStringLiteral("Old"));
        // The parent of Sea is assigned to the third photo directly, so it counts as one of that
        // photo's own keywords. The copy must remove it, although the new Trips|Sea lies beneath
        // it, and undo must bring it back.
        const qint64 trips = catalog->keyword(sea).parentId;
        QVERIFY(catalog->assignKeywords({ws.ids[0]}, {sea, sun}));
        QVERIFY(catalog->assignKeywords({ws.ids[1], ws.ids[2]}, {old, sun}));
        QVERIFY(catalog->assignKeyword({ws.ids[2]}, trips));
        QVERIFY(catalog->setTitle({ws.ids[0]}, QStringLiteral("Harbour")));
        // The active photo has no creator, so copying the ticked Creator field must erase this
        // value: an empty source is still copied.
        QVERIFY(catalog->setCreator({ws.ids[1]}, QStringLiteral("Someone")));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        // Title, Creator, Colour Label and Keywords ticked.
        prompts.answers.insert(QStringLiteral("syncMetadata"),
                               {{QStringLiteral("accepted"), true},
                                {QStringLiteral("checked"),
                                 QVariantList{true, false, false, true, false, false, true, true}}});
        pk::test::answerPrompts(core, prompts.handler());
        // The active photo stands in the middle of the list, so the source has to come from the
        // active id and not from the order of selection.
        ws.selection()->setSelection({ws.ids[1], ws.ids[0], ws.ids[2]}, ws.ids[0]);
        pk::catalog::UndoStack *undo = catalog->undoStack();
        const int steps = undo->count();

        core.syncMetadata();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("syncMetadata")});
        const QVariantMap request = prompts.requests.first();
        QCOMPARE(request.value(QStringLiteral("title")).toString(), QStringLiteral("Synchronise Metadata"));
        QCOMPARE(request.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Copy these fields from the active photo to the 2 other selected photos:"));
        // Items and ticks share one order, and the answer's checked list is read by that position.
        // By default the text fields and keywords are ticked while rating, flag and label are not;
        // the answer above replaces those ticks as a whole.
        QCOMPARE(request.value(QStringLiteral("items")).toStringList(),
                 (QStringList{QStringLiteral("Title"), QStringLiteral("Caption"), QStringLiteral("Copyright"),
                              QStringLiteral("Creator"), QStringLiteral("Rating"), QStringLiteral("Flag"),
                              QStringLiteral("Colour Label"), QStringLiteral("Keywords")}));
        QCOMPARE(request.value(QStringLiteral("checked")).toList(),
                 (QVariantList{true, true, true, true, false, false, false, true}));

        const QStringList expected{QStringLiteral("Sun"), QStringLiteral("Trips|Sea")};
        // The title is set, the creator is emptied and the label becomes red like the active
        // photo's. Rating was not ticked, so the photos keep their 2 and 3, which is i + 1.
        // Keywords are replaced and not merged: Old disappears from both.
        for (int i : {1, 2}) {
            const pk::catalog::PhotoRecord record = catalog->photo(ws.ids[i]);
            QCOMPARE(record.title, QStringLiteral("Harbour"));
            QCOMPARE(record.creator, QString());
            QCOMPARE(record.label, QStringLiteral("red"));
            QCOMPARE(record.rating, i + 1);
            QCOMPARE(keywordPaths(ws, ws.ids[i]), expected);
        }
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Synchronise Metadata"));
        QCOMPARE(toasts, QStringList{QStringLiteral("Synchronised metadata of 2 photos")});
        QVERIFY(undo->undo());
        QCOMPARE(keywordPaths(ws, ws.ids[2]),
                 (QStringList{QStringLiteral("Old"), QStringLiteral("Sun"), QStringLiteral("Trips")}));
    }

    void syncMetadataDeclinedChangesNothing()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // The log holds no answer for this prompt, which has to count as a refusal. The prompt is
        // still asked once, so the unchanged undo count comes from the refusal and not from an
        // early return.
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        const int steps = ws.catalog()->undoStack()->count();
        core.syncMetadata();
        QCOMPARE(prompts.ids.size(), 1);
        QVERIFY(toasts.isEmpty());
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
    }

    void aReadOnlyCatalogToastsItsError_data()
    {
        QTest::addColumn<int>("command"); // 0 capture time, 1 text, 2 sync, 3 keywords, 4 remove keyword
        QTest::newRow("capture time") << 0;
        QTest::newRow("text field") << 1;
        QTest::newRow("synchronise metadata") << 2;
        QTest::newRow("add keywords") << 3;
    }
    void aReadOnlyCatalogToastsItsError()
    {
        QFETCH(int, command);
        LibraryWorkspace ws(pk::test::fivePhotos());
        // The catalog is reopened before setContext, so the core is given the one that refuses
        // writes. Both prompts are then answered with acceptance, so that the commands get as far
        // as the write; a declined prompt would end without an error to report.
        ws.reopenReadOnlyFile();
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("captureTime"),
                               {{QStringLiteral("accepted"), true},
                                {QStringLiteral("mode"), 1},
                                {QStringLiteral("hours"), 1.0}});
        prompts.answers.insert(QStringLiteral("syncMetadata"),
                               {{QStringLiteral("accepted"), true},
                                {QStringLiteral("checked"), QVariantList{true, true, true, true, true, true, true, true}}});
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        switch (command) {
        case 0: core.editCaptureTime(); break;
        case 1: core.setMetadataText(QStringLiteral("title"), QStringLiteral("x")); break;
        case 2: core.syncMetadata(); break;
        default: core.addKeywords({QStringLiteral("New")}); break;
        }
        const QString error = ws.catalog()->lastError();
        QVERIFY(!error.isEmpty());
        // The list must hold the catalog's error and nothing else, so a success toast after the
        // failed write fails the test.
        QCOMPARE(toasts, QStringList{error});
        // The shift of one hour would have given 11:01, and the synchronisation would have copied
        // the active photo's rating of 1 over the 2.
        QCOMPARE(ws.catalog()->photo(ws.ids[1]).captureTime, at(10, 1));
        QCOMPARE(ws.catalog()->photo(ws.ids[1]).rating, 2);
    }
};

PK_TEST_CLASS(TestLibraryKeywordCommands)

#include "tst_librarycommands_keywords.moc"
