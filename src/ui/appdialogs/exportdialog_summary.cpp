// The export dialog's watermark section, its summary line and the file-name
// example that its template editor shows.
#include "ui/appdialogs/exportdialog.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/exportservice.h"
#include "services/jsonpresetstore.h"
#include "services/namingtemplate.h"
#include "services/presetstore.h"
#include "services/previewcache.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/appdialogs/watermarkeditordialog.h"
#include "ui/widgets/tokenedit.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLocale>

namespace pk::ui {

using pk::services::ExportSettings;
using pk::services::Watermark;

namespace {

// Item data of the two combo rows that are not stored presets. Preset rows carry their preset id
// in the same place, so chooseWatermark and updateSummary tell the rows apart by comparing against
// these keys.
const QString kNoneKey = QStringLiteral("none");
const QString kCustomKey = QStringLiteral("custom");

} // namespace

// Null without a workspace or without its preset store, so callers test the result before using
// it.
pk::services::JsonPresetStore *ExportDialog::exportStore() const
{
    return m_workspace && m_workspace->presetStore() ? m_workspace->presetStore()->exportPresets() : nullptr;
}

pk::services::JsonPresetStore *ExportDialog::watermarkStore() const
{
    return m_workspace && m_workspace->presetStore() ? m_workspace->presetStore()->watermarks() : nullptr;
}

// The photo that stands for the whole batch. The active photo counts only when it is part of the
// export: with photos 5 and 8, active 8 gives 8, while active 3 gives 5. The result is 0 only for
// an empty batch or a first id of 0.
pk::catalog::PhotoId ExportDialog::samplePhoto() const
{
    if (m_photos.isEmpty())
        return 0;
    const pk::services::SelectionModel *selection = m_workspace ? m_workspace->selectionModel() : nullptr;
    const pk::catalog::PhotoId active = selection ? selection->active() : 0;
    return active != 0 && m_photos.contains(active) ? active : m_photos.first();
}

// Clearing also drops a "Custom" row, which updateSummary adds again when it needs one. "None" has
// to stay the first row, because updateSummary falls back to index 0.
void ExportDialog::populateWatermarks()
{
    m_watermarkCombo->clear();
    m_watermarkCombo->addItem(tr("None"), kNoneKey);
    if (const pk::services::JsonPresetStore *store = watermarkStore()) {
        for (const pk::services::Preset &preset : store->presets())
            m_watermarkCombo->addItem(preset.name, preset.id);
    }
}

// Takes over the watermark of the row the user picked. The "Custom" row stands for the watermark
// already held, so picking it changes nothing.
void ExportDialog::chooseWatermark(int index)
{
    const QString key = m_watermarkCombo->itemData(index).toString();
    if (key == kNoneKey) {
        // Only the kind: Edit... starts again from the other fields.
        m_watermark.kind = Watermark::None;
    } else if (key != kCustomKey) {
        if (const pk::services::JsonPresetStore *store = watermarkStore()) {
            const pk::services::Preset preset = store->preset(key);
            // An empty id means the store no longer knows the preset. The watermark then stays as
            // it was, and updateSummary moves the combo back to the row that matches it.
            if (!preset.id.isEmpty())
                m_watermark = Watermark::fromJson(preset.settings);
        }
    }
    updateSummary();
}

void ExportDialog::editWatermark()
{
    QImage sample;
    pk::services::PreviewCache *cache = m_workspace ? m_workspace->previewCache() : nullptr;
    // Without a cache or photos the editor gets a null image.
    if (cache && !m_photos.isEmpty())
        sample = cache->cachedThumbnail(samplePhoto());

    Watermark mark = m_watermark;
    // Only the copy is switched to a text mark, so cancelling the editor leaves the dialog without
    // a watermark as before.
    if (mark.kind == Watermark::None)
        mark.kind = Watermark::Text;
    WatermarkEditorDialog editor(mark, sample, watermarkStore(), this);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_watermark = editor.watermark();
    // The editor was handed the watermark store, so the presets are read again before
    // updateSummary looks for one that equals the new mark.
    populateWatermarks();
    updateSummary();
}

// Derives the combo row, the watermark line and the summary from the current state instead of
// tracking changes, so it can be called after any edit. The refresh counter goes up on every call.
void ExportDialog::updateSummary()
{
    ++m_counts.summaries;

    // The combo shows the stored preset that equals the watermark, else
    // "Custom" for an active one, else "None".
    QString key = kNoneKey;
    if (m_watermark.isActive()) {
        key = kCustomKey;
        if (const pk::services::JsonPresetStore *store = watermarkStore()) {
            for (const pk::services::Preset &preset : store->presets()) {
                // Presets are matched by value, not by the id that was picked. When two presets
                // hold equal settings the first in store order wins, so picking the second shows
                // the first.
                if (Watermark::fromJson(preset.settings) == m_watermark) {
                    key = preset.id;
                    break;
                }
            }
        }
    }
    int index = m_watermarkCombo->findData(key);
    // findData returns -1 for a missing key. "Custom" is added only then, so repeated refreshes do
    // not pile up further rows.
    if (index < 0 && key == kCustomKey) {
        m_watermarkCombo->addItem(tr("Custom"), kCustomKey);
        index = m_watermarkCombo->count() - 1;
    }
    {
        // The previous flag is put back rather than cleared, because this can run inside a larger
        // batch of writes that still needs the reactions quiet.
        const bool wasUpdating = m_updating;
        m_updating = true;
        m_watermarkCombo->setCurrentIndex(index < 1 ? 0 : index);
        m_updating = wasUpdating;
    }

    if (m_watermark.isActive() && m_watermark.kind == Watermark::Text) {
        m_watermarkInfo->setText(tr("Text \"%1\", %2 % opacity")
                                     .arg(m_watermark.text, QString::number(qRound(m_watermark.opacity))));
    } else if (m_watermark.isActive() && m_watermark.kind == Watermark::Image) {
        // Keeps the part after the last slash: "marks/logo.png" gives "logo.png". Without a slash
        // lastIndexOf is -1, the start becomes 0 and the whole text stays.
        const QString name = m_watermark.image.mid(m_watermark.image.lastIndexOf(QLatin1Char('/')) + 1);
        m_watermarkInfo->setText(tr("Image %1").arg(name));
    } else {
        m_watermarkInfo->setText(tr("No watermark"));
    }

    m_nameTemplate->setExampleVisible(true);
    m_nameTemplate->setExampleFunction(m_exampleFunction);

    QStringList lines;
    const qsizetype ticked = checkedPresetIds().size();
    if (ticked > 1) {
        // Each ticked preset writes each photo once, so 3 presets and 40 photos announce 120
        // files. The product is taken in 64 bits.
        lines.append(tr("%1 presets in one pass (%L2 files)")
                         .arg(qint64(ticked))
                         .arg(qint64(ticked) * qint64(m_photos.size())));
    } else if (ticked == 1) {
        lines.append(tr("Using the ticked preset"));
    }
    const pk::catalog::Catalog *catalog = m_workspace ? m_workspace->catalog() : nullptr;
    if (catalog && !m_photos.isEmpty()) {
        const pk::catalog::PhotoRecord photo = catalog->photo(samplePhoto());
        // A record without an id or without known dimensions gives no size line, since there would
        // be nothing to scale from.
        if (photo.id != 0 && photo.width > 0 && photo.height > 0) {
            const ExportSettings s = settings();
            const QSize source(photo.width, photo.height);
            // The original format keeps the source pixels, whatever the sizing controls say.
            const QSize output = s.format == ExportSettings::Original ? source : s.outputSize(source);
            // One multi-argument call, so that a "%" in the file name cannot
            // take the numbers' places.
            const QLocale locale;
            lines.append(tr("%1: %L2 × %L3 px → %L4 × %L5 px")
                             .arg(photo.fileName, locale.toString(source.width()),
                                  locale.toString(source.height()), locale.toString(output.width()),
                                  locale.toString(output.height())));
        }
    }
    m_summary->setText(lines.join(QStringLiteral("   \u00B7   ")));
    m_summary->setVisible(!lines.isEmpty());
}

// Text for the template editor: the parse error when the template is wrong, else the name the
// export service plans, else the template's own sample.
QString ExportDialog::exampleFor(const QString &templateText) const
{
    // The last section does not exist yet while the dialog is being built.
    if (!m_postApplication)
        return QString();
    ExportSettings s = settings();
    s.nameTemplate = templateText;
    const pk::services::NamingTemplate parsed = pk::services::NamingTemplate::parse(templateText);
    if (!parsed.error.isEmpty())
        return parsed.error;
    if (m_workspace && m_workspace->exportService() && !m_photos.isEmpty()) {
        // Asks for the first photo of the batch alone, with the edited template in place of the
        // one in the record.
        const QStringList names = m_workspace->exportService()->plannedFileNames({m_photos.first()}, s);
        if (!names.isEmpty())
            return names.first();
    }
    return parsed.sample(s.sequenceStart) + QLatin1Char('.') + s.fileExtension(QStringLiteral("jpg"));
}

} // namespace pk::ui
