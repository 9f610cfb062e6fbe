// Copy and paste of settings groups, the previous photo's settings and
// synchronising groups across photos.
#include "tst_developcontroller_fixture.h"

#include "develop/settings/settingsgroups.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

using pk::develop::DevelopSettings;
using pk::develop::SettingsGroup;

namespace {
// Source settings for copying. They change the white balance and, with exposure, one value outside
// that group, so a test can see whether a copy stays within the group it was asked for.
DevelopSettings sample()
{
    DevelopSettings s;
    s.whiteBalance = pk::develop::WhiteBalanceMode::Custom;
    s.temperature = 4200;
    s.tint = 12;
    s.exposure = 0.7;
    return s;
}
} // namespace

class DevelopCopyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // paste() returns the number of photos it stored. With nothing copied that is 0, and no empty
    // undo step may appear.
    void pasteBeforeAnyCopyStoresNothing()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        QVERIFY(!f.controller->hasCopiedSettings());
        QCOMPARE(f.controller->paste(f.ids), 0);
        QCOMPARE(f.undoCount(), 0);
    }

    void pastingTheWhiteBalanceGroupKeepsEverythingElse()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings({f.ids[0]}, sample(), "Source"), 1);
        // The target differs from the source in the copied group (mode and tint) and outside it
        // (contrast 40), so both replacing and keeping can be checked.
        DevelopSettings target;
        target.whiteBalance = pk::develop::WhiteBalanceMode::Tungsten;
        target.tint = -30;
        target.contrast = 40;
        QCOMPARE(f.controller->setSettings({f.ids[1]}, target, "Target"), 1);
        // The second argument is a mask of groups, passed as int.
        f.controller->copySettings(f.ids[0], int(SettingsGroup::WhiteBalance));
        QVERIFY(f.controller->hasCopiedSettings());
        const QString clip = QGuiApplication::clipboard()->text();
        // The clipboard text is parsed and compared as an object, so spacing and key order do not
        // matter. It must hold the white balance group alone, without the exposure of 0.7.
        QCOMPARE(QJsonDocument::fromJson(clip.toUtf8()).object(),
                 sample().toSparseJson(int(SettingsGroup::WhiteBalance)));
        QCOMPARE(f.controller->paste({f.ids[1]}), 1);
        const DevelopSettings after = f.stored(f.ids[1]);
        QCOMPARE(after.whiteBalance, pk::develop::WhiteBalanceMode::Custom);
        QCOMPARE(after.temperature, 4200.0);
        QCOMPARE(after.tint, 12.0);
        QCOMPARE(after.contrast, 40.0);
        // The source has 0.7 here, but exposure was not part of the copied group.
        QCOMPARE(after.exposure, 0.0);
        QCOMPARE(f.undoText(), QStringLiteral("Paste Settings"));
    }

    // The source photo was never edited, so its tint is the default 0. Pasting must still turn the
    // target's -30 into 0; a copy that carried only values differing from the defaults would leave
    // -30 in place.
    void aCopiedGroupSetsDefaultsToo()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        DevelopSettings target;
        target.tint = -30;
        QCOMPARE(f.controller->setSettings({f.ids[1]}, target, "Target"), 1);
        f.controller->copySettings(f.ids[0], int(SettingsGroup::WhiteBalance));
        QCOMPARE(f.controller->paste({f.ids[1]}), 1);
        QCOMPARE(f.stored(f.ids[1]).tint, 0.0);
    }

    // The copy is taken while 1.3 exists only in the live edit. cancelEdit() then drops it from
    // the source, but the copied settings must keep it.
    void copyDuringALiveEditCopiesTheLiveValues()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        f.controller->beginEdit({f.ids[0]});
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1.3; });
        f.controller->copySettings(f.ids[0], pk::develop::kAllSettingsGroups);
        f.controller->cancelEdit();
        QCOMPARE(f.controller->paste({f.ids[1]}), 1);
        QCOMPARE(f.stored(f.ids[1]).exposure, 1.3);
        QCOMPARE(f.stored(f.ids[0]).exposure, 0.0);
    }

    // The previous settings are the last applied ones that belong to a photo other than the
    // target. With A at 1.0 and then B at 2.0, photo C receives 2.0, while B itself receives 1.0
    // from A.
    void pastePreviousTakesTheSettingsOfAnotherPhoto_data()
    {
        QTest::addColumn<bool>("applyA");
        QTest::addColumn<bool>("applyB");
        QTest::addColumn<bool>("targetIsB");
        QTest::addColumn<int>("stored");
        QTest::addColumn<double>("exposure");
        QTest::newRow("nothing remembered") << false << false << false << 0 << 0.0;
        QTest::newRow("last applied to B, pasted onto C") << true << true << false << 1 << 2.0;
        QTest::newRow("last applied to B, pasted onto B: A's settings")
            << true << true << true << 1 << 1.0;
    }
    void pastePreviousTakesTheSettingsOfAnotherPhoto()
    {
        QFETCH(bool, applyA);
        QFETCH(bool, applyB);
        QFETCH(bool, targetIsB);
        pk::test::DevelopFixture f(3);
        QVERIFY(f.ok());
        DevelopSettings a;
        a.exposure = 1;
        DevelopSettings b;
        b.exposure = 2;
        b.contrast = 5;
        // The order counts: A is set before B, so B is the last applied.
        if (applyA)
            QCOMPARE(f.controller->setSettings({f.ids[0]}, a, "A"), 1);
        if (applyB)
            QCOMPARE(f.controller->setSettings({f.ids[1]}, b, "B"), 1);
        QCOMPARE(f.controller->hasPreviousSettings(), applyA || applyB);
        // The third photo is never set, so it has no remembered settings of its own to be skipped.
        const qint64 target = targetIsB ? f.ids[1] : f.ids[2];
        QTEST(f.controller->pastePrevious({target}), "stored");
        QTEST(f.stored(target).exposure, "exposure");
        // In the row without applied settings nothing is pasted, so there is no undo text to
        // check.
        if (applyA)
            QCOMPARE(f.undoText(), QStringLiteral("Previous Settings"));
    }

    void synchronizeLeavesTheSourceAlone()
    {
        pk::test::DevelopFixture f(3);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings({f.ids[0]}, sample(), "Source"), 1);
        const int historyOfSource = f.historyCount(f.ids[0]);
        // The source stands in the target list twice and must be skipped both times, so the result
        // is 2 for the two other photos.
        QCOMPARE(f.controller->synchronize(f.ids[0], {f.ids[1], f.ids[0], f.ids[2], f.ids[0]},
                                           int(SettingsGroup::BasicTone)),
                 2);
        QCOMPARE(f.historyCount(f.ids[0]), historyOfSource);
        QCOMPARE(f.stored(f.ids[1]).exposure, 0.7);
        // The source has 4200, but temperature lies outside the basic tone group, so the target
        // keeps its default of 5500.
        QCOMPARE(f.stored(f.ids[2]).temperature, 5500.0);
        QCOMPARE(f.undoText(), QStringLiteral("Synchronize Settings"));
        // Synchronising must not fill the copied settings, or a later paste would apply something
        // the user never copied.
        QVERIFY(!f.controller->hasCopiedSettings());
    }
};

PK_TEST_CLASS(DevelopCopyTest)
#include "tst_developcopy.moc"
