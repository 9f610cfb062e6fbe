// The history tool over a real catalog and the real develop controller:
// listing steps with the current one, going back to a step, and creating,
// applying and deleting snapshots, each action its own undo step.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "headless/mcp/toolresult.h"
#include "services/developcontroller.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace pk::headless;
using pk::develop::DevelopSettings;
using pk::test::checkedDataOf;
using pk::test::jsonObject;

// Calls the history tool as a client would and compares its answers with what the catalog's undo
// stack and the develop controller hold afterwards. A test makes its own session from the shared
// environment, lays down steps by changing the exposure through set_develop_settings, then lists,
// restores or snapshots them. Exposure serves as the marker: the value read back tells which step
// or snapshot was applied. A refused call must leave the undo count where it was, and a call that
// changes something must name its undo step. The environment has to exist before the first session
// is made.
class SessionHistoryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Raised before it is used, so the sessions are named history1, history2 and so on. Qt Test
    // runs a data-driven test once per row, so the 13 rows of refusals take 13 names.
    int made = 0;

    // Callers check ok() on the result before anything else, because the helpers below read
    // photos[0] without testing that there is one.
    std::unique_ptr<pk::test::SessionSetup> newSetup(int photos = 1)
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("history%1").arg(++made), photos);
    }

    // The history tool on the setup's first photo with `extra` arguments
    // (a JSON object's members without braces).
    static ToolResult history(pk::test::SessionSetup &setup, const QString &extra)
    {
        // For photo 7 and no extra this gives {"photo": 7}; with "action": "list" it gives
        // {"photo": 7, "action": "list"}, so the comma is added only when something follows it.
        // The last two values go in through one arg() call, which keeps a percent sign inside
        // extra from being taken for a placeholder.
        return setup.call(QStringLiteral("history"),
                          QStringLiteral("{\"photo\": %1%2%3}")
                              .arg(setup.photos[0])
                              .arg(extra.isEmpty() ? QString() : QStringLiteral(", "), extra));
    }

    // Goes through the tool and not straight to the controller, so that a changed value leaves a
    // history step as a client's edit would. On failure QVERIFY2 returns from this helper, not
    // from the test that called it.
    static void setExposure(pk::test::SessionSetup &setup, double exposure)
    {
        const ToolResult result = setup.call(
            QStringLiteral("set_develop_settings"),
            QStringLiteral("{\"photos\": %1, \"settings\": {\"exposure\": %2}}").arg(setup.photos[0]).arg(exposure));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
    }

    // Reads the settings from the controller, so a test can hold the tool's own "settings" answer
    // against a second source.
    static DevelopSettings stored(const pk::test::SessionSetup &setup)
    {
        return setup.session.workspace()->developController()->settings(setup.photos[0]);
    }

    // Keeps the order of the answer, which is oldest first: first() is the oldest step and last()
    // the newest. An answer without "steps" gives an empty list.
    static QList<qint64> stepIds(const QJsonObject &list)
    {
        QList<qint64> ids;
        for (const QJsonValue &step : list.value(QLatin1String("steps")).toArray())
            ids.append(step.toObject().value(QLatin1String("step")).toInteger());
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    // The messages carry {photo} where the photo's id belongs, since the id is known only once
    // refusals() has made its session.
    void refusals_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("message");

        QTest::newRow("an action with a capital letter")
            << QStringLiteral("\"action\": \"List\"")
            << QStringLiteral("\"action\": \"List\" is not one of list, go_to, snapshots, create_snapshot, "
                              "apply_snapshot, delete_snapshot.");
        // A value that is not text is reported as an empty action, so the message quotes "" and
        // not 3.
        QTest::newRow("an action that is no text")
            << QStringLiteral("\"action\": 3")
            << QStringLiteral("\"action\": \"\" is not one of list, go_to, snapshots, create_snapshot, "
                              "apply_snapshot, delete_snapshot.");
        // Digits in quotes are not converted: "12" is answered just as a missing step is.
        QTest::newRow("go_to with a step as text")
            << QStringLiteral("\"action\": \"go_to\", \"step\": \"12\"")
            << QStringLiteral("\"step\" is required: a step id from the history list.");
        QTest::newRow("go_to without a step") << QStringLiteral("\"action\": \"go_to\"")
                                              << QStringLiteral("\"step\" is required: a step id from the history list.");
        QTest::newRow("go_to an unknown step") << QStringLiteral("\"action\": \"go_to\", \"step\": 4711")
                                               << QStringLiteral("Photo {photo} has no history step 4711.");
        // 1e300 is far beyond a 64-bit id. The message must write it out in full, 301 digits
        // without an exponent, which is what format 'f' with no decimals produces here.
        QTest::newRow("go_to a step id of 1e300")
            << QStringLiteral("\"action\": \"go_to\", \"step\": 1e300")
            << QStringLiteral("Photo {photo} has no history step %1.").arg(QString::number(1e300, 'f', 0));
        QTest::newRow("create_snapshot with a blank name")
            << QStringLiteral("\"action\": \"create_snapshot\", \"name\": \"  \"")
            << QStringLiteral("\"name\" is required: the snapshot's name.");
        QTest::newRow("create_snapshot with a name that is no text")
            << QStringLiteral("\"action\": \"create_snapshot\", \"name\": 5")
            << QStringLiteral("\"name\" is required: the snapshot's name.");
        // One message serves an unknown name, an unknown id, a value of the wrong type and a
        // number out of range.
        const QString noSnapshot = QStringLiteral("\"snapshot\" must be the id or name of one of the photo's "
                                                  "snapshots (action \"snapshots\" lists them).");
        QTest::newRow("apply_snapshot by an unknown name")
            << QStringLiteral("\"action\": \"apply_snapshot\", \"snapshot\": \"Nope\"") << noSnapshot;
        QTest::newRow("apply_snapshot by an unknown id")
            << QStringLiteral("\"action\": \"apply_snapshot\", \"snapshot\": 4711") << noSnapshot;
        // A boolean must not pass for the id 1.
        QTest::newRow("apply_snapshot by true") << QStringLiteral("\"action\": \"apply_snapshot\", \"snapshot\": true")
                                                << noSnapshot;
        QTest::newRow("delete_snapshot by 1e300")
            << QStringLiteral("\"action\": \"delete_snapshot\", \"snapshot\": 1e300") << noSnapshot;
        // No action is given, which on its own would be a plain listing; the misspelt key still
        // has to stop the call.
        QTest::newRow("an unknown key") << QStringLiteral("\"steps\": 1")
                                        << QStringLiteral("Unknown key \"steps\" in history. Accepted: photo, action, "
                                                          "step, snapshot, name.");
    }

    void refusals()
    {
        QFETCH(QString, extra);
        QFETCH(QString, message);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // A snapshot exists, so that the refusals are about the match.
        QVERIFY(!isToolError(history(*setup, QStringLiteral("\"action\": \"create_snapshot\", \"name\": \"Base\""))));
        // Counted after the Base snapshot is made, so that its own undo step stays out of the
        // comparison.
        const int before = setup->catalog()->undoStack()->count();
        const ToolResult result = history(*setup, extra);
        QVERIFY(isToolError(result));
        // replace() changes the string it is called on, so it works on a copy of the fetched
        // message.
        QCOMPARE(resultText(result), QString(message).replace(QStringLiteral("{photo}"),
                                                              QString::number(setup->photos[0])));
        QCOMPARE(setup->catalog()->undoStack()->count(), before);
    }

    // Calls the tool directly because history() puts the setup's own photo in the arguments.
    void badPhoto()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const ToolResult result = setup->call(QStringLiteral("history"), QStringLiteral("{\"photo\": 999999}"));
        QCOMPARE(resultText(result), QStringLiteral("There is no photo with id 999999 in the catalog."));
    }

    void listWithoutHistory()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QJsonObject data = checkedDataOf(history(*setup, QString()));
        QCOMPARE(data.value(QLatin1String("photo")).toInteger(), setup->photos[0]);
        QCOMPARE(data.value(QLatin1String("steps")).toArray(), QJsonArray());
        // With no steps there is nothing to point at, so the key is left out altogether and not
        // sent as 0 or null.
        QVERIFY(!data.contains(QLatin1String("current_step")));
        QCOMPARE(data.value(QLatin1String("note")).toString(),
                 QStringLiteral("Oldest first. go_to makes a step's settings current again (as a new undo step)."));
    }

    // Sets the exposure to 0.5, 1.0 and 0.5 again. The stored settings then match the first and
    // the third step, and the answer has to settle on one of them.
    void currentStepIsTheNewestOfEqualSteps()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        setExposure(*setup, 0.5);
        const QJsonObject one = checkedDataOf(history(*setup, QStringLiteral("\"action\": \"list\"")));
        const QList<qint64> first = stepIds(one);
        QCOMPARE(first.size(), 1);
        QCOMPARE(one.value(QLatin1String("current_step")).toInteger(), first.last());
        const QJsonObject entry = one.value(QLatin1String("steps")).toArray().first().toObject();
        QVERIFY(!entry.value(QLatin1String("name")).toString().isEmpty());
        QVERIFY(QDateTime::fromString(entry.value(QLatin1String("time")).toString(), Qt::ISODate).isValid());

        setExposure(*setup, 1.0);
        setExposure(*setup, 0.5);
        const QJsonObject three = checkedDataOf(history(*setup, QString()));
        const QList<qint64> ids = stepIds(three);
        // The third edit equals the first but not the one before it, so it is a step of its own
        // and is not merged away.
        QCOMPARE(ids.size(), 3);
        // Steps 1 and 3 hold equal settings; the newer is current.
        QCOMPARE(three.value(QLatin1String("current_step")).toInteger(), ids.at(2));
    }

    // Steps 0.5 and 1.5 exist; going to the first adds a third step holding 0.5. Nothing is cut
    // from the list, so the way back to 1.5 stays open through undo.
    void goToAStep()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        setExposure(*setup, 0.5);
        setExposure(*setup, 1.5);
        const QJsonObject list = checkedDataOf(history(*setup, QString()));
        const QList<qint64> ids = stepIds(list);
        const QJsonObject firstStep = list.value(QLatin1String("steps")).toArray().first().toObject();
        const QString firstName = firstStep.value(QLatin1String("name")).toString();
        const int before = setup->catalog()->undoStack()->count();

        // A fraction is dropped: step + 0.9 is the step.
        const QJsonObject data = checkedDataOf(history(
            *setup, QStringLiteral("\"action\": \"go_to\", \"step\": %1").arg(double(ids.first()) + 0.9)));
        QCOMPARE(data.value(QLatin1String("restored")).toString(), firstName);
        QCOMPARE(data.value(QLatin1String("settings")).toObject(), stored(*setup).toJson());
        QCOMPARE(stored(*setup).exposure, 0.5);
        // Restoring counts as exactly one undo step, named after the step that was restored.
        QCOMPARE(setup->catalog()->undoStack()->count(), before + 1);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("History: %1").arg(firstName));
        // Going back is a new step at the end, and it is current.
        const QJsonObject after = checkedDataOf(history(*setup, QString()));
        QCOMPARE(stepIds(after).size(), 3);
        QCOMPARE(after.value(QLatin1String("current_step")).toInteger(), stepIds(after).last());

        // Going to a step equal to the stored settings succeeds unchanged.
        const QJsonObject same = checkedDataOf(history(
            *setup, QStringLiteral("\"action\": \"go_to\", \"step\": %1").arg(stepIds(after).last())));
        QCOMPARE(same.value(QLatin1String("settings")).toObject(), stored(*setup).toJson());
        // Still three steps: a go_to that changes nothing adds none.
        QCOMPARE(stepIds(checkedDataOf(history(*setup, QString()))).size(), 3);

        // Because the second go_to recorded nothing, the first one is still on top of the undo
        // stack, and a single undo leads back to 1.5.
        QVERIFY(setup->catalog()->undoStack()->undo());
        QCOMPARE(stored(*setup).exposure, 1.5);
    }

    // Builds three snapshots: Look at 0.5 (older), Look at 2.0 (newer) and Alpha at 2.0 (other).
    // The two that share a name differ in exposure, so the value stored after applying shows which
    // was picked.
    void snapshots()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        setExposure(*setup, 0.5);
        const QJsonObject first =
            checkedDataOf(history(*setup, QStringLiteral("\"action\": \"create_snapshot\", \"name\": \" Look \"")));
        // The name was sent as " Look "; the blanks around it are dropped before it is stored.
        QCOMPARE(first.value(QLatin1String("name")).toString(), QStringLiteral("Look"));
        const qint64 older = first.value(QLatin1String("snapshot")).toInteger();
        QVERIFY(older > 0);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Create Snapshot"));

        // A second snapshot may share the name.
        setExposure(*setup, 2.0);
        const qint64 newer = checkedDataOf(history(*setup, QStringLiteral("\"action\": \"create_snapshot\", \"name\": \"Look\"")))
                                 .value(QLatin1String("snapshot"))
                                 .toInteger();
        QVERIFY(newer > older);
        const qint64 other = checkedDataOf(history(*setup, QStringLiteral("\"action\": \"create_snapshot\", \"name\": \"Alpha\"")))
                                 .value(QLatin1String("snapshot"))
                                 .toInteger();

        const QJsonObject listed = checkedDataOf(history(*setup, QStringLiteral("\"action\": \"snapshots\"")));
        const QJsonArray list = listed.value(QLatin1String("snapshots")).toArray();
        QCOMPARE(list.size(), 3);
        // The list is ordered by name, so Alpha comes first although it was made last; the two of
        // equal name follow with the older one ahead.
        QCOMPARE(list.at(0).toObject().value(QLatin1String("snapshot")).toInteger(), other);
        QCOMPARE(list.at(1).toObject().value(QLatin1String("snapshot")).toInteger(), older);
        QCOMPARE(list.at(2).toObject().value(QLatin1String("name")).toString(), QStringLiteral("Look"));
        QVERIFY(!list.at(2).toObject().value(QLatin1String("time")).toString().isEmpty());

        // By the shared name, in other letter case and with blanks: the newer.
        setExposure(*setup, -1.0);
        // The exposure was just moved to -1.0, which no snapshot holds, so finding 2.0 afterwards
        // can only come from the newer Look.
        const QJsonObject applied =
            checkedDataOf(history(*setup, QStringLiteral("\"action\": \"apply_snapshot\", \"snapshot\": \"  lOOK \"")));
        QCOMPARE(applied.value(QLatin1String("applied")).toString(), QStringLiteral("Look"));
        QCOMPARE(stored(*setup).exposure, 2.0);
        QCOMPARE(applied.value(QLatin1String("settings")).toObject(), stored(*setup).toJson());
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Snapshot: Look"));

        // By id (its whole part), the older one; applying it again, equal to
        // the stored settings, succeeds too.
        for (int round = 0; round < 2; ++round) {
            // The first round takes the exposure from 2.0 to 0.5. The second finds 0.5 already
            // stored and must still answer with the snapshot's name instead of an error.
            const QJsonObject byId = checkedDataOf(history(
                *setup, QStringLiteral("\"action\": \"apply_snapshot\", \"snapshot\": %1").arg(double(older) + 0.5)));
            QCOMPARE(byId.value(QLatin1String("applied")).toString(), QStringLiteral("Look"));
            QCOMPARE(stored(*setup).exposure, 0.5);
        }

        const int before = setup->catalog()->undoStack()->count();
        const QJsonObject deleted =
            checkedDataOf(history(*setup, QStringLiteral("\"action\": \"delete_snapshot\", \"snapshot\": %1").arg(newer)));
        QCOMPARE(deleted.value(QLatin1String("deleted")).toString(), QStringLiteral("Look"));
        QCOMPARE(setup->catalog()->undoStack()->count(), before + 1);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Delete Snapshot"));
        // The id is gone, so the call is refused even though another snapshot named Look remains:
        // an id is not matched against names.
        const ToolResult again =
            history(*setup, QStringLiteral("\"action\": \"delete_snapshot\", \"snapshot\": %1").arg(newer));
        QVERIFY(isToolError(again));
        QCOMPARE(resultText(again), QStringLiteral("\"snapshot\" must be the id or name of one of the photo's "
                                                   "snapshots (action \"snapshots\" lists them)."));

        // Undo brings the deleted snapshot back.
        QVERIFY(setup->catalog()->undoStack()->undo());
        // The refused second delete left no undo step, so the undo above reverses the successful
        // delete and the list is back to three.
        QCOMPARE(checkedDataOf(history(*setup, QStringLiteral("\"action\": \"snapshots\"")))
                     .value(QLatin1String("snapshots")).toArray().size(),
                 3);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it.
PK_TEST_CLASS(SessionHistoryTest)
#include "tst_session_history.moc"
