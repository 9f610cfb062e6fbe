/*
 * Gives a window module its default answers: the id and title come back as the constructor stored
 * them, setContext copies the context into the member that context() reads, and the panel and bar
 * getters return null, which callers must be ready for.
 */
#include "ui/shell/modulebase.h"

namespace pk::ui {

ModuleBase::ModuleBase(const QString &id, const QString &title, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_title(title)
{
}

ModuleBase::~ModuleBase() = default;

QString ModuleBase::id() const
{
    return m_id;
}

QString ModuleBase::title() const
{
    return m_title;
}

QWidget *ModuleBase::leftPanel()
{
    return nullptr;
}

QWidget *ModuleBase::rightPanel()
{
    return nullptr;
}

QWidget *ModuleBase::topBar()
{
    return nullptr;
}

QWidget *ModuleBase::toolbar()
{
    return nullptr;
}

bool ModuleBase::wantsFilmstrip() const
{
    return false;
}

void ModuleBase::setContext(const ModuleContext &context)
{
    m_context = context;
}

void ModuleBase::activate()
{
}

void ModuleBase::deactivate()
{
}

QList<MenuContribution> ModuleBase::menuContributions()
{
    return {};
}

QObject *ModuleBase::object()
{
    return this;
}

} // namespace pk::ui
