// The stand-in module: a canvas page with the module's title, for modules
// whose own code is not built yet.
#include "ui/shell/imodule.h"

#include "ui/shell/mainwindow.h"
#include "ui/shell/modulebase.h"

#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace pk::ui {

namespace {

// A plain area filled with one theme colour, taken at paint time, optionally
// with a centred title in textDim.
class ThemedPage : public QWidget
{
public:
    ThemedPage(Theme::ColorRole role, const QString &title, QWidget *parent)
        : QWidget(parent)
        , m_role(role)
        , m_title(title)
    {
        Theme::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(m_role));
        if (m_title.isEmpty())
            return;
        painter.setPen(Theme::color(Theme::textDim));
        painter.setFont(Theme::font());
        painter.drawText(rect(), Qt::AlignCenter, m_title);
    }

private:
    Theme::ColorRole m_role;
    QString m_title;
};

class PlaceholderModule : public ModuleBase
{
public:
    PlaceholderModule(const QString &id, const QString &title, QObject *parent)
        : ModuleBase(id, title, parent)
    {
        setObjectName(QStringLiteral("module.") + id);
    }
    ~PlaceholderModule() override
    {
        // The window deletes its shell, with these widgets in it, first; a
        // module deleted on its own takes its widgets along.
        delete m_center;
        delete m_left;
        delete m_right;
    }

    QWidget *centerWidget() override
    {
        if (!m_center) {
            m_center = new ThemedPage(Theme::canvas, title(), nullptr);
            m_center->setObjectName(QStringLiteral("placeholder.") + id());
        }
        return m_center;
    }
    QWidget *leftPanel() override
    {
        if (!m_left)
            m_left = new ThemedPage(Theme::panel, QString(), nullptr);
        return m_left;
    }
    QWidget *rightPanel() override
    {
        if (!m_right)
            m_right = new ThemedPage(Theme::panel, QString(), nullptr);
        return m_right;
    }
    bool wantsFilmstrip() const override { return true; }

private:
    QPointer<QWidget> m_center;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
};

} // namespace

IModule *createPlaceholderModule(const QString &id, const QString &title, QObject *parent)
{
    return new PlaceholderModule(id, title, parent);
}

QList<ModuleRow> defaultModuleTable()
{
    const auto row = [](const char *id, const QString &title) {
        const QString moduleId = QLatin1String(id);
        return ModuleRow{moduleId, title, [moduleId, title](MainWindow *window) {
                             return createPlaceholderModule(moduleId, title, window);
                         }};
    };
    return {row("library", QCoreApplication::translate("pk::ui::MainWindow", "Library")),
            row("develop", QCoreApplication::translate("pk::ui::MainWindow", "Develop")),
            row("print", QCoreApplication::translate("pk::ui::MainWindow", "Print")),
            row("slideshow", QCoreApplication::translate("pk::ui::MainWindow", "Slideshow"))};
}

} // namespace pk::ui
