// The shared base of the two output modules (Print and Slideshow): the left
// column with the template browser, the template store and its operations,
// the photo source and the photo list computed from it, the module's state in
// the catalog, and small helpers for building the modules' panels.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/jsonpresetstore.h"
#include "services/workspace.h"
#include "ui/dialogs/prompts.h"
#include "ui/output/templatebrowser.h"
#include "ui/shell/actionbuilder.h"
#include "ui/shell/imodule.h"
#include "ui/shell/modulebase.h"
#include "ui/widgets/panelcolumn.h"

#include <QColor>
#include <QComboBox>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QLabel;
class QKeySequence;
class QPushButton;

namespace pk::ui {

// Contract with the subclasses:
// - setContext (start-up and every catalog change) writes the state still
//   pending for the catalog being left, drops everything of the old context
//   (the template store and every connection live under one context object
//   that is deleted), then restores the state "<id>/state" of the new catalog
//   through applySettingsJson(state, false) and ends with refresh().
// - Every user change of a subclass's settings calls markStateDirty; the
//   state is written 400 ms after the last one, at once on deactivate and
//   before the next context. Nothing is scheduled while restoring.
// - photoListChanged comes after refreshPhotos stored a different list;
//   selection and filmstrip bursts are merged by a 0 ms timer.
// Failures: template operations return false or an empty id; the store's
// refusals are shown with showMessage as error toasts over previewWidget;
// a catalog that refuses the state (read-only) is not reported.
// Every name is asked through the replaceable prompt, so tests never see a
// dialog. GUI thread only.
class OutputModule : public ModuleBase
{
    Q_OBJECT
public:
    // Which photos the module works on; the number is the source combo's
    // index and the stored state's "use".
    enum PhotoSource : int { SelectedPhotos = 0, FilmstripPhotos = 1, PickedPhotos = 2 };
    // Asks for a template's name; the default runs the standard text dialog.
    using PromptText = AskText;

    ~OutputModule() override;

    // IModule
    QWidget *leftPanel() override;
    bool wantsFilmstrip() const override;
    void setContext(const ModuleContext &context) override;
    void activate() override;
    void deactivate() override;
    // The module's declared actions in menu order.
    QList<MenuContribution> menuContributions() override;

    // Template operations (see the class comment for their failures).
    bool applyTemplate(const QString &id);
    void newTemplate();
    QString saveTemplate(const QString &name);
    QString renameTemplate(const QString &id, const QString &name);
    bool updateTemplate(const QString &id);
    bool deleteTemplate(const QString &id);
    QJsonObject templateSettings() const;

    void saveState();
    void markStateDirty();
    void refreshPhotos();
    // The source by number, as the source combo and the stored state give it.
    void setSource(int source);

    // The photos the module works on for a source: the selected photos (the
    // whole filmstrip while fewer than two are selected), every filmstrip
    // photo, or the picked ones of the filmstrip. The state's "use" and the
    // source combo hold the number; any other number counts as the selection.
    static QList<pk::catalog::PhotoId> photosFor(const ModuleContext &context, int source);

    // Panel helpers shared by the modules' right panels.
    static QWidget *sectionBody(const QList<QWidget *> &widgets);
    static QLabel *noteLabel(const QString &text);
    static QWidget *formRow(const QString &label, QWidget *control, QWidget *trailing = nullptr);
    static void finishPanelColumn(PanelColumn *column);
    // The buttons side by side in a row for the foot of a panel column.
    static QWidget *buttonRow(const QList<QPushButton *> &buttons);
    // Adds a section named "<id>.<key>Section" to the column, its body the
    // widgets in order and its open state kept under key.
    PanelSection *addPanelSection(PanelColumn *column, const QString &key, const QString &title,
                                  const QList<QWidget *> &widgets) const;
    static QColor colorFromJson(const QString &text, const QColor &fallback);
    static QString colorToJson(const QColor &color);

    // Readable state.
    const QList<pk::catalog::PhotoId> &photos() const { return m_photos; }
    int photoSource() const { return m_photoSource; }
    QString currentTemplateId() const { return m_currentTemplateId; }
    pk::services::JsonPresetStore *templateStore() const { return m_templateStore; }
    pk::services::Workspace *workspace() const { return m_workspace.data(); }
    TemplateBrowser *templateBrowser() const { return m_templateBrowser.data(); }
    QComboBox *sourceCombo() const { return m_sourceCombo.data(); }
    QObject *contextGuard() const { return m_contextGuard; }
    bool isActive() const { return m_active; }
    bool isRestoring() const { return m_restoring; }
    bool isStateDirty() const { return m_stateDirty; }
    const QTimer &saveTimer() const { return m_saveTimer; }
    const QTimer &refreshTimer() const { return m_refreshTimer; }
    QString templatesTitle() const { return m_templatesTitle; }
    QString fileSuffix() const { return m_fileSuffix; }

    // A null function brings the input dialog back.
    void setPromptText(PromptText prompt);
    const PromptText &promptText() const { return m_promptText; }

protected:
    OutputModule(const QString &id, const QString &title, const QString &templatesTitle, const QString &fileSuffix,
                 QObject *parent = nullptr);

    virtual QList<pk::services::Preset> builtInTemplates() const = 0;
    virtual QJsonObject settingsJson() const = 0;
    virtual void applySettingsJson(const QJsonObject &json, bool asTemplate) = 0;
    virtual QStringList templateKeys() const = 0;
    virtual void photoListChanged() = 0;
    virtual void refresh() = 0;
    virtual void onActivate();
    virtual void onDeactivate();
    virtual QWidget *previewWidget() const = 0;

    // Information (error false) goes to the context's toast when it has one;
    // errors, and information without one, show over previewWidget.
    void showMessage(const QString &text, bool error);
    QComboBox *createSourceCombo(QWidget *parent);
    void addLeftPanelWidget(QWidget *widget);
    // A new action named id + "." + name, with the shortcut when it is not
    // empty; a subclass declares its actions through m_actions directly.
    QAction *createAction(const QString &name, const QString &text,
                          const QKeySequence &shortcut);

    // The module's actions, named by the module id, "." and the action id;
    // their menu places are the module's menu contributions.
    ActionBuilder m_actions;
    // Deletes the context object now, ending every connection to the
    // context's services; for a subclass's destructor, which must not be
    // reached by those signals once its own members are gone.
    void releaseContext();

private:
    void askRename(const QString &id);
    // The template name the prompt answers, trimmed; empty for a cancel.
    QString askName(const QString &title, const QString &text) const;
    void reselectCurrentTemplate();

    QPointer<pk::services::Workspace> m_workspace;
    QObject *m_contextGuard = nullptr;
    bool m_active = false;
    bool m_restoring = false;
    QPointer<PanelColumn> m_leftColumn;
    QPointer<TemplateBrowser> m_templateBrowser;
    QPointer<QComboBox> m_sourceCombo;
    QString m_templatesTitle;
    QString m_fileSuffix;
    pk::services::JsonPresetStore *m_templateStore = nullptr;
    int m_photoSource = 0;
    QList<pk::catalog::PhotoId> m_photos;
    QString m_currentTemplateId;
    PromptText m_promptText;
    QTimer m_saveTimer;
    QTimer m_refreshTimer;
    bool m_stateDirty = false;
};

} // namespace pk::ui
