// The modal export dialog: the export presets on the left, the eight sections
// of one export's settings on the right, a summary line, the problem line and
// the Export button.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/exportsettings.h"
#include "services/watermark.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;

namespace pk::services {
class JsonPresetStore;
struct Preset;
class Workspace;
} // namespace pk::services

namespace pk::ui {

class PanelSection;
class TokenEdit;

// Describes how a set of photos is to be exported; it never exports. The
// caller runs it and, when exec returns Accepted, hands exportSettingsList
// (one entry per ticked preset, or the dialog's own settings) to the export
// service as one batch.
//
// GUI thread only. The workspace is not owned and may be null: then the
// preset list is empty, the watermark combo offers only "None" (and "Custom"),
// the file-name example comes from the template's sample and the summary has
// no photo line. The preset list does not follow changes that others make to
// the stores while the dialog is open; presets that vanished are skipped.
//
// While the dialog writes into its own controls (setSettings, populatePresets,
// the watermark combo's re-selection) an updating flag keeps the change
// reactions quiet; setSettings refreshes the enabling and the summary once at
// its end. The watermark combo reacts only to the user's activated.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    ExportDialog(pk::services::Workspace *workspace, const pk::catalog::PhotoIds &photos,
                 QWidget *parent = nullptr);
    ~ExportDialog() override;

    // The settings to run: one entry per ticked preset that the store still
    // knows (presets without a folder of their own take the dialog's
    // location), or the dialog's own settings when there is none.
    QList<pk::services::ExportSettings> exportSettingsList() const;

    // A new record read from the controls, with the dialog's watermark.
    pk::services::ExportSettings settings() const;
    // Writes the record into the controls; a value that no combo item carries
    // leaves that combo as it was.
    void setSettings(const pk::services::ExportSettings &settings);

    // The Export button: shows every problem of exportSettingsList once, in
    // the message line, or accepts.
    void tryAccept();
    // Applies the enabling rules to every control.
    void syncEnabled();
    // Re-selects the watermark combo's item, refreshes the watermark line, the
    // file-name example and the summary line.
    void updateSummary();
    // Runs the watermark editor on a copy of the dialog's watermark and takes
    // its result when accepted.
    void editWatermark();
    // Refills the watermark combo: "None", then the stored watermark presets.
    void populateWatermarks();

    // Rebuilds the preset list, keeping the ticks by id, and makes the row of
    // selectId current without loading it.
    void populatePresets(const QString &selectId);
    // Ids of the ticked preset rows, in list order.
    QStringList checkedPresetIds() const;
    // Id of the current row; empty when there is none.
    QString selectedPresetId() const;
    // The preset row with exactly this id; null for an empty or unknown id.
    QListWidgetItem *findPresetItem(const QString &id) const;
    // Saves the current settings as a user preset of "User Presets" and makes
    // it the current row; returns its id, or empty (with the store's refusal
    // in the message line) when nothing was saved.
    QString addPreset(const QString &name);
    // Replace the selected user preset with the current settings, or delete
    // it. Each returns whether the store changed; a store refusal is shown in
    // the message line; built-in presets are never touched.
    bool updatePreset();
    bool removePreset();

    // How often the enabling and the summary have been refreshed since
    // construction; lets tests see that a batch of writes refreshes once.
    struct RefreshCounts
    {
        int enabling = 0;
        int summaries = 0;
    };
    RefreshCounts refreshCounts() const { return m_counts; }

private:
    QWidget *buildPresets();
    QWidget *buildLocation();
    QWidget *buildNaming();
    QWidget *buildFileSettings();
    QWidget *buildSizing();
    QWidget *buildSharpening();
    QWidget *buildMetadata();
    QWidget *buildWatermark();
    QWidget *buildPostProcessing();

    void controlChanged();
    void chooseWatermark(int index);
    void selectPreset(QListWidgetItem *current);
    void askForPresetName();
    void setPresetButtons(const pk::services::Preset &preset);
    void showMessage(const QString &text);
    QString exampleFor(const QString &templateText) const;
    pk::catalog::PhotoId samplePhoto() const;
    pk::services::JsonPresetStore *exportStore() const;
    pk::services::JsonPresetStore *watermarkStore() const;

    pk::services::Workspace *m_workspace = nullptr;
    const pk::catalog::PhotoIds m_photos;
    pk::services::Watermark m_watermark;
    std::function<QString(const QString &)> m_exampleFunction;
    bool m_updating = false;
    // Image Sizing, Output Sharpening, Metadata and Watermarking, whose
    // contents are off for an export in the original format.
    QList<PanelSection *> m_formatSections;
    RefreshCounts m_counts;

    QListWidget *m_presets = nullptr;
    QPushButton *m_updatePreset = nullptr;
    QPushButton *m_removePreset = nullptr;

    QComboBox *m_destination = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QLineEdit *m_subfolder = nullptr;
    QComboBox *m_conflict = nullptr;
    QCheckBox *m_addToCatalog = nullptr;

    TokenEdit *m_nameTemplate = nullptr;
    QLineEdit *m_customText = nullptr;
    QSpinBox *m_sequenceStart = nullptr;

    QComboBox *m_format = nullptr;
    QSpinBox *m_quality = nullptr;
    QCheckBox *m_limitFileSize = nullptr;
    QSpinBox *m_limitFileSizeKb = nullptr;
    QComboBox *m_bitDepth = nullptr;
    QComboBox *m_tiffCompression = nullptr;
    QComboBox *m_colorSpace = nullptr;
    QLineEdit *m_iccProfile = nullptr;
    QPushButton *m_chooseIccProfile = nullptr;
    QComboBox *m_renderingIntent = nullptr;

    QComboBox *m_resize = nullptr;
    QSpinBox *m_resizeLongEdge = nullptr;
    QSpinBox *m_resizeWidth = nullptr;
    QSpinBox *m_resizeHeight = nullptr;
    QDoubleSpinBox *m_resizeMegapixels = nullptr;
    QDoubleSpinBox *m_resizePercent = nullptr;
    QCheckBox *m_dontEnlarge = nullptr;
    QDoubleSpinBox *m_dpi = nullptr;

    QComboBox *m_sharpenFor = nullptr;
    QComboBox *m_sharpenAmount = nullptr;

    QComboBox *m_metadata = nullptr;
    QCheckBox *m_removeLocation = nullptr;
    QCheckBox *m_keywordsAsHierarchy = nullptr;

    QComboBox *m_watermarkCombo = nullptr;
    QLabel *m_watermarkInfo = nullptr;

    QComboBox *m_postAction = nullptr;
    QLineEdit *m_postApplication = nullptr;
    QPushButton *m_chooseApplication = nullptr;

    QLabel *m_summary = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace pk::ui
