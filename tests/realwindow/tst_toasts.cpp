// Toasts of the real window on a real display: a short message is shown
// whole in the box measured for it, and Show in File Manager on a display
// without a file manager says so.
#include "realwindow.h"

#include "ui/theme/theme.h"
#include "ui/widgets/toastoverlay.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStandardPaths>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

class TestToasts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortToastsAreNotCut_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("starts");
        QTest::newRow("rating") << QStringList{"3"} << "Set Rating";
        QTest::newRow("label") << QStringList{"7"} << "Set Label";
        QTest::newRow("undo") << QStringList{"3", "ctrl+z"} << "Undo Set Rating";
    }

    void shortToastsAreNotCut()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, starts);
        CatalogWindow w(2, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        for (const QString &key : keys)
            QVERIFY(xinput::key(key));
        QTRY_VERIFY(w.real().toastText().startsWith(starts));
        pk::ui::ToastOverlay *toast = w.real().toast();
        QTRY_VERIFY(toast->isVisible());
        const QString text = toast->text();
        // The toast paints its text between 14-pixel margins, elided to
        // that width by the metrics of the widget it paints on.
        const QFontMetrics painted(pk::ui::Theme::font(), toast);
        QCOMPARE(painted.elidedText(text, Qt::ElideRight, toast->width() - 28), text);
        QVERIFY(QFontMetricsF(pk::ui::Theme::font(), toast).horizontalAdvance(text) <= toast->width() - 28);
        pk::test::keepScreen(QStringLiteral("toast-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void showInFileManagerWithoutOneSaysSo()
    {
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("this machine has xdg-open: a file manager may open");
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        QVERIFY(xinput::key(QStringLiteral("ctrl+r")));
        QTRY_COMPARE(w.real().toastText(), QStringLiteral("The file manager could not be opened"));
        QVERIFY(w.real().toast()->isVisible());
    }
};

PK_TEST_CLASS(TestToasts)
#include "tst_toasts.moc"
