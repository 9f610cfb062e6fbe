// The Library's metadata commands over a real workspace: ratings, flags and
// colour labels of the target photos, their toasts, and the auto-advance
// that a held Shift key asks for.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/undostack.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::ui::LibraryCore;
using pk::ui::ViewMode;

namespace {

// Holds Shift down on a shown window for its lifetime, through the window
// system's key path, so QGuiApplication::keyboardModifiers follows it.
class ShiftHeld
{
public:
    // The widget has to be shown first, as windowHandle gives no window to send keys to until a
    // native one exists, and the wait lets the window system bring it up. The key goes to the
    // QWindow on purpose: a QTest key event sent straight to a QWidget would not update the
    // application's modifier state.
    ShiftHeld()
    {
        m_widget.resize(40, 40);
        m_widget.show();
        if (!QTest::qWaitForWindowExposed(&m_widget))
            qWarning("the key window was not exposed");
        QTest::keyPress(m_widget.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    }
    // Members are destroyed after the destructor body, so the window still exists when the release
    // is sent. A failed QVERIFY returns from the test and still destroys this object, so Shift
    // does not stay down for later tests.
    ~ShiftHeld() { QTest::keyRelease(m_widget.windowHandle(), Qt::Key_Shift, Qt::NoModifier); }

private:
    QWidget m_widget;
};

int ratingOf(LibraryWorkspace &ws, pk::catalog::PhotoId id)
{
    return ws.catalog()->photo(id).rating;
}

} // namespace

class TestLibraryMetadataCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    // Checks the helper that the auto-advance tests depend on. If the key did not reach the
    // application, those tests would see no advance and the command would seem at fault; if it
    // were not released, later tests would advance by surprise.
    void shiftIsSeenByTheApplication()
    {
        QVERIFY(!QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
        {
            ShiftHeld shift;
            QVERIFY(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
        }
        QVERIFY(!QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    }

    // The toast names the stored value and not the requested one: 7 is clamped to 5 and reported
    // as 5, and -1 becomes 0.
    void rateTargetsClampsAndToasts_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("toast");
        QTest::newRow("rating 7 is clamped to 5") << 7 << 5 << QStringLiteral("Set Rating to 5");
        QTest::newRow("rating -1 is stored as 0") << -1 << 0 << QStringLiteral("Set Rating to 0");
        QTest::newRow("rating 3 stays") << 3 << 3 << QStringLiteral("Set Rating to 3");
    }
    void rateTargetsClampsAndToasts()
    {
        QFETCH(int, rating);
        QFETCH(int, stored);
        QFETCH(QString, toast);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[1]);
        core.rateTargets(rating);
        QCOMPARE(ratingOf(ws, ws.ids[1]), stored);
        QCOMPARE(ratingOf(ws, ws.ids[2]), stored);
        QCOMPARE(ratingOf(ws, ws.ids[0]), 1);
        QCOMPARE(toasts, QStringList{toast});
        // Without Shift the selection stays.
        QCOMPARE(ws.selection()->selectedIds(), (PhotoIds{ws.ids[1], ws.ids[2]}));
    }

    void rateTargetsInTheLoupeRatesTheActivePhotoOnly()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[1]);
        // Both photos stay selected, yet in the loupe the targets shrink to the active one, so
        // a.jpg keeps its single star.
        core.setViewMode(ViewMode::Loupe);
        core.rateTargets(4);
        QCOMPARE(ratingOf(ws, ws.ids[1]), 4);
        QCOMPARE(ratingOf(ws, ws.ids[0]), 1);
    }

    // No selection is made, so the three commands find no targets. They must return before they
    // toast or push a step, as a toast here would report a change that did not happen.
    void rateTargetsWithoutTargetsDoesNothing()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        const int steps = ws.catalog()->undoStack()->count();
        core.rateTargets(3);
        core.flagTargets(1);
        core.labelTargets(1);
        QVERIFY(toasts.isEmpty());
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
    }

    void adjustRatingStartsFromTheActivePhoto()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // d.jpg has 4 stars, a.jpg 1.
        ws.selection()->setSelection({ws.ids[0], ws.ids[3]}, ws.ids[3]);
        // The new rating is worked out once, from the active photo, and written to both targets: 4
        // + 1 = 5, where a step per photo would give a.jpg 2. The next +1 is held at 5, and -2
        // then brings both to 3.
        core.adjustRating(+1);
        QCOMPARE(ratingOf(ws, ws.ids[3]), 5);
        QCOMPARE(ratingOf(ws, ws.ids[0]), 5);
        QCOMPARE(toasts, QStringList{QStringLiteral("Set Rating to 5")});
        core.adjustRating(+1);
        QCOMPARE(ratingOf(ws, ws.ids[0]), 5);
        core.adjustRating(-2);
        QCOMPARE(ratingOf(ws, ws.ids[0]), 3);
        QCOMPARE(ratingOf(ws, ws.ids[3]), 3);
    }

    void adjustRatingWithoutAnActivePhotoDoesNothing()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // Both commands derive the new value from the active photo, so without one they have
        // nothing to start from and must leave the ratings at 1 to 5.
        ws.selection()->clear();
        const int steps = ws.catalog()->undoStack()->count();
        core.adjustRating(+1);
        core.togglePick();
        QVERIFY(toasts.isEmpty());
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ratingOf(ws, ws.ids[i]), i + 1);
    }

    void flagTargetsToasts_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("toast");
        QTest::newRow("pick") << 1 << QStringLiteral("Flagged as Pick");
        QTest::newRow("rejected") << -1 << QStringLiteral("Set as Rejected");
        QTest::newRow("unflagged") << 0 << QStringLiteral("Unflagged");
    }
    void flagTargetsToasts()
    {
        QFETCH(int, flag);
        QFETCH(QString, toast);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[2], ws.ids[4]}, ws.ids[2]);
        core.flagTargets(flag);
        for (int i : {0, 2, 4})
            QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[i]).flag), flag);
        // This photo is not selected and was picked from the start, so its flag must survive the
        // rejected and unflagged rows.
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[3]).flag), 1);
        QCOMPARE(toasts, QStringList{toast});
    }

    void togglePickFollowsTheActivePhoto()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // a.jpg is picked, b.jpg is not: the active photo decides for both.
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.togglePick();
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[0]).flag), 0);
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[1]).flag), 0);
        // The active photo is now unflagged, so the second call picks both. The second photo
        // therefore ends picked although it started without a flag.
        core.togglePick();
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[0]).flag), 1);
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[1]).flag), 1);
        QCOMPARE(toasts, (QStringList{QStringLiteral("Unflagged"), QStringLiteral("Flagged as Pick")}));
    }

    void labelTargetsTogglesTheLabelOff()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        QVERIFY(ws.catalog()->setLabel({ws.ids[1]}, QStringLiteral("yellow")));
        // The active photo b.jpg is yellow; a.jpg is red, c.jpg green.
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2]}, ws.ids[1]);
        // Label 2 is yellow, which the active photo already has, so the command removes the label
        // from all three, the red and the green one included. The active photo then has none, and
        // the same call sets yellow on all three.
        core.labelTargets(2);
        for (int i : {0, 1, 2})
            QCOMPARE(ws.catalog()->photo(ws.ids[i]).label, QString());
        QCOMPARE(toasts.last(), QStringLiteral("Removed Colour Label"));
        core.labelTargets(2);
        for (int i : {0, 1, 2})
            QCOMPARE(ws.catalog()->photo(ws.ids[i]).label, QStringLiteral("yellow"));
        QCOMPARE(toasts.last(), QStringLiteral("Set Label to Yellow"));
        QCOMPARE(ws.catalog()->photo(ws.ids[4]).label, QStringLiteral("red"));
    }

    // The numbers run from 1 for red to 5 for purple. A 9 is clamped to 5, while 0 and -3 both
    // remove the label. The last row expects a removal because the active photo already has the
    // requested red.
    void labelTargetsValues_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("toast");
        QTest::newRow("purple") << 5 << QStringLiteral("purple") << QStringLiteral("Set Label to Purple");
        QTest::newRow("9 is clamped to purple") << 9 << QStringLiteral("purple") << QStringLiteral("Set Label to Purple");
        QTest::newRow("0 removes") << 0 << QString() << QStringLiteral("Removed Colour Label");
        QTest::newRow("-3 removes") << -3 << QString() << QStringLiteral("Removed Colour Label");
        QTest::newRow("red on a red reference toggles off") << 1 << QString() << QStringLiteral("Removed Colour Label");
    }
    void labelTargetsValues()
    {
        QFETCH(int, label);
        QFETCH(QString, stored);
        QFETCH(QString, toast);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // a.jpg (red) is active; b.jpg has no label.
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.labelTargets(label);
        QCOMPARE(ws.catalog()->photo(ws.ids[0]).label, stored);
        QCOMPARE(ws.catalog()->photo(ws.ids[1]).label, stored);
        QCOMPARE(toasts, QStringList{toast});
    }

    // These setters take ids instead of using the selection. They clamp as the target commands do,
    // 9 becoming 5, but report nothing, and an empty id list pushes no undo step.
    void settersWriteWithoutToasts()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        const PhotoIds two{ws.ids[0], ws.ids[4]};
        core.setRating(two, 9);
        core.setFlag(two, -1);
        core.setColorLabel(two, 4);
        for (pk::catalog::PhotoId id : two) {
            const pk::catalog::PhotoRecord record = ws.catalog()->photo(id);
            QCOMPARE(record.rating, 5);
            QCOMPARE(flagValue(record.flag), -1);
            QCOMPARE(record.label, QStringLiteral("blue"));
        }
        core.setColorLabel(two, 0);
        QCOMPARE(ws.catalog()->photo(ws.ids[0]).label, QString());
        const int steps = ws.catalog()->undoStack()->count();
        core.setRating({}, 3);
        core.setFlag({}, 1);
        core.setColorLabel({}, 1);
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
        QVERIFY(toasts.isEmpty());
    }

    void aPhotoRemovedMeanwhileIsSkipped()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        const PhotoIds chosen{ws.ids[0], ws.ids[1]};
        QVERIFY(ws.catalog()->removePhotos({ws.ids[1]}));
        // The list still holds the id of the deleted photo. The write has to go through for the
        // remaining one rather than fail as a whole. Looking up the missing id gives a record
        // whose id is 0.
        core.setRating(chosen, 2);
        QCOMPARE(ratingOf(ws, ws.ids[0]), 2);
        QCOMPARE(ws.catalog()->photo(ws.ids[1]).id, 0);
        // The selection lost the removed photo, so the targets did too.
        ws.selection()->setSelection({ws.ids[2]}, ws.ids[2]);
        // The photo is selected first and removed afterwards, so it is the removal that has to
        // empty the selection. The two commands below then find neither a target nor an active
        // photo.
        QVERIFY(ws.catalog()->removePhotos({ws.ids[2]}));
        core.rateTargets(4);
        core.adjustRating(1);
        QVERIFY(toasts.isEmpty());
    }

    void autoAdvanceWithShift_data()
    {
        QTest::addColumn<int>("command"); // 0 rating, 1 flag, 2 label
        QTest::addColumn<QString>("toast");
        QTest::newRow("flag") << 1 << QStringLiteral("Flagged as Pick");
        QTest::newRow("rating") << 0 << QStringLiteral("Set Rating to 3");
        QTest::newRow("label") << 2 << QStringLiteral("Set Label to Green");
    }
    void autoAdvanceWithShift()
    {
        QFETCH(int, command);
        QFETCH(QString, toast);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[1]);
        // Shift has to be down before the command runs, since the advance depends on the keyboard
        // state during the call. With b.jpg alone selected, the change is written to b.jpg and the
        // selection then moves on to c.jpg.
        ShiftHeld shift;
        if (command == 0)
            core.rateTargets(3);
        else if (command == 1)
            core.flagTargets(1);
        else
            core.labelTargets(3);
        QCOMPARE(toasts, QStringList{toast});
        const pk::catalog::PhotoRecord done = ws.catalog()->photo(ws.ids[1]);
        // One comparison serves the three commands: it picks the field that the command wrote and
        // turns a label name back into its number, so green is compared as 3.
        QCOMPARE(command == 0 ? done.rating : command == 1 ? flagValue(done.flag) : pk::ui::colorLabelFromName(done.label),
                 command == 0 ? 3 : command == 1 ? 1 : 3);
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[2]});
        QCOMPARE(core.activePhoto(), ws.ids[2]);
    }

    // Two cases hold the selection still even with Shift down: several selected photos, and the
    // last photo, which has no next one. The flags are still written and both commands toast,
    // which gives two toasts.
    void autoAdvanceKeepsSeveralSelectedAndStopsAtTheEnd()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ShiftHeld shift;
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[1]);
        core.flagTargets(1);
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[1]).flag), 1);
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[2]).flag), 1);
        QCOMPARE(ws.selection()->selectedIds(), (PhotoIds{ws.ids[1], ws.ids[2]}));
        QCOMPARE(core.activePhoto(), ws.ids[1]);

        ws.selection()->select(ws.ids[4]);
        core.flagTargets(-1);
        QCOMPARE(flagValue(ws.catalog()->photo(ws.ids[4]).flag), -1);
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[4]});
        QCOMPARE(toasts.size(), 2);
    }

    void autoAdvanceWithoutShiftOnlyToasts()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[0]);
        // Without Shift the call comes down to its toast: a.jpg stays selected although another
        // photo follows it.
        core.autoAdvance(QStringLiteral("Hello"));
        QCOMPARE(toasts, QStringList{QStringLiteral("Hello")});
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[0]});
    }

    void aReadOnlyCatalogToastsItsError_data()
    {
        QTest::addColumn<int>("command"); // 0 rating, 1 flag, 2 label, 3 adjust, 4 toggle pick
        QTest::newRow("rating") << 0;
        QTest::newRow("flag") << 1;
        QTest::newRow("label") << 2;
        QTest::newRow("adjust rating") << 3;
        QTest::newRow("toggle pick") << 4;
    }
    void aReadOnlyCatalogToastsItsError()
    {
        QFETCH(int, command);
        LibraryWorkspace ws(pk::test::fivePhotos());
        ws.reopenReadOnlyFile();
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[1]);
        // Shift is held so that an advance after the failed write would show. The selection has to
        // stay on the photo that could not be changed.
        ShiftHeld shift;
        switch (command) {
        case 0: core.rateTargets(4); break;
        case 1: core.flagTargets(-1); break;
        case 2: core.labelTargets(3); break;
        case 3: core.adjustRating(1); break;
        default: core.togglePick(); break;
        }
        const QString error = ws.catalog()->lastError();
        QVERIFY(!error.isEmpty());
        QCOMPARE(toasts, QStringList{error});
        // The photo starts with rating 2, no flag and no label, so a successful write by one of
        // the five commands would show: as rating 4, rejected, green, rating 3 or picked.
        const pk::catalog::PhotoRecord record = ws.catalog()->photo(ws.ids[1]);
        QCOMPARE(record.rating, 2);
        QCOMPARE(flagValue(record.flag), 0);
        QCOMPARE(record.label, QString());
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[1]});
    }
};

PK_TEST_CLASS(TestLibraryMetadataCommands)

#include "tst_librarycommands_metadata.moc"
