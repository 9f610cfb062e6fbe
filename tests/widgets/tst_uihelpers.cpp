// The helpers the window layers share: byte counts in the default locale,
// a background that follows the theme, and the dim caption label.
#include "testmain.h"

#include "ui/theme/theme.h"
#include "ui/widgets/uihelpers.h"

#include <QLabel>
#include <QPalette>

using namespace pk::ui;

class TestUiHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { Theme::apply(*qApp, false); }

    void dataSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("below 1024: bytes") << qint64(1023) << QStringLiteral("1,023 bytes");
        QTest::newRow("1.5 kB") << qint64(1536) << QStringLiteral("1.5 kB");
        QTest::newRow("powers of 1024") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5.0 GB");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 bytes");
    }
    void dataSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatDataSize(bytes), text);
    }

    void backgroundFollowsTheTheme()
    {
        Theme::apply(*qApp, false);
        QWidget widget;
        widget.setAutoFillBackground(true);
        const applyThemeBackground paint{&widget, Theme::panelHeader};
        paint();
        QObject::connect(Theme::notifier(), &ThemeNotifier::changed, &widget, paint);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(widget.palette().color(group, QPalette::Window), Theme::colorFor(Theme::panelHeader, false));
        Theme::apply(*qApp, true);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(widget.palette().color(group, QPalette::Window), Theme::colorFor(Theme::panelHeader, true));
        QVERIFY(Theme::colorFor(Theme::panelHeader, true) != Theme::colorFor(Theme::panelHeader, false));
        applyThemeBackground{nullptr, Theme::panel}();
    }

    void dimLabel()
    {
        QWidget parent;
        QLabel *label = makeDimLabel(QStringLiteral("Sort:"), &parent);
        QCOMPARE(label->parent(), &parent);
        QCOMPARE(label->text(), QStringLiteral("Sort:"));
        QCOMPARE(label->property("dim").toBool(), true);
    }
};

PK_TEST_CLASS(TestUiHelpers)
#include "tst_uihelpers.moc"
