// The crop tool in the real window, with keys through the X server: an angle
// typed into the Angle row's value and entered with Return, or dropped with
// Escape, hands the keyboard back to the tool, so the next Return (or
// Enter) applies the crop and the next Escape cancels it, closing the tool
// either way, as its hint on the canvas says.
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

namespace {

// The photo's crop angle as the catalog holds it.
double storedAngle(CatalogWindow &w, pk::catalog::PhotoId photo)
{
    return pk::develop::DevelopSettings::fromJsonText(w->workspace()->catalog()->photo(photo).developSettings,
                                                      nullptr, true)
        .crop.angle;
}

// Clicks the Angle row's value, types the text into the editor it opens
// and closes the editor with the key.
bool enterAngle(pk::ui::SliderRow *angle, const QString &text, const QString &key)
{
    if (!xinput::click(angle, angle->valueRect().center()))
        return false;
    QLineEdit *editor = nullptr;
    if (!QTest::qWaitFor([&] { return (editor = angle->valueEditor()) != nullptr && editor->hasFocus(); },
                         pk::test::kWaitMs))
        return false;
    if (!xinput::type(text) || !QTest::qWaitFor([&] { return editor->text() == text; }, pk::test::kWaitMs))
        return false;
    return xinput::key(key) && QTest::qWaitFor([&] { return !angle->valueEditor(); }, pk::test::kWaitMs);
}

// Opens Develop on the selected photo with D and its crop tool with R, and
// finds the tool's Angle row, shown and scrolled into view.
bool openCropTool(CatalogWindow &w, pk::ui::DevelopModule *&develop, pk::ui::SliderRow *&angle)
{
    if (!xinput::key(QStringLiteral("d"))
        || !QTest::qWaitFor([&] { return w->currentModule()->id() == QStringLiteral("develop"); }, pk::test::kWaitMs))
        return false;
    develop = dynamic_cast<pk::ui::DevelopModule *>(w->currentModule());
    if (!develop || !pk::test::settle(w.real().window()) || !xinput::key(QStringLiteral("r"))
        || !QTest::qWaitFor([&] { return develop->currentTool() == QStringLiteral("crop"); }, pk::test::kWaitMs))
        return false;
    angle = w.real().find<pk::ui::SliderRow>(QStringLiteral("develop.cropAngle"));
    if (!angle || !QTest::qWaitFor([&] { return angle->isVisible(); }, pk::test::kWaitMs))
        return false;
    pk::test::scrollTo(angle);
    return true;
}

} // namespace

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
        pk::ui::DevelopModule *develop = nullptr;
        pk::ui::SliderRow *angle = nullptr;
        QVERIFY(openCropTool(w, develop, angle));

        // A click on the Angle row's value opens its editor.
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

    // An angle entered first is pending; a second one typed and dropped
    // with Escape leaves it so. The next key decides: Escape cancels the
    // crop (the catalog keeps what it had), Return or Enter applies the
    // pending angle.
    void escapeInTheAngleHandsTheKeysBack_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("nextKey");
        QTest::addColumn<double>("stored");
        QTest::newRow("5 dropped, Escape cancels") << QString() << QStringLiteral("Escape") << 0.0;
        QTest::newRow("3 entered, 5 dropped, Escape cancels")
            << QStringLiteral("3") << QStringLiteral("Escape") << 0.0;
        QTest::newRow("3 entered, 5 dropped, Return applies 3")
            << QStringLiteral("3") << QStringLiteral("Return") << 3.0;
        QTest::newRow("3 entered, 5 dropped, Enter applies 3")
            << QStringLiteral("3") << QStringLiteral("KP_Enter") << 3.0;
    }

    void escapeInTheAngleHandsTheKeysBack()
    {
        QFETCH(QString, pending);
        QFETCH(QString, nextKey);
        QFETCH(double, stored);
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        const pk::catalog::PhotoId photo = w.ids().at(0);
        const QString before = w->workspace()->catalog()->photo(photo).developSettings;
        pk::ui::DevelopModule *develop = nullptr;
        pk::ui::SliderRow *angle = nullptr;
        QVERIFY(openCropTool(w, develop, angle));
        if (!pending.isEmpty()) {
            QVERIFY(enterAngle(angle, pending, QStringLiteral("Return")));
            QTRY_COMPARE(angle->value(), pending.toDouble());
        }
        QVERIFY(enterAngle(angle, QStringLiteral("5"), QStringLiteral("Escape")));
        QVERIFY(pk::test::settle(w.real().window()));
        // Dropped: the row shows the pending angle, nothing is applied yet.
        QCOMPARE(angle->value(), pending.toDouble());
        QCOMPARE(develop->currentTool(), QStringLiteral("crop"));
        QCOMPARE(w->workspace()->catalog()->photo(photo).developSettings, before);
        pk::test::keepScreen(QStringLiteral("crop-angle-dropped"));

        QVERIFY(xinput::key(nextKey));
        QTRY_COMPARE(develop->currentTool(), QString());
        QVERIFY(pk::test::settle(w.real().window()));
        QVERIFY(!angle->valueEditor());
        QTRY_COMPARE(storedAngle(w, photo), stored);
        if (stored == 0.0)
            QCOMPARE(w->workspace()->catalog()->photo(photo).developSettings, before);
    }
};

PK_TEST_CLASS(TestCropTool)
#include "tst_croptool.moc"
