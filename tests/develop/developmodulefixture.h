// Helpers of the Develop module's tests: the whole module on a real
// workspace, its widgets placed in a main window shown offscreen, a photo
// list over the catalog and a context whose showToast records the texts.
#pragma once

#include "developfixture.h"
#include "workspacetestaccess.h"

#include "catalog/query.h"
#include "services/developcontroller.h"
#include "services/photolistmodel.h"
#include "services/workspace.h"
#include "ui/develop/developcanvas.h"
#include "ui/develop/developmodule.h"
#include "ui/develop/developsession.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QSettings>
#include <QVBoxLayout>

namespace pk::test {

// Builds a whole Develop module for a test and drives it through its window. modulePhotos()
// describes the photos; ModuleFixture opens a workspace on them, fills a context with that
// workspace and a photo list, and places the module's widgets in a shown window. Construction
// leaves the module without the context: start() hands it over, activates the module and opens a
// photo, so it comes before input or open(). After that, open() changes the photo, settled() waits
// for the session, and the short accessors read the state back.
inline QList<DevelopPhoto> modulePhotos(int count, DevelopPhoto::Kind first = DevelopPhoto::Jpeg)
{
    QList<DevelopPhoto> list;
    for (int i = 0; i < count; ++i) {
        DevelopPhoto photo;
        // Only the photo at index 0 takes the given kind. modulePhotos(3, Dng) yields one 64 x 48
        // DNG followed by two 120 x 80 JPEGs.
        photo.kind = i == 0 ? first : DevelopPhoto::Jpeg;
        photo.width = photo.kind == DevelopPhoto::Dng ? 64 : 120;
        photo.height = photo.kind == DevelopPhoto::Dng ? 48 : 80;
        list << photo;
    }
    return list;
}

// The settings file the module writes its column layout to.
inline void useAppIdentity()
{
    // A default-constructed QSettings picks its storage from these two names, so the fixture sets
    // them before it creates the module.
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
}

struct ModuleFixture
{
    explicit ModuleFixture(const QList<DevelopPhoto> &photos = modulePhotos(3), bool withToast = true)
        : space(std::make_unique<DevelopWorkspace>(photos))
    {
        useAppIdentity();
        module = std::make_unique<pk::ui::DevelopModule>();
        list = std::make_unique<pk::services::PhotoListModel>(space->catalog(), space->workspace->previewCache());
        list->setQuery(pk::catalog::Query());
        context.workspace = space->workspace.get();
        context.photoList = list.get();
        if (withToast)
            context.showToast = [this](const QString &text) { toasts << text; };
        place();
    }
    ~ModuleFixture()
    {
        // The empty context goes in while the list and the workspace still exist, so the module
        // gets to drop them before they are destroyed.
        if (module)
            module->setContext(pk::ui::ModuleContext());
        // The layouts made the window the parent of the module's widgets, so they die here with
        // it. The list follows the module that was given its pointer, and the workspace, declared
        // first, goes last.
        window.reset();
        module.reset();
        list.reset();
    }

    // The module's widgets in a main window, the actions on it, shown and active.
    void place()
    {
        window = std::make_unique<QMainWindow>();
        auto *central = new QWidget;
        auto *column = new QVBoxLayout(central);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(module->toolbar());
        auto *row = new QHBoxLayout;
        row->addWidget(module->leftPanel());
        row->addWidget(module->centerWidget(), 1);
        row->addWidget(module->rightPanel());
        column->addLayout(row, 1);
        window->setCentralWidget(central);
        for (const pk::ui::MenuContribution &entry : module->menuContributions()) {
            // Contributions without an action are skipped. Adding the others to the window lets
            // their shortcuts fire without a menu bar.
            if (entry.action)
                window->addAction(entry.action);
        }
        // A fixed ratio of 1.0 keeps view sizes independent of the screen the tests run on.
        module->canvas()->afterView()->setDevicePixelRatioOverride(1.0);
        module->canvas()->beforeView()->setDevicePixelRatioOverride(1.0);
        window->resize(1300, 900);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    // Context, activation and the first photo, rendered.
    bool start(int index = 0)
    {
        module->setContext(context);
        module->activate();
        return open(index);
    }
    bool open(int index)
    {
        space->selection()->select(space->ids[index]);
        // Both conditions are needed: a settled session alone could still be showing the previous
        // photo.
        return QTest::qWaitFor([this, index] { return session()->photo() == space->ids[index] && session()->isSettled(); },
                               kWaitMs);
    }
    bool settled()
    {
        return QTest::qWaitFor([this] { return session()->isSettled(); }, kWaitMs);
    }

    pk::ui::DevelopSession *session() const { return module->session(); }
    pk::ui::DevelopCanvas *canvas() const { return module->canvas(); }
    pk::ui::ImageView *view() const { return module->canvas()->afterView(); }
    pk::services::DevelopController *controller() const { return space->workspace->developController(); }
    QAction *action(const char *name) const { return module->action(QLatin1String(name)); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
    }

    std::unique_ptr<DevelopWorkspace> space;
    std::unique_ptr<pk::ui::DevelopModule> module;
    std::unique_ptr<pk::services::PhotoListModel> list;
    std::unique_ptr<QMainWindow> window;
    pk::ui::ModuleContext context;
    QStringList toasts;
};

} // namespace pk::test
