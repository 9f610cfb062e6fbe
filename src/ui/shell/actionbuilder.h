// How the window and its modules declare their named actions: one call a
// action gives its object name, text, shortcuts in portable text, shortcut
// context, menu place and handler; and the plain English keys of the menus.
#pragma once

#include "ui/shell/imodule.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QAction;
class QObject;

namespace pk::ui {

// The keys of the top-level menus. A key is plain English and never
// translated: the window matches contributions to its menus by key, so a
// translated key would make a second menu. menuTitle gives the shown title.
namespace menus {
inline constexpr QLatin1StringView File("File");
inline constexpr QLatin1StringView Edit("Edit");
inline constexpr QLatin1StringView Library("Library");
inline constexpr QLatin1StringView Photo("Photo");
inline constexpr QLatin1StringView Metadata("Metadata");
inline constexpr QLatin1StringView Develop("Develop");
inline constexpr QLatin1StringView Settings("Settings");
inline constexpr QLatin1StringView Print("Print");
inline constexpr QLatin1StringView Play("Play");
inline constexpr QLatin1StringView Tools("Tools");
inline constexpr QLatin1StringView View("View");
inline constexpr QLatin1StringView Window("Window");
inline constexpr QLatin1StringView Help("Help");
} // namespace menus

// Makes one component's actions and keeps them with its menu contributions.
//
// GUI thread only. Every action is a child of the owner, named prefix + id,
// with Qt::WindowShortcut as its context until declared otherwise. The
// builder keeps plain pointers: the actions live as long as the owner, and
// the builder must not outlive it. Nothing is filed anywhere else here: the
// window merges contributions() into its menu bar, files each placed action
// with the shortcut registry in menu order and scopes every action that is
// not global() to its module.
class ActionBuilder
{
public:
    using Handler = std::function<void()>;
    using ToggleHandler = std::function<void(bool)>;
    class Declaration;

    explicit ActionBuilder(QObject *owner, const QString &namePrefix = QString());

    // A new action named prefix + id showing text, without shortcut, menu
    // place or handler; the returned declaration adds them. An id that is
    // already taken is a programming error (a warning); the new action then
    // replaces the old one in the look-ups.
    Declaration add(const QString &id, const QString &text);
    // A separator in that menu, or in its submenu when one is named.
    void addSeparator(const QString &menu, const QString &submenu = QString());

    // The action declared with that id (prefix added), or null.
    QAction *action(const QString &id) const;
    // The action with that whole object name, or null.
    QAction *named(const QString &objectName) const;
    const QHash<QString, QAction *> &byName() const { return m_byName; }
    // Every object name in declaration order.
    const QStringList &names() const { return m_names; }
    // The menu places in declaration order, separators as entries without
    // action.
    const QList<MenuContribution> &contributions() const { return m_contributions; }

    // Shortcut texts as Qt reads portable text ("Ctrl+Shift+C", "F5", "\\").
    static QList<QKeySequence> keys(const QStringList &portable);

private:
    QObject *m_owner;
    QString m_prefix;
    QHash<QString, QAction *> m_byName;
    QStringList m_names;
    QList<MenuContribution> m_contributions;
};

// The rest of one action's declaration; each call returns the declaration
// for the next. A handler connects to triggered, in the owner's context.
class ActionBuilder::Declaration
{
public:
    Declaration(ActionBuilder *builder, QAction *action)
        : m_builder(builder)
        , m_action(action)
    {
    }

    // The default shortcuts, the first the primary one.
    Declaration &keys(std::initializer_list<const char *> portable);
    Declaration &keys(const QStringList &portable);
    // For callers that already hold sequences; empty ones are skipped.
    Declaration &keys(const QList<QKeySequence> &sequences);
    Declaration &context(Qt::ShortcutContext context);
    // Places the action at the end of that menu (a key of menus), or of its
    // submenu when one is named.
    Declaration &menu(const QString &menu, const QString &submenu = QString());
    Declaration &onTriggered(Handler handler);
    // For a checkable action: the handler receives the new check state.
    Declaration &onToggled(ToggleHandler handler);
    Declaration &checkable(bool checked = false);
    Declaration &icon(const char *name);
    Declaration &toolTip(const QString &text);
    // Sets the dynamic property "global": the action stays enabled whichever
    // module is current.
    Declaration &global();

    QAction *action() const { return m_action; }
    operator QAction *() const { return m_action; }

private:
    ActionBuilder *m_builder;
    QAction *m_action;
};

} // namespace pk::ui
