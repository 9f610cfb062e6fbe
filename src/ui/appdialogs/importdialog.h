// The modal "Import Photos" dialog: the sources on the left, the grid of the
// files a scan found in the middle, the import options on the right.
#pragma once

#include "services/importtypes.h"
#include "ui/dialogs/prompts.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <functional>

class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QThreadPool;
class QTreeWidget;
class QTreeWidgetItem;

namespace pk::services {
class Workspace;
}

namespace pk::ui {

class PanelSection;
class SegmentedControl;
class TagEdit;
class TokenEdit;

// Lets the user pick a source, shows what the workspace's import service
// finds there and collects which files to import and how. It never imports:
// after exec returns Accepted the caller reads checkedCandidates and
// importOptions and starts the import itself.
//
// GUI thread only. The workspace is not owned and may be null; then no scan
// ever starts. Scan results are taken only for the pending scan id, so a
// cancelled or superseded scan's late result is dropped. Thumbnails are
// decoded on the dialog's own pool (half the ideal thread count, 1 to 4) and
// delivered by queued calls; the destructor cancels the pending scan, drops
// the queued jobs and waits for the running ones, so nothing reaches a
// destroyed dialog.
//
// The options of the last accepted import ("import/lastOptions") and the
// named import presets ("import/presets") live in the default QSettings as
// import-options JSON (importoptions.h); a remembered move comes back as a
// copy, a preset keeps it.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // Lists the mounted volumes offered as sources.
    using VolumeLister = std::function<QList<pk::services::ImportVolume>()>;
    // Runs a dialog the import dialog opens over itself and returns its
    // result code.
    using DialogRunner = RunDialog;

    ImportDialog(pk::services::Workspace *workspace, QWidget *parent = nullptr);
    ~ImportDialog() override;

    // Replaces the volume lister for every dialog made afterwards (tests,
    // which cannot mount volumes); an empty function restores
    // ImportService::listVolumes.
    static void setVolumeLister(VolumeLister lister);
    // Replaces how the dialogs opened over the import dialog ("New Metadata
    // Preset") are run, for every import dialog (tests answer them); an empty
    // function restores exec.
    static void setDialogRunner(DialogRunner runner);

    // Makes the files and folders the chosen source and scans them; an empty
    // list leaves no source chosen.
    void setChosenPaths(const QStringList &paths);

    // The candidates whose grid items are checked, in grid order.
    QList<pk::services::ImportCandidate> checkedCandidates() const;
    // The options the controls describe, over the stored options. Turns the
    // keyword editor's pending input into keywords first.
    pk::services::ImportOptions importOptions() const;
    // Makes the options the stored options and writes them into the controls.
    void setOptions(const pk::services::ImportOptions &options);

    // Import presets: named option sets in the settings group
    // "import/presets", their names stored escaped. Saving overwrites a
    // preset of the same name and selects it in the preset list; applying
    // returns false, changing nothing, when no such preset is stored.
    void saveImportPreset(const QString &name);
    bool applyImportPreset(const QString &name);

    // The checked photos per folder below the destination root, as (folder
    // relative to the root, "" for the root itself; photo count), ordered by
    // the relative folder; empty in add mode or without a root.
    QList<QPair<QString, int>> destinationFolders() const;

Q_SIGNALS:
    // A scan result has been shown.
    void scanCompleted();

private:
    QWidget *buildSourcesPane();
    QWidget *buildGridPane();
    QWidget *buildOptionsPane();

    void populateSources();
    void expandSourceItem(QTreeWidgetItem *item);
    void chooseFolder();
    void chooseFiles();

    void startScan();
    void showScanResult(quint64 scanId, const QList<pk::services::ImportCandidate> &candidates);
    void rebuildGrid();
    void applyDuplicateRule();
    void setAllChecked(bool checked);
    QString checkedSummary() const;
    void updateCounts();
    void tryAccept();
    void updateModeHint(int mode);
    void syncEnabled();
    void refreshPresetLists();
    void newMetadataPreset();
    void fillImportPresetList();
    void saveImportPresetAsked();
    void restoreLastOptions();
    void rememberLastOptions(const pk::services::ImportOptions &options);
    void showMessage(const QString &text);
    // The options from the controls; the keyword editor's pending input is
    // committed only when asked (the destination preview leaves it alone).
    pk::services::ImportOptions optionsFromControls(bool commitKeywords) const;
    QList<QPair<QString, int>> destinationFoldersFor(const pk::services::ImportOptions &options) const;
    void updateDestinationPreview();

    QIcon placeholderIcon(const QString &suffix);
    void queueThumbnail(const QString &path);
    // Runs on the GUI thread for each decoded thumbnail.
    Q_INVOKABLE void deliverThumbnail(const QString &path, const QImage &image);

    pk::services::Workspace *m_workspace = nullptr;
    QStringList m_sourcePaths;
    quint64 m_pendingScan = 0;
    QList<pk::services::ImportCandidate> m_candidates;
    QList<QListWidgetItem *> m_items;
    QHash<QString, QListWidgetItem *> m_pathItems;
    // Decoded thumbnails of the current result, kept by path so that a
    // re-sort decodes nothing again; emptied when a scan starts.
    QHash<QString, QIcon> m_thumbnails;
    // One drawn placeholder per upper-case suffix.
    QHash<QString, QIcon> m_placeholders;
    pk::services::ImportOptions m_options;
    bool m_updating = false;

    SegmentedControl *m_mode = nullptr;
    QLabel *m_modeHint = nullptr;
    QTreeWidget *m_sources = nullptr;
    QCheckBox *m_recursive = nullptr;
    QListWidget *m_grid = nullptr;
    QComboBox *m_sort = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_count = nullptr;
    // The options pane.
    QCheckBox *m_buildPreviews = nullptr;
    QComboBox *m_standardPreviews = nullptr;
    QCheckBox *m_skipDuplicates = nullptr;
    QCheckBox *m_secondCopy = nullptr;
    QWidget *m_secondCopyRow = nullptr;
    QLineEdit *m_backupFolder = nullptr;
    QPushButton *m_backupBrowse = nullptr;
    PanelSection *m_renamingSection = nullptr;
    QCheckBox *m_rename = nullptr;
    TokenEdit *m_template = nullptr;
    QLineEdit *m_customText = nullptr;
    QSpinBox *m_sequenceStart = nullptr;
    QComboBox *m_developPreset = nullptr;
    QComboBox *m_metadataPreset = nullptr;
    TagEdit *m_keywords = nullptr;
    QCheckBox *m_addToCollection = nullptr;
    QComboBox *m_collection = nullptr;
    PanelSection *m_destinationSection = nullptr;
    QLineEdit *m_destinationRoot = nullptr;
    QComboBox *m_subfolder = nullptr;
    QComboBox *m_dateFormat = nullptr;
    QLineEdit *m_customSubfolder = nullptr;
    QTreeWidget *m_preview = nullptr;
    QLabel *m_message = nullptr;
    QComboBox *m_preset = nullptr;
    QPushButton *m_import = nullptr;
    // A child named "import.thumbnailPool"; the destructor empties it and
    // waits for its running jobs before anything else goes.
    QThreadPool *m_thumbnailPool = nullptr;
    // Set by the destructor: a thumbnail job waiting for its share of the
    // read budget gives up rather than hold the closing dialog.
    std::atomic_bool m_closing{false};
};

} // namespace pk::ui
