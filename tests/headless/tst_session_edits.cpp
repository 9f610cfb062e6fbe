// Edits, batches and undo over a real catalog: one undo step a call, all or
// nothing, the refusals inside a batch, the queue of file work run after the
// commit, and the undo and redo tools with their "steps" checks.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QTest>

using namespace pk::headless;
using pk::test::jsonObject;

namespace {

// Gives the result's data as compact JSON text, so a test can compare a whole answer in one check.
// The expected strings list their keys alphabetically, whatever order the keys were inserted in.
QString compactData(const Session::Result &result)
{
    return pk::test::compact(result.data);
}

} // namespace

// Each test builds its own setup, so none depends on the edits or undo steps of another. Qt Test
// runs the private slots in turn and calls a test that has a matching _data slot once for each
// row.
class SessionEditsTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the setups of all tests: created in initTestCase, released in cleanupTestCase.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Counts the setups made, so each gets a name of its own: edits1, edits2 and so on. A
    // data-driven test uses up one number per row.
    int made = 0;

    std::unique_ptr<pk::test::SessionSetup> newSetup()
    {
        auto setup = std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("edits%1").arg(++made), 4);
        return setup;
    }

    // Reads the rating from the catalog at the moment of the call, so it also shows uncommitted or
    // rolled back changes. The index is a position in setup.photos, not a photo id.
    static int rating(const pk::test::SessionSetup &setup, int index)
    {
        return setup.catalog()->photo(setup.photos.at(index)).rating;
    }

    // A step that rates one photo; true when the catalog took it.
    static std::function<Session::Result()> rate(pk::test::SessionSetup &setup, int index, int value)
    {
        // Nothing is rated until the returned function is called, which is why some tests write
        // rate(...)(). It holds the setup by reference and must not outlive it; index and value
        // are copied.
        return [&setup, index, value] {
            if (!setup.catalog()->setRating({setup.photos.at(index)}, value))
                return Session::Result::failure(setup.catalog()->lastError());
            // The value comes back in the data so that a caller can tell which step's result it
            // received.
            Session::Result result;
            result.data.insert(QStringLiteral("rated"), value);
            return result;
        };
    }

private Q_SLOTS:
    // Qt Test runs this once before the tests and skips them if the check fails, so they can
    // dereference environment without testing it.
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    // Setups are local to their test functions, so they are gone before the environment they were
    // built on.
    void cleanupTestCase() { environment.reset(); }

    void anEditIsOneUndoStep()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int before = setup->catalog()->undoStack()->count();
        // The two ratings are made directly inside one runEdit, not through an edit each, so the
        // undo stack must grow by one and not by two.
        const Session::Result result = setup->session.runEdit(QStringLiteral("Rate Twice"), [&] {
            const Session::Result first = rate(*setup, 0, 2)();
            return first.ok() ? rate(*setup, 1, 3)() : first;
        });
        QVERIFY2(result.ok(), qPrintable(result.error));
        // An edit returns what its function returned. Here that is the second step's result, so
        // the data holds 3 and the 2 of the first step is not merged in.
        QCOMPARE(compactData(result), QStringLiteral("{\"rated\":3}"));
        QCOMPARE(setup->catalog()->undoStack()->count(), before + 1);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Rate Twice"));
        QVERIFY(!setup->catalog()->isBatchOpen());
    }

    void aFailingEditLeavesNothingAndNoUndoStep()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Gives undo something to revert later. If the broken edit left a step behind, undo would
        // report Broken instead of First.
        QVERIFY(setup->session.runEdit(QStringLiteral("First"), rate(*setup, 0, 5)).ok());
        const int steps = setup->catalog()->undoStack()->count();
        const int kept = rating(*setup, 1);
        // The rating is really written before the failure is returned, so the unchanged value
        // checked below proves a rollback and not merely a skipped write.
        const Session::Result result = setup->session.runEdit(QStringLiteral("Broken"), [&] {
            rate(*setup, 1, 4)();
            return Session::Result::failure(QStringLiteral("The second half failed."));
        });
        QCOMPARE(result.error, QStringLiteral("The second half failed."));
        QVERIFY(result.data.isEmpty());
        QCOMPARE(rating(*setup, 1), kept);
        QCOMPARE(setup->catalog()->undoStack()->count(), steps);
        QVERIFY(!setup->catalog()->isBatchOpen());
        // undo now reverts the edit before it.
        const ToolResult undone = setup->call(QStringLiteral("undo"));
        QCOMPARE(QJsonDocument::fromJson(resultText(undone).toUtf8()).object().value(QStringLiteral("undone")).toArray(),
                 QJsonArray{QStringLiteral("First")});
        // The fixture's starting rating is the photo id modulo 6, so id 1 starts at 1 and id 8
        // would start at 2.
        QCOMPARE(rating(*setup, 0), setup->photos.at(0) % 6);
    }

    void aBatchOfThreeWritesIsOneUndoStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("undoText");
        // A batch without a name still needs a text for the undo step, and gets Batch.
        QTest::newRow("unnamed") << "" << "Batch";
        QTest::newRow("named") << "Rate the trip" << "Rate the trip";
    }

    void aBatchOfThreeWritesIsOneUndoStep()
    {
        QFETCH(QString, name);
        QFETCH(QString, undoText);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int steps = setup->catalog()->undoStack()->count();
        const QList<int> before{rating(*setup, 0), rating(*setup, 1), rating(*setup, 2)};
        // The batch function reports by string: an empty one commits, any other text becomes the
        // batch's error and rolls the work back.
        const Session::Result result = setup->session.runBatch(name, [&] {
            for (int i = 0; i < 3; ++i) {
                // Each step is an edit of its own, as every editing tool's is.
                const Session::Result step = setup->session.runEdit(QStringLiteral("Step %1").arg(i), rate(*setup, i, 5));
                if (!step.ok())
                    return step.error;
            }
            return QString();
        });
        QVERIFY2(result.ok(), qPrintable(result.error));
        // The steps' own "rated" values are not passed on by the batch. With no queued work
        // either, the data stays empty.
        QCOMPARE(compactData(result), QStringLiteral("{}"));
        QCOMPARE(setup->catalog()->undoStack()->count(), steps + 1);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), undoText);
        QCOMPARE(rating(*setup, 2), 5);

        const ToolResult undone = setup->call(QStringLiteral("undo"));
        QCOMPARE(QJsonDocument::fromJson(resultText(undone).toUtf8()).object().value(QStringLiteral("undone")).toArray(),
                 QJsonArray{undoText});
        // A single undo has to restore all three ratings, although each was set by an edit of its
        // own.
        QCOMPARE((QList<int>{rating(*setup, 0), rating(*setup, 1), rating(*setup, 2)}), before);
    }

    void aFailingStepStoresNothingAndDropsTheQueuedWork()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int steps = setup->catalog()->undoStack()->count();
        const int kept = rating(*setup, 0);
        bool ran = false;
        const Session::Result result = setup->session.runBatch(QString(), [&] {
            if (!setup->session.runEdit(QStringLiteral("One"), rate(*setup, 0, 5)).ok())
                return QStringLiteral("unexpected");
            // The work is queued before the step fails, so the batch has something to drop.
            setup->session.queueAfterCommit([&ran] {
                ran = true;
                return Session::Result();
            });
            return QStringLiteral("Step 2 (keywords) failed, so nothing was changed: no.");
        });
        QCOMPARE(result.error, QStringLiteral("Step 2 (keywords) failed, so nothing was changed: no."));
        QVERIFY(!ran);
        // Checked as well as the flag: work that was merely left in the queue would not have set
        // ran, but would still be waiting for a later commit.
        QCOMPARE(SessionTestAccess::queued(setup->session), 0);
        QCOMPARE(rating(*setup, 0), kept);
        QCOMPARE(setup->catalog()->undoStack()->count(), steps);
        QVERIFY(!setup->catalog()->isBatchOpen());
    }

    void queuedWorkRunsAfterTheCommit()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QStringList seen;
        const Session::Result result = setup->session.runBatch(QStringLiteral("Rate and write"), [&] {
            setup->session.runEdit(QStringLiteral("One"), rate(*setup, 0, 4));
            // The queued functions may capture locals by reference because they run before
            // runBatch returns.
            setup->session.queueAfterCommit([&] {
                // The batch is stored and closed when the queued work runs.
                seen << QStringLiteral("first: open %1, rating %2")
                            .arg(setup->catalog()->isBatchOpen())
                            .arg(rating(*setup, 0));
                Session::Result done;
                done.data.insert(QStringLiteral("written"), 1);
                return done;
            });
            // The second of three fails on purpose, to show that the third still runs.
            setup->session.queueAfterCommit([&] {
                seen << QStringLiteral("second");
                Session::Result failed = Session::Result::failure(QStringLiteral("The disk is full."));
                failed.data.insert(QStringLiteral("written"), 0);
                return failed;
            });
            setup->session.queueAfterCommit([&] {
                seen << QStringLiteral("third");
                return Session::Result();
            });
            return QString();
        });
        // The edits are already committed when the queued work runs, so a failure there can't undo
        // them and the batch still counts as successful.
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(seen, (QStringList{QStringLiteral("first: open 0, rating 4"), QStringLiteral("second"),
                                    QStringLiteral("third")}));
        // There is one entry per queued function, in queue order. A failure's text is added as
        // "error" beside its own data, and a result without data becomes an empty object.
        QCOMPARE(compactData(result),
                 QStringLiteral("{\"after_commit\":[{\"written\":1},{\"error\":\"The disk is full.\",\"written\":0},{}],"
                                "\"note\":\"The edits were stored, but writing files had problems.\"}"));
        QCOMPARE(SessionTestAccess::queued(setup->session), 0);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Rate and write"));
    }

    void insideABatchTheCatalogAndUndoToolsRefuse()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int steps = setup->catalog()->undoStack()->count();
        // Kept to show afterwards that the refused calls did not replace the open workspace.
        pk::services::Workspace *workspace = setup->session.workspace();
        QStringList messages;
        const Session::Result result = setup->session.runBatch(QString(), [&] {
            setup->session.runEdit(QStringLiteral("One"), rate(*setup, 0, 5));
            // A refusal does not end the batch function, so the calls can be made one after
            // another and their messages compared in order. Even the path of the catalog already
            // open is refused.
            messages << setup->session.openCatalog(setup->catalogPath).error
                     << setup->session.openCatalog(QString()).error
                     << setup->session.newCatalog(setup->folder + QStringLiteral("/Inner")).error
                     << resultText(setup->call(QStringLiteral("undo")))
                     << resultText(setup->call(QStringLiteral("redo"), QStringLiteral("{\"steps\": 2}")))
                     << setup->session.runBatch(QStringLiteral("Inner"), [] { return QString(); }).error;
            // Returning the last refusal makes the outer batch fail too, so the rating set above
            // must be rolled back.
            return messages.last();
        });
        QCOMPARE(messages, (QStringList{QStringLiteral("A catalog can't be opened inside a batch."),
                                        QStringLiteral("A catalog can't be opened inside a batch."),
                                        QStringLiteral("A catalog can't be created inside a batch."),
                                        QStringLiteral("undo can't be part of a batch."),
                                        QStringLiteral("redo can't be part of a batch."),
                                        QStringLiteral("A batch can't contain another batch.")}));
        QCOMPARE(result.error, QStringLiteral("A batch can't contain another batch."));
        QCOMPARE(setup->session.workspace(), workspace);
        QVERIFY(!QFileInfo::exists(setup->folder + QStringLiteral("/Inner.pkcat")));
        QCOMPARE(setup->catalog()->undoStack()->count(), steps);
        QCOMPARE(rating(*setup, 0), setup->photos.at(0) % 6);
        // Outside the batch again, everything works.
        QVERIFY(setup->session.runBatch(QString(), [] { return QString(); }).ok());
    }

    void closingTheCatalogDiscardsAnOpenBatch()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Copied because the setup is destroyed before the catalog is opened again.
        const QString path = setup->catalogPath;
        // A catalog batch left open (as a step interrupted by the end of
        // the program would leave it) is rolled back when the session ends.
        QVERIFY(setup->catalog()->beginBatch(QStringLiteral("Left open")));
        QVERIFY(setup->catalog()->setRating({setup->photos.at(0)}, 5));
        // Worked out from the id, since the catalog already shows the uncommitted 5 at this point.
        const int kept = setup->photos.at(0) % 6;
        // With a batch already open, the edit joins it instead of committing by itself, so its
        // success does not store the rating.
        const Session::Result inside = setup->session.runEdit(QStringLiteral("Joins"), rate(*setup, 1, 5));
        QVERIFY(inside.ok());
        // Ends the session, and with it the open batch. This has to come before reopening, so that
        // the check reads what was stored.
        setup.reset();
        std::unique_ptr<pk::catalog::Catalog> reopened = pk::catalog::Catalog::open(path);
        QVERIFY(reopened);
        QCOMPARE(reopened->photo(1).rating, kept);
        // The joined edit is lost with the batch: photo 2 is back at 2 % 6 = 2, not 5.
        QCOMPARE(reopened->photo(2).rating, 2);
    }

    void undoAndRedo()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // A fresh catalog: nothing to undo or redo.
        QCOMPARE(compactData(setup->session.undo({})),
                 QStringLiteral("{\"next_redo\":null,\"next_undo\":null,\"note\":\"There was nothing to undo.\","
                                "\"undone\":[]}"));
        // The tool answers with text, so it is parsed and written again in compact form before the
        // comparison.
        QCOMPARE(pk::test::compact(jsonObject(resultText(setup->call(QStringLiteral("redo"))))),
                 QStringLiteral("{\"next_redo\":null,\"next_undo\":null,\"note\":\"There was nothing to redo.\","
                                "\"redone\":[]}"));

        QVERIFY(setup->session.runEdit(QStringLiteral("A"), rate(*setup, 0, 3)).ok());
        QVERIFY(setup->session.runEdit(QStringLiteral("B"), rate(*setup, 0, 4)).ok());
        // Undoing B leaves it as the next redo and makes A the next undo.
        QCOMPARE(compactData(setup->session.undo(jsonObject(QStringLiteral("{\"steps\": 1}")))),
                 QStringLiteral("{\"next_redo\":\"B\",\"next_undo\":\"A\",\"undone\":[\"B\"]}"));
        // More steps than there are: the ones done, and no note.
        QCOMPARE(compactData(setup->session.undo(jsonObject(QStringLiteral("{\"steps\": 3}")))),
                 QStringLiteral("{\"next_redo\":\"A\",\"next_undo\":null,\"undone\":[\"A\"]}"));
        // 500 is the highest value accepted, and going past the end is no error. Redo applies the
        // oldest undone edit first, so A is listed before B.
        QCOMPARE(compactData(setup->session.redo(jsonObject(QStringLiteral("{\"steps\": 500}")))),
                 QStringLiteral("{\"next_redo\":null,\"next_undo\":\"B\",\"redone\":[\"A\",\"B\"]}"));
        // Both edits rate the same photo, so 4 shows that B was applied after A.
        QCOMPARE(rating(*setup, 0), 4);
    }

    void badSteps_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::newRow("0") << "{\"steps\": 0}";
        // One past the upper limit; 500 itself is accepted in undoAndRedo.
        QTest::newRow("501") << "{\"steps\": 501}";
        QTest::newRow("2.5") << "{\"steps\": 2.5}";
        // Numbers in text are not converted, and neither is true further down.
        QTest::newRow("text 2") << "{\"steps\": \"2\"}";
        // An explicit null is refused, unlike a missing key, which undo and redo accept.
        QTest::newRow("null") << "{\"steps\": null}";
        QTest::newRow("true") << "{\"steps\": true}";
        QTest::newRow("-1") << "{\"steps\": -1}";
        // Too large for any integer type, where converting to int before checking the range would
        // be undefined behaviour.
        QTest::newRow("1e300") << "{\"steps\": 1e300}";
    }

    void badSteps()
    {
        QFETCH(QString, arguments);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Gives undo a step it could wrongly take. Redo has nothing to do here, yet must report
        // the bad value and not that there was nothing to redo.
        QVERIFY(setup->session.runEdit(QStringLiteral("A"), rate(*setup, 0, 3)).ok());
        for (const QString &tool : {QStringLiteral("undo"), QStringLiteral("redo")}) {
            const ToolResult result = setup->call(tool, arguments);
            QVERIFY(isToolError(result));
            QCOMPARE(resultText(result), QStringLiteral("\"steps\" must be from 1 to 500."));
        }
        // Neither refused call moved the undo stack.
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("A"));
        // A misspelled key is an error and is not ignored; otherwise undo would run as if no
        // "steps" had been given.
        QCOMPARE(setup->session.undo(jsonObject(QStringLiteral("{\"step\": 1}"))).error,
                 QStringLiteral("Unknown key \"step\" in undo. Accepted: steps."));
    }
};

PK_TEST_CLASS(SessionEditsTest)

#include "tst_session_edits.moc"
