// The Develop module's left column: navigator, presets, snapshots and
// history, each a collapsible section of one panel column.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ui/dialogs/prompts.h"

#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pk::services {
class JsonPresetStore;
} // namespace pk::services

namespace pk::ui {

class DevelopSession;
class NavigatorView;
class PanelColumn;
class PanelSection;

// GUI thread only. Holds no data of its own: it reads and writes through the
// session, the develop controller and the workspace's develop preset store,
// and rebuilds its lists from their signals. Every question goes through a
// replaceable prompt function that defaults to its dialog; tests set them.
// Refusals of the store or the catalog are shown as warning toasts with their
// message; nothing that failed is reported as done.
class LeftPanel : public QWidget
{
    Q_OBJECT

public:
    // The panel's questions, in the shapes of ui/dialogs/prompts.h: a name,
    // a yes/no question, a file to save (start: the proposed file name) and
    // files to open.
    using TextPrompt = AskText;
    using QuestionPrompt = AskYesNo;
    using SavePrompt = AskPath;
    using OpenPrompt = AskPaths;

    static constexpr int kToastMs = 2400;

    explicit LeftPanel(DevelopSession *session, QWidget *parent = nullptr);
    ~LeftPanel() override;

    // Stores a snapshot of the current photo's settings (an open edit is
    // committed first). A blank name becomes the local time
    // "yyyy-MM-dd HH:mm:ss". Returns its id, 0 without controller or photo or
    // when the catalog refuses it (its message is shown).
    qint64 createSnapshot(const QString &name);

    void setTextPrompt(TextPrompt prompt) { m_textPrompt = std::move(prompt); }
    void setQuestionPrompt(QuestionPrompt prompt) { m_questionPrompt = std::move(prompt); }
    void setSavePrompt(SavePrompt prompt) { m_savePrompt = std::move(prompt); }
    void setOpenPrompt(OpenPrompt prompt) { m_openPrompt = std::move(prompt); }

    PanelColumn *column() const { return m_column; }
    NavigatorView *navigator() const { return m_navigator; }
    QTreeWidget *presetTree() const { return m_presetTree; }
    QListWidget *snapshotList() const { return m_snapshotList; }
    QListWidget *historyList() const { return m_historyList; }
    QString previewedPreset() const { return m_previewId; }

    // The menus, built for a position in the list's viewport. The caller owns them.
    QMenu *buildPresetMenu(const QPoint &pos);
    QMenu *buildSnapshotMenu(const QPoint &pos);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void newPresetRequested();

private:
    void rebuildPresets();
    void refreshSnapshots();
    void refreshHistory();
    void applyPreset(const QString &id);
    void previewPreset(const QString &id);
    void clearPresetPreview();
    void watchPresetStore();
    pk::services::JsonPresetStore *presetStore() const;

    void onPresetEntered(QTreeWidgetItem *item);
    void onPresetClicked(QTreeWidgetItem *item);
    void renamePreset(const QString &id);
    void updatePreset(const QString &id);
    void deletePreset(const QString &id);
    void exportPreset(const QString &id);
    void importPresets();
    void applySnapshot(qint64 id);
    void renameSnapshot(qint64 id, const QString &current);
    void updateSnapshot(qint64 id);
    void deleteSnapshot(qint64 id);
    void showWarning(const QString &message);
    QString catalogError() const;
    void updateTreeHeight();

    DevelopSession *m_session = nullptr;
    PanelColumn *m_column = nullptr;
    NavigatorView *m_navigator = nullptr;
    QTreeWidget *m_presetTree = nullptr;
    QListWidget *m_snapshotList = nullptr;
    QListWidget *m_historyList = nullptr;
    QString m_previewId;
    QPointer<pk::services::JsonPresetStore> m_store;

    TextPrompt m_textPrompt;
    QuestionPrompt m_questionPrompt;
    SavePrompt m_savePrompt;
    OpenPrompt m_openPrompt;
};

} // namespace pk::ui
