// The Print module: the output module that lays the source photos out on
// pages, shows them in the print preview and prints them. Its state is the
// print settings, its own options and the paper; templates and the stored
// state hold the three as {"settings", "options", "page"}.
#pragma once

#include "catalog/photorecord.h"
#include "services/print/printjob.h"
#include "services/print/printlayout.h"
#include "services/print/printsettings.h"
#include "ui/output/outputmodule.h"
#include "ui/print/printoptions.h"
#include "ui/print/printpreviewwidget.h"
#include "ui/widgets/panelbinder.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

class QCheckBox;
class QPrinter;
class QToolButton;

namespace pk::services {
struct RenderResult;
} // namespace pk::services

namespace pk::ui {

// Derived state (the page photo list, the computed layout, the current page
// and the preview's image tables) is rebuilt by relayout after every change
// of the state; every edit ends with the change cycle (relayout,
// syncControls, markStateDirty) unless controls are being synced. Preview
// images are fetched 120 ms after the last change, at the size the preview
// needs, tagged "print-preview/<id>", and only while the module is current;
// results with other tags are ignored. Per workspace (refresh) the module
// makes a print job under the base's context object, so it and every
// service connection end with the context. Widgets the window adopted are
// the window's; the module deletes only those it still owns. Dialogs go
// through the two replaceable hooks. GUI thread only.
class PrintModule : public OutputModule
{
    Q_OBJECT
public:
    // Asks for the file to print to, starting at the suggested path; the
    // title and filter name the target ("Print to PDF File", "PDF (*.pdf)";
    // "Print to JPEG Files", "JPEG (*.jpg)").
    using ChooseOutputFile = AskPath;
    // (purpose, printer) -> accepted, or true when no dialog was needed.
    using RunPrinterDialog = std::function<bool(const QString &purpose, QPrinter *printer)>;
    // Asks for an ICC profile file to open, starting in a folder.
    using ChooseIccFile = AskPath;

    // Cells a preview image table keeps before dropping images of other pages.
    static constexpr int kMaxRenderedImages = 96;
    static constexpr int kMaxThumbnails = 600;
    static constexpr int kPreviewDelayMs = 120;

    explicit PrintModule(QObject *parent = nullptr);
    ~PrintModule() override;

    // IModule
    QWidget *centerWidget() override;
    QWidget *rightPanel() override;
    QWidget *toolbar() override;
    QList<MenuContribution> menuContributions() override;
    // Cancels the preview renders still on their way in the catalog being
    // left, then takes the new context as every output module does.
    void setContext(const ModuleContext &context) override;

    // The output base's operations, public for the window's tests.
    QList<pk::services::Preset> builtInTemplates() const override;
    QJsonObject settingsJson() const override;
    void applySettingsJson(const QJsonObject &json, bool asTemplate) override;
    QStringList templateKeys() const override;

    const pk::services::PrintSettings &settings() const { return m_settings; }
    const PrintOptions &options() const { return m_options; }
    const QPageLayout &pageLayout() const { return m_pageLayout; }
    // Each setter stores the value and runs the change cycle.
    void setSettings(const pk::services::PrintSettings &settings);
    void setOptions(const PrintOptions &options);
    void setPageLayout(const QPageLayout &layout);
    // The module's default options: the record's with the locale's units.
    static PrintOptions defaultOptions();

    const pk::services::PrintLayout &printLayout() const { return m_printLayout; }
    const pk::catalog::PhotoIds &pagePhotos() const { return m_pagePhotos; }
    int currentPage() const { return m_currentPage; }
    // The page size in points the layout is computed for.
    QSizeF pageSizePoints() const;

    QAction *action(const QString &id) const { return m_actions.action(id); }
    PrintPreviewWidget *preview() const { return m_preview.data(); }
    QLabel *pageLabel() const { return m_pageLabel.data(); }
    const pk::services::PrintReport &lastReport() const { return m_lastReport; }

    void setChooseOutputFile(ChooseOutputFile hook);
    void setRunPrinterDialog(RunPrinterDialog hook);
    void setChooseIccFile(ChooseIccFile hook);
    const ChooseOutputFile &chooseOutputFile() const { return m_chooseOutputFile; }
    const RunPrinterDialog &runPrinterDialog() const { return m_runPrinterDialog; }
    QPushButton *printButton() const { return m_printButton.data(); }
    QPushButton *printOneButton() const { return m_printOneButton.data(); }

    // The print road. startPrint prints on the printer (with the print
    // dialog, or one copy without it) or, for the file targets, goes to
    // printToFile. Refusals are shown as error messages.
    void startPrint(bool withDialog);
    void printToFile();
    pk::services::OpResult printToJpeg(const QString &folder, const QString &baseName);
    pk::services::OpResult printToPdf(const QString &path);
    void prepareJob();
    // Made on first use, full page, in the module's page layout.
    QPrinter *printer();
    void pageSetup();
    void printSettingsDialog();
    void chooseIccProfile();
    void reportStartResult(const pk::services::OpResult &result);
    // A printer that can take a job: valid, and not a PDF writer without a
    // file (what Qt falls back to on a system without printers).
    static bool isUsablePrinter(const QPrinter *printer);
    pk::services::PrintJob *job() const { return m_job; }

    void relayout();
    void showPage(int page);
    void updatePageControls();
    QStringList currentPageCaptions();
    void syncActivePhoto(bool showActivePage);
    QImage previewImage(int index) const;
    void refreshPreviewImages();
    void cancelPreviewRenders();
    void invalidatePhotos(const pk::catalog::PhotoIds &ids);
    void syncControls();
    // relayout, syncControls and markStateDirty, unless controls are syncing.
    void changeCycle();

    // Whether a photo last asked at requestedLongEdge must be asked again
    // for neededLongEdge: only when the old request is below 95 % of it.
    static bool needsRender(int requestedLongEdge, int neededLongEdge);

    // The image tables, readable for tests and benchmarks.
    int requestedLongEdge(pk::catalog::PhotoId id) const { return m_requested.value(id, 0); }
    bool hasRenderedImage(pk::catalog::PhotoId id) const { return m_rendered.contains(id); }
    bool hasThumbnail(pk::catalog::PhotoId id) const { return m_thumbnails.contains(id); }
    int renderedImageCount() const { return int(m_rendered.size()); }
    // Preview renders asked since construction.
    int previewRequestCount() const { return m_previewRequests; }
    const QTimer &previewTimer() const { return m_previewTimer; }

    // "print-preview/<id>".
    static QString previewTag(pk::catalog::PhotoId id);

Q_SIGNALS:
    void layoutChanged();
    void printFinished(const pk::services::PrintReport &report);

protected:
    void photoListChanged() override;
    void refresh() override;
    void onActivate() override;
    void onDeactivate() override;
    QWidget *previewWidget() const override;

private:
    void buildActions();
    void buildCenter();
    void buildToolbar();
    void buildRightPanel();
    // The right panel's sections, each bound to the settings and options
    // through m_binder, and the print buttons below them.
    void buildStyleSection();
    void buildImageSection();
    void buildLayoutSection();
    void buildGuidesSection();
    void buildPageSection();
    void buildJobSection();
    QList<QWidget *> sharpeningRows();
    QWidget *colorManagementRow();
    void buildPrintButtons();
    SliderRow *lengthSlider(const QString &key, const QString &label, std::function<double()> maximum,
                            std::function<double()> getter, std::function<void(double)> setter);
    SliderRow *marginSlider(const QString &key, const QString &label, double pk::services::PrintSettings::*field,
                            bool horizontal);
    QCheckBox *settingsCheck(const QString &key, const QString &label, bool pk::services::PrintSettings::*field);
    QCheckBox *optionsCheck(const QString &key, const QString &label, bool PrintOptions::*field);
    void buildSetupButtons();
    QToolButton *makeToolButton(const QString &actionId, QWidget *parent);
    void onPreviewClicked(int index);
    void onRenderFinished(const pk::services::RenderResult &result);
    void onThumbnailReady(pk::catalog::PhotoId id, const QImage &image);
    void onPhotosChanged(const pk::catalog::PhotoIds &ids);
    void onPrintFinished(const pk::services::PrintReport &report);
    // Shows the running message and answers true while a job runs.
    bool refuseWhileRunning();
    void fetchRecords(const pk::catalog::PhotoIds &ids);

    pk::services::PrintSettings m_settings;
    PrintOptions m_options;
    QPageLayout m_pageLayout;
    pk::services::PrintLayout m_printLayout;
    pk::catalog::PhotoIds m_pagePhotos;
    int m_currentPage = 0;
    QPointer<PrintPreviewWidget> m_preview;
    QPointer<QWidget> m_toolbar;
    QPointer<PanelColumn> m_rightPanel;
    QPointer<QLabel> m_pageLabel;
    QPointer<QPushButton> m_printButton;
    QPointer<QPushButton> m_printOneButton;
    PanelBinder m_binder{this, [this] { changeCycle(); }};
    bool m_syncing = false;
    QHash<pk::catalog::PhotoId, QImage> m_thumbnails;
    QHash<pk::catalog::PhotoId, QImage> m_rendered;
    QHash<pk::catalog::PhotoId, int> m_requested;
    QHash<pk::catalog::PhotoId, pk::catalog::PhotoRecord> m_records;
    QTimer m_previewTimer;
    pk::services::PrintJob *m_job = nullptr;
    pk::services::PrintReport m_lastReport;
    std::unique_ptr<QPrinter> m_printer;
    ChooseOutputFile m_chooseOutputFile;
    RunPrinterDialog m_runPrinterDialog;
    ChooseIccFile m_chooseIccFile;
    int m_previewRequests = 0;
};

// Makes the Print module with the parent and returns its module interface.
IModule *createPrintModule(QObject *parent);

} // namespace pk::ui
