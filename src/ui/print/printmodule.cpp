// The Print module's shell: construction and destruction, the actions, the
// centre preview, the toolbar, the setup buttons and the dialog hooks.
#include "ui/print/printmodule.h"

#include "services/selectionmodel.h"
#include "ui/shell/mainwindow.h"
#include "ui/theme/icons.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/dialogs/pathprompt.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

namespace pk::ui {

// Assembles the Print module's actions, preview, toolbar and setup buttons, and routes what the
// user does to the printing, paging and option methods. The actions must be built first, because
// the toolbar and the setup buttons look them up by id; syncControls and relayout come last, when
// the controls exist. The preview and the toolbar are created without a parent and held in guarded
// pointers, since the window may adopt or destroy them. Changes of the preview's view do not load
// images at once but restart a single-shot timer that ends in refreshPreviewImages.
PrintModule::PrintModule(QObject *parent)
    : OutputModule(QStringLiteral("print"), tr("Print"), QStringLiteral("Print Templates"), QStringLiteral("pkprint"),
                   parent)
    , m_options(defaultOptions())
    , m_pageLayout(defaultPageLayout())
{
    // An empty hook makes each of these setters install its default dialog.
    setChooseOutputFile({});
    setRunPrinterDialog({});
    setChooseIccFile({});
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &PrintModule::refreshPreviewImages);

    buildActions();
    buildCenter();
    buildToolbar();
    buildRightPanel();
    buildSetupButtons();
    syncControls();
    relayout();
}

PrintModule::~PrintModule()
{
    // The state is saved and the preview renders are cancelled while the context is still held, as
    // releaseContext ends it.
    saveState();
    cancelPreviewRenders();
    releaseContext();
    // The job lives under the context object and ends with it, so the pointer must not be kept
    // past releaseContext.
    m_job = nullptr;
    // Widgets the window took into its layout are the window's.
    for (QWidget *widget : {static_cast<QWidget *>(m_preview.data()), m_toolbar.data(),
                            static_cast<QWidget *>(m_rightPanel.data())}) {
        // A widget that was already destroyed reads as null through its guarded pointer, and one
        // with a parent is left to that parent.
        if (widget && !widget->parent())
            delete widget;
    }
}

PrintOptions PrintModule::defaultOptions()
{
    PrintOptions options;
    options.units = defaultUnits();
    return options;
}

void PrintModule::setChooseOutputFile(ChooseOutputFile hook)
{
    if (hook) {
        m_chooseOutputFile = std::move(hook);
        return;
    }
    m_chooseOutputFile = pathPrompt(PathKind::SaveFile);
}

// The default hook picks a dialog by purpose: "printOne" is accepted without one, "pageSetup"
// opens the page setup, and any other purpose opens the print dialog, where "print" only changes
// the title.
void PrintModule::setRunPrinterDialog(RunPrinterDialog hook)
{
    if (hook) {
        m_runPrinterDialog = std::move(hook);
        return;
    }
    m_runPrinterDialog = [this](const QString &purpose, QPrinter *printer) {
        if (purpose == QLatin1String("printOne"))
            return true;
        if (purpose == QLatin1String("pageSetup")) {
            // The window is read when the dialog opens, not when the hook is set, so the dialog
            // gets the window of the context current at that time.
            QPageSetupDialog dialog(printer, context().window);
            return dialog.exec() == QDialog::Accepted;
        }
        QPrintDialog dialog(printer, context().window);
        dialog.setWindowTitle(purpose == QLatin1String("print") ? tr("Print") : tr("Print Settings"));
        return dialog.exec() == QDialog::Accepted;
    };
}

void PrintModule::setChooseIccFile(ChooseIccFile hook)
{
    if (hook) {
        m_chooseIccFile = std::move(hook);
        return;
    }
    m_chooseIccFile = pathPrompt(PathKind::OpenFile);
}

QWidget *PrintModule::centerWidget()
{
    return m_preview.data();
}

QWidget *PrintModule::rightPanel()
{
    return m_rightPanel.data();
}

QWidget *PrintModule::toolbar()
{
    return m_toolbar.data();
}

QWidget *PrintModule::previewWidget() const
{
    return m_preview.data();
}

void PrintModule::buildActions()
{
    m_actions.add(QStringLiteral("print"), tr("Print…")).keys({"Ctrl+P"}).menu(menus::Print).onTriggered([this] {
        startPrint(true);
    });
    m_actions.add(QStringLiteral("printOne"), tr("Print One Copy"))
        .keys({"Ctrl+Alt+P"})
        .menu(menus::Print)
        .onTriggered([this] { startPrint(false); });
    m_actions.add(QStringLiteral("printToFile"), tr("Print to File…")).menu(menus::Print).onTriggered([this] {
        printToFile();
    });
    m_actions.addSeparator(menus::Print);
    m_actions.add(QStringLiteral("pageSetup"), tr("Page Setup…"))
        .keys({"Ctrl+Shift+P"})
        .menu(menus::Print)
        .onTriggered([this] { pageSetup(); });
    m_actions.add(QStringLiteral("printSettings"), tr("Print Settings…")).menu(menus::Print).onTriggered([this] {
        printSettingsDialog();
    });
    m_actions.addSeparator(menus::Print);
    m_actions.add(QStringLiteral("newTemplate"), tr("New Template…")).menu(menus::Print).onTriggered([this] {
        newTemplate();
    });
    m_actions.addSeparator(menus::Print);
    m_actions.add(QStringLiteral("firstPage"), tr("First Page"))
        .keys({"Ctrl+Shift+Left"})
        .icon("previous")
        .menu(menus::Print)
        .onTriggered([this] { showPage(0); });
    // The page number is not bounded here: from page 0 this passes -1, and Next Page on the last
    // page passes one past the end.
    m_actions.add(QStringLiteral("previousPage"), tr("Previous Page"))
        .keys({"Ctrl+Left"})
        .icon("chevron-left")
        .menu(menus::Print)
        .onTriggered([this] { showPage(m_currentPage - 1); });
    m_actions.add(QStringLiteral("nextPage"), tr("Next Page"))
        .keys({"Ctrl+Right"})
        .icon("chevron-right")
        .menu(menus::Print)
        .onTriggered([this] { showPage(m_currentPage + 1); });
    // Five pages give index 4; a layout without pages gives -1.
    m_actions.add(QStringLiteral("lastPage"), tr("Last Page"))
        .keys({"Ctrl+Shift+Right"})
        .icon("next")
        .menu(menus::Print)
        .onTriggered([this] { showPage(int(m_printLayout.pages.size()) - 1); });
    m_actions.addSeparator(menus::Print);
    // Triggering a checkable action flips its check mark before the handler runs, even if the zoom
    // mode was already set, so the controls are synced afterwards. The zoom goes to the preview
    // alone and does not run the change cycle, which would lay out again and mark the state dirty.
    m_actions.add(QStringLiteral("zoomFit"), tr("Zoom to Fit Page"))
        .icon("zoom-fit")
        .checkable(true)
        .menu(menus::Print)
        .onTriggered([this] {
            if (m_preview)
                m_preview->setZoomMode(PrintPreviewWidget::FitPage);
            syncControls();
        });
    m_actions.add(QStringLiteral("zoomActual"), tr("Zoom to 100%"))
        .icon("zoom-100")
        .checkable()
        .menu(menus::Print)
        .onTriggered([this] {
            if (m_preview)
                m_preview->setZoomMode(PrintPreviewWidget::ActualSize);
            syncControls();
        });
    // The toggled signal also fires when code sets the check mark. That is harmless during a sync,
    // because changeCycle does nothing then and the stored value is the one just shown.
    m_actions.add(QStringLiteral("showGuides"), tr("Show Guides"))
        .keys({"Ctrl+Shift+H"})
        .checkable()
        .menu(menus::Print)
        .onToggled([this](bool on) {
            m_options.showGuides = on;
            changeCycle();
        });
    m_actions.add(QStringLiteral("showRulers"), tr("Show Rulers"))
        .keys({"Ctrl+R"})
        .checkable()
        .menu(menus::Print)
        .onToggled([this](bool on) {
            m_options.rulers = on;
            changeCycle();
        });
}

void PrintModule::buildCenter()
{
    auto *preview = new PrintPreviewWidget();
    preview->setObjectName(QStringLiteral("print.preview"));
    m_preview = preview;
    // The requested size is ignored: previewImage gets the index alone and, being const, fetches
    // nothing. Loading is left to the timer.
    preview->setImageProvider([this](int index, const QSize &) { return previewImage(index); });
    // Each change starts the delay again, so changes at 0, 50 and 100 ms lead to one refresh at
    // about 220 ms.
    connect(preview, &PrintPreviewWidget::viewChanged, this, [this] { m_previewTimer.start(); });
    connect(preview, &PrintPreviewWidget::photoClicked, this, &PrintModule::onPreviewClicked);
}

// The index is a position in m_pagePhotos. It is checked against the present list, and the click
// is dropped without a workspace or selection model.
void PrintModule::onPreviewClicked(int index)
{
    pk::services::Workspace *ws = workspace();
    if (!ws || index < 0 || index >= m_pagePhotos.size() || !ws->selectionModel())
        return;
    const pk::catalog::PhotoId photo = m_pagePhotos.at(index);
    // A photo that is already selected only becomes the active one, so clicking through a multiple
    // selection does not go through select().
    if (ws->selectionModel()->isSelected(photo))
        ws->selectionModel()->setActive(photo);
    else
        ws->selectionModel()->select(photo);
}

// The default action gives the button its icon, enabled state and check mark and is triggered by a
// click, so it must exist already. The id "firstPage" gives the object name
// "print.firstPageButton".
QToolButton *PrintModule::makeToolButton(const QString &actionId, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action(actionId));
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("print.") + actionId + QStringLiteral("Button"));
    return button;
}

void PrintModule::buildToolbar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("print.toolbar"));
    m_toolbar = bar;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(tr("Use:"), bar));
    layout->addWidget(createSourceCombo(bar));
    // This stretch and the one after the page buttons share the spare width equally, which keeps
    // the page controls between the source choice and the zoom buttons.
    layout->addStretch(1);
    layout->addWidget(makeToolButton(QStringLiteral("firstPage"), bar));
    layout->addWidget(makeToolButton(QStringLiteral("previousPage"), bar));
    auto *label = new QLabel(bar);
    label->setObjectName(QStringLiteral("print.pageLabel"));
    label->setAlignment(Qt::AlignCenter);
    // While the page text needs less than 110 pixels the label keeps its width, so the arrows
    // beside it do not move from page to page.
    label->setMinimumWidth(110);
    m_pageLabel = label;
    layout->addWidget(label);
    layout->addWidget(makeToolButton(QStringLiteral("nextPage"), bar));
    layout->addWidget(makeToolButton(QStringLiteral("lastPage"), bar));
    layout->addStretch(1);
    layout->addWidget(makeToolButton(QStringLiteral("zoomFit"), bar));
    layout->addWidget(makeToolButton(QStringLiteral("zoomActual"), bar));
}

void PrintModule::buildSetupButtons()
{
    auto *box = new QWidget();
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto *pageSetup = new QPushButton(tr("Page Setup…"), box);
    pageSetup->setObjectName(QStringLiteral("print.pageSetupButton"));
    pageSetup->setToolTip(tr("Paper size and orientation"));
    auto *printSettings = new QPushButton(tr("Print Settings…"), box);
    printSettings->setObjectName(QStringLiteral("print.printSettingsButton"));
    printSettings->setToolTip(tr("Choose the printer and its options. Nothing is printed."));
    layout->addWidget(pageSetup);
    layout->addWidget(printSettings);
    // The buttons trigger the menu actions, so both ways run the same handler. Unlike the tool
    // buttons they have no default action and do not follow its text or enabled state.
    connect(pageSetup, &QPushButton::clicked, action(QStringLiteral("pageSetup")), &QAction::trigger);
    connect(printSettings, &QPushButton::clicked, action(QStringLiteral("printSettings")), &QAction::trigger);
    addLeftPanelWidget(box);
}

// The parent owns the module; with a null parent the caller has to delete it.
IModule *createPrintModule(QObject *parent)
{
    return new PrintModule(parent);
}

} // namespace pk::ui
