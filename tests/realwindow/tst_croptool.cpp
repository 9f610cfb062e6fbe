// The crop tool in the real window, with keys through the X server: an angle
// typed into the Angle row's value and entered with Return hands the
// keyboard back to the tool, so the next Return (or Enter) applies the crop
// and closes the tool, as its hint on the canvas says.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "develop/settings/developsettings.h"
#include "services/workspace.h"
#include "ui/develop/developmodule.h"
#include "ui/widgets/sliderrow.h"

#include <QLineEdit>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

class TestCropTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void returnAfterTheAngleAppliesTheCrop_data()
    {
        QTest::addColumn<QString>("applyKey");
        QTest::newRow("Return") << QStringLiteral("Return");
        QTest::newRow("Enter") << QStringLiteral("KP_Enter");
    }

    void returnAfterTheAngleAppliesTheCrop()
    {
        QFETCH(QString, applyKey);
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        const pk::catalog::PhotoId photo = w.ids().at(0);
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        auto *develop = dynamic_cast<pk::ui::DevelopModule *>(w->currentModule());
        QVERIFY(develop);
        QVERIFY(pk::test::settle(w.real().window()));

        // R opens the crop tool; a click on the Angle row's value opens its editor.
        QVERIFY(xinput::key(QStringLiteral("r")));
        QTRY_COMPARE(develop->currentTool(), QStringLiteral("crop"));
        auto *angle = w.real().find<pk::ui::SliderRow>(QStringLiteral("develop.cropAngle"));
        QVERIFY(angle);
        QTRY_VERIFY(angle->isVisible());
        pk::test::scrollTo(angle);
        QVERIFY(xinput::click(angle, angle->valueRect().center()));
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = angle->valueEditor()) != nullptr && editor->hasFocus());
        QVERIFY(xinput::type(QStringLiteral("5")));
        QTRY_COMPARE(editor->text(), QStringLiteral("5"));
        QVERIFY(xinput::key(QStringLiteral("Return")));
        QTRY_VERIFY(!angle->valueEditor());
        QVERIFY(pk::test::settle(w.real().window()));
        // Entered, not yet applied.
        QCOMPARE(develop->currentTool(), QStringLiteral("crop"));
        QCOMPARE(pk::develop::DevelopSettings::fromJsonText(
                     w->workspace()->catalog()->photo(photo).developSettings, nullptr, true)
                     .crop.angle,
                 0.0);
        pk::test::keepScreen(QStringLiteral("crop-angle-entered"));

        QVERIFY(xinput::key(applyKey));
        QTRY_COMPARE(develop->currentTool(), QString());
        QVERIFY(pk::test::settle(w.real().window()));
        QTRY_COMPARE(pk::develop::DevelopSettings::fromJsonText(
                         w->workspace()->catalog()->photo(photo).developSettings, nullptr, true)
                         .crop.angle,
                     5.0);
        QVERIFY(!angle->valueEditor());
    }
};

PK_TEST_CLASS(TestCropTool)
#include "tst_croptool.moc"
