// The base of the window's modules: the module interface with the answers of
// a module that has nothing beyond its centre, so a module overrides only
// what it has.
#pragma once

#include "ui/shell/imodule.h"

#include <QObject>
#include <QString>

namespace pk::ui {

// What a module gets without overriding: the id and title given to the
// constructor; no left or right panel, top bar or toolbar (null); no
// filmstrip; no menu entries; activate and deactivate do nothing; setContext
// keeps the context for context(), and a module that overrides it calls
// ModuleBase::setContext first so context() stays current. The centre widget
// is the one thing every module makes itself. GUI thread only.
class ModuleBase : public QObject, public IModule
{
    Q_OBJECT

public:
    ~ModuleBase() override;

    QString id() const override;
    QString title() const override;
    QWidget *leftPanel() override;
    QWidget *rightPanel() override;
    QWidget *topBar() override;
    QWidget *toolbar() override;
    bool wantsFilmstrip() const override;
    void setContext(const ModuleContext &context) override;
    void activate() override;
    void deactivate() override;
    QList<MenuContribution> menuContributions() override;
    QObject *object() override;

    // The context last handed to setContext; empty before the first.
    const ModuleContext &context() const { return m_context; }

protected:
    // id is the module's plain id ("library"), title its translated name.
    ModuleBase(const QString &id, const QString &title, QObject *parent);

private:
    QString m_id;
    QString m_title;
    ModuleContext m_context;
};

} // namespace pk::ui
