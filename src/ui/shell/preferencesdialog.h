// The Preferences dialog: the application preferences on eight pages, the
// open catalog's own options, and the size of its preview cache.
#pragma once

#include "ui/shell/apppreferences.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace pk::services {
class Workspace;
} // namespace pk::services

namespace pk::ui {

// Edits a copy of the preferences it is given; it stores nothing itself.
// The owner reads preferences() and catalogOptions() back each time applied
// is emitted (Apply, and OK before the dialog closes).
//
// GUI thread only. The workspace may be null for the whole run; it must
// outlive the dialog. The preview cache is measured on the global thread
// pool; only the newest measurement writes the cache label.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    // The catalog's own options shown on the Catalog page.
    struct CatalogOptions
    {
        int backupPolicy = 2;
        QString backupFolder;
        bool autoWriteXmp = false;

        // Writes what differs from the workspace (an empty folder keeps the
        // stored one). Nothing happens without a workspace. False when the
        // catalog refused a write; its lastError tells why.
        bool applyTo(pk::services::Workspace *workspace) const;
    };

    PreferencesDialog(const AppPreferences &preferences, pk::services::Workspace *workspace,
                      QWidget *parent = nullptr);
    ~PreferencesDialog() override;

    void setPreferences(const AppPreferences &preferences);
    AppPreferences preferences() const;
    CatalogOptions catalogOptions() const;
    void updateCacheInfo();

Q_SIGNALS:
    void applied();

private:
    QFormLayout *addPage(const QString &title, const QString &marker = QString());
    QLabel *addHint(QFormLayout *form, const QString &text);
    QWidget *pathRow(QLineEdit **edit, QPushButton **button, const QString &editName);
    void buildGeneral();
    void buildCatalog();
    void buildPreviews();
    void buildExternalEditing();
    void buildPerformance();
    void buildFileHandling();
    void buildInterface();
    void buildUpdates();
    void loadCatalogOptions();
    void syncStartCatalog();
    void chooseSpecificCatalog();
    void chooseBackupFolder();
    void chooseEditor();
    void purgeCache();
    void onPageChanged(int row);

    pk::services::Workspace *m_workspace = nullptr;
    QListWidget *m_pages = nullptr;
    QStackedWidget *m_stack = nullptr;
    QComboBox *m_theme = nullptr;
    QComboBox *m_language = nullptr;
    QCheckBox *m_autoCheckUpdates = nullptr;
    QComboBox *m_startCatalog = nullptr;
    QLineEdit *m_specificCatalog = nullptr;
    QPushButton *m_specificCatalogChoose = nullptr;
    QComboBox *m_backupPolicy = nullptr;
    QLineEdit *m_backupFolder = nullptr;
    QPushButton *m_backupFolderChoose = nullptr;
    QCheckBox *m_autoWriteXmp = nullptr;
    QComboBox *m_previewSize = nullptr;
    QComboBox *m_previewQuality = nullptr;
    QSpinBox *m_discardDays = nullptr;
    QLabel *m_cacheInfo = nullptr;
    QPushButton *m_purgeCache = nullptr;
    QLineEdit *m_editorPath = nullptr;
    QLabel *m_editorDetected = nullptr;
    QComboBox *m_editBitDepth = nullptr;
    QComboBox *m_editColorSpace = nullptr;
    QSpinBox *m_renderThreads = nullptr;
    QSpinBox *m_decodeCacheMb = nullptr;
    QCheckBox *m_pairRawAndJpeg = nullptr;
    QComboBox *m_illegalReplacement = nullptr;
    QComboBox *m_panelFontSize = nullptr;
    QSlider *m_lightsOutDim = nullptr;
    QLabel *m_lightsOutValue = nullptr;
    QCheckBox *m_gridCellExtras = nullptr;
    QComboBox *m_updateChannel = nullptr;
    // Bumped by every measurement; a finished run writes only when it is
    // still the newest.
    int m_cacheGeneration = 0;
};

} // namespace pk::ui
