// The small tree of an output module's templates in its left panel: one row
// per group, the templates under it, built-in templates first.
#pragma once

#include "ui/dialogs/prompts.h"

#include <QWidget>

#include <functional>

class QPoint;
class QTreeWidget;

namespace pk::services {
class JsonPresetStore;
} // namespace pk::services

namespace pk::ui {

// The browser only shows and asks: its owner makes every change, rebuilds it
// and tells it which template is current. A click on a template row emits
// templateActivated; group rows and keyboard moves emit nothing. The context
// menu of a user template emits renameRequested, updateRequested or
// deleteRequested; built-in and group rows have none. setCurrentTemplate
// emits nothing. The store is not owned. GUI thread only.
class TemplateBrowser : public QWidget
{
    Q_OBJECT
public:
    // Data roles of a template row, column 0.
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int BuiltinRole = Qt::UserRole + 2;

    // Runs the context menu (Rename, Update with Current Settings, a
    // separator, Delete) at a global position; by default QMenu::exec.
    using MenuRunner = RunMenu;

    explicit TemplateBrowser(QWidget *parent = nullptr);

    void setStore(pk::services::JsonPresetStore *store);
    pk::services::JsonPresetStore *store() const { return m_store; }

    void rebuild();
    // Selects the row of the id without a signal; no row clears the selection.
    void setCurrentTemplate(const QString &id);
    // The id of the current template row, empty when none.
    QString currentTemplate() const;

    QTreeWidget *tree() const { return m_tree; }

    // A null function brings the real menu back.
    void setMenuRunner(MenuRunner runner);

Q_SIGNALS:
    void templateActivated(const QString &id);
    void renameRequested(const QString &id);
    void updateRequested(const QString &id);
    void deleteRequested(const QString &id);

private:
    void fitHeight();
    void showContextMenu(const QPoint &point);

    pk::services::JsonPresetStore *m_store = nullptr;
    QTreeWidget *m_tree = nullptr;
    MenuRunner m_menuRunner;
};

} // namespace pk::ui
