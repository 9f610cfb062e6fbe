// The output module base's template operations and messages.
#include "ui/output/outputmodule.h"

#include "ui/output/templatebrowser.h"
#include "ui/widgets/toastoverlay.h"

namespace pk::ui {

namespace {

// Applies, saves, renames, updates and deletes the module's templates and reports problems as
// toasts. The operations that change the store move m_currentTemplateId, rebuild the browser
// through reselectCurrentTemplate and mark the state dirty only after the store has accepted the
// change, so a refusal leaves the current template as it was. saveTemplate and updateTemplate
// store what templateSettings returns; applyTemplate goes the other way and hands stored settings
// to the subclass.
constexpr int kInformationMs = 1600;
constexpr int kErrorMs = 8000;

} // namespace

// Errors skip the context's toast function and stay up longer. Without a preview widget to draw
// over, the message is dropped.
void OutputModule::showMessage(const QString &text, bool error)
{
    if (!error && context().showToast) {
        context().showToast(text);
        return;
    }
    if (QWidget *preview = previewWidget()) {
        ToastOverlay::showMessage(preview, text, error ? kErrorMs : kInformationMs,
                                  error ? ToastOverlay::Error : ToastOverlay::Information);
    }
}

// Keeps just the keys the subclass lists for templates. A listed key that settingsJson does not
// hold is left out rather than stored as null: settings {a, b} with keys {a, c} give {a}.
QJsonObject OutputModule::templateSettings() const
{
    const QJsonObject all = settingsJson();
    QJsonObject kept;
    for (const QString &key : templateKeys()) {
        const auto found = all.constFind(key);
        if (found != all.constEnd())
            kept.insert(key, *found);
    }
    return kept;
}

void OutputModule::reselectCurrentTemplate()
{
    if (!m_templateBrowser)
        return;
    // Rebuild first, so that the selection is set on the rebuilt entries.
    m_templateBrowser->rebuild();
    m_templateBrowser->setCurrentTemplate(m_currentTemplateId);
}

bool OutputModule::applyTemplate(const QString &id)
{
    if (!m_templateStore)
        return false;
    const pk::services::Preset preset = m_templateStore->preset(id);
    if (preset.id.isEmpty())
        return false;
    // The flag covers just the subclass's call. It must be down again before markStateDirty,
    // because by the class contract nothing is scheduled while restoring and the applied template
    // would not reach the stored state.
    m_restoring = true;
    applySettingsJson(preset.settings, true);
    m_restoring = false;
    m_currentTemplateId = id;
    if (m_templateBrowser)
        m_templateBrowser->setCurrentTemplate(id);
    markStateDirty();
    return true;
}

void OutputModule::newTemplate()
{
    if (!m_templateStore)
        return;
    const QString name = askName(tr("New Template"), tr("Untitled Template"));
    if (name.isEmpty())
        return;
    // A failure needs no message here, since saveTemplate has shown its own.
    if (!saveTemplate(name).isEmpty())
        showMessage(tr("Template “%1” saved").arg(name.trimmed()), false);
}

QString OutputModule::saveTemplate(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!m_templateStore || trimmed.isEmpty())
        return QString();
    const QString id = m_templateStore->save(tr("User Templates"), trimmed, templateSettings());
    if (id.isEmpty()) {
        showMessage(tr("The template could not be saved: %1").arg(m_templateStore->lastError()), true);
        return QString();
    }
    m_currentTemplateId = id;
    reselectCurrentTemplate();
    markStateDirty();
    return id;
}

void OutputModule::askRename(const QString &id)
{
    if (!m_templateStore)
        return;
    const pk::services::Preset preset = m_templateStore->preset(id);
    if (preset.id.isEmpty())
        return;
    const QString answer = askName(tr("Rename Template"), preset.name);
    if (!answer.isEmpty())
        renameTemplate(id, answer);
}

QString OutputModule::renameTemplate(const QString &id, const QString &name)
{
    if (!m_templateStore)
        return QString();
    // Read before renaming: the group is needed afterwards to look the template up under its new
    // name and learn its id, which may have changed.
    const pk::services::Preset preset = m_templateStore->preset(id);
    const QString trimmed = name.trimmed();
    if (preset.id.isEmpty() || preset.builtin || trimmed.isEmpty())
        return QString();
    if (!m_templateStore->rename(id, trimmed)) {
        showMessage(tr("The template could not be renamed: %1").arg(m_templateStore->lastError()), true);
        return QString();
    }
    const QString newId = m_templateStore->findByName(trimmed, preset.group).id;
    // Renaming a template that is not current leaves the current one alone.
    if (m_currentTemplateId == id)
        m_currentTemplateId = newId;
    reselectCurrentTemplate();
    markStateDirty();
    return newId;
}

bool OutputModule::updateTemplate(const QString &id)
{
    if (!m_templateStore)
        return false;
    const pk::services::Preset preset = m_templateStore->preset(id);
    if (preset.id.isEmpty() || preset.builtin)
        return false;
    // Saves under the preset's own group and name. The updated template then becomes the current
    // one, even if another was current before.
    const QString newId = m_templateStore->save(preset.group, preset.name, templateSettings());
    if (newId.isEmpty()) {
        showMessage(tr("The template could not be updated: %1").arg(m_templateStore->lastError()), true);
        return false;
    }
    m_currentTemplateId = newId;
    reselectCurrentTemplate();
    markStateDirty();
    return true;
}

bool OutputModule::deleteTemplate(const QString &id)
{
    if (!m_templateStore)
        return false;
    if (!m_templateStore->remove(id)) {
        // Built-ins are refused quietly; a user template the store could not
        // delete is reported like the other failed template operations.
        const pk::services::Preset preset = m_templateStore->preset(id);
        if (!preset.id.isEmpty() && !preset.builtin)
            showMessage(tr("The template could not be deleted: %1").arg(m_templateStore->lastError()), true);
        return false;
    }
    // Deleting the current template leaves none current; the module's settings stay as they are.
    if (m_currentTemplateId == id)
        m_currentTemplateId.clear();
    reselectCurrentTemplate();
    markStateDirty();
    return true;
}

} // namespace pk::ui
