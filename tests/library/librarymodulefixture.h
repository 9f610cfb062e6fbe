// Shared pieces of the Library module tests: the module over a real
// workspace whose photos are JPEG files, placed in an offscreen host widget
// the way the window places it (columns, top bar, centre, toolbar), with a
// context whose functions record what they are given.
#pragma once

#include "testmain.h"

#include "photogridfixture.h"

#include "ui/library/compareview.h"
#include "ui/library/filterbar.h"
#include "ui/library/histogrampanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/librarymodule.h"
#include "ui/library/libraryquery.h"
#include "ui/library/loupeview.h"
#include "ui/library/photogridview.h"
#include "ui/library/surveyview.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace pk::test {

// Photos a..e: 300 x 200 JPEGs with ratings 0..4, every other one picked.
inline GridPhoto gridPhoto(int rating, int flag = 0, bool missing = false)
{
    GridPhoto photo;
    photo.rating = rating;
    photo.flag = flag;
    photo.missing = missing;
    return photo;
}

inline QList<GridPhoto> moduleTestPhotos(int count = 5)
{
    QList<GridPhoto> photos;
    for (int i = 0; i < count; ++i) {
        GridPhoto photo;
        photo.rating = i % 6;
        photo.flag = i % 2 == 0 ? 1 : 0;
        photos << photo;
    }
    return photos;
}

class ModuleFixture
{
public:
    explicit ModuleFixture(const QList<GridPhoto> &photos = moduleTestPhotos())
        : data(photos)
    {
        module = std::make_unique<pk::ui::LibraryModule>(nullptr);
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("moduleHost"));
        auto *row = new QHBoxLayout(host.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(module->leftPanel());
        auto *middle = new QVBoxLayout;
        middle->addWidget(module->topBar());
        middle->addWidget(module->centerWidget(), 1);
        middle->addWidget(module->toolbar());
        row->addLayout(middle, 1);
        row->addWidget(module->rightPanel());
        host->resize(1280, 800);
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get()))
            qWarning("the module host was not exposed");
    }

    // A context over the fixture's workspace and its photo list.
    pk::ui::ModuleContext context()
    {
        pk::ui::ModuleContext c;
        c.workspace = data.space.workspace.get();
        c.photoList = data.model.get();
        c.showToast = [this](const QString &text) { toasts << text; };
        c.switchModule = [this](const QString &id) { commands << QStringLiteral("switch:") + id; };
        c.runCommand = pk::test::windowCommands(&commands);
        return c;
    }

    // Hands the module the context and makes it current.
    void start()
    {
        module->setContext(context());
        module->activate();
    }

    pk::ui::LibraryCore *core() const { return module->core(); }
    pk::services::SelectionModel *selection() const { return data.selection(); }
    pk::ui::LibraryQuery *query() const { return core()->query(); }
    pk::catalog::Catalog *catalog() const { return data.space.catalog(); }
    QStackedWidget *center() const { return static_cast<QStackedWidget *>(module->centerWidget()); }
    template<typename T>
    T *find(const QString &name) const
    {
        return host->findChild<T *>(name);
    }
    pk::ui::PhotoGridView *grid() const { return find<pk::ui::PhotoGridView>(QStringLiteral("libraryGrid")); }
    pk::ui::LoupeView *loupe() const { return find<pk::ui::LoupeView>(QStringLiteral("libraryLoupe")); }
    pk::ui::CompareView *compare() const { return find<pk::ui::CompareView>(QStringLiteral("libraryCompare")); }
    pk::ui::SurveyView *survey() const { return find<pk::ui::SurveyView>(QStringLiteral("librarySurvey")); }
    pk::ui::FilterBar *filterBar() const { return host->findChild<pk::ui::FilterBar *>(); }
    pk::ui::HistogramPanel *histogram() const { return host->findChild<pk::ui::HistogramPanel *>(); }
    pk::ui::PanelColumn *column(const char *name) const { return find<pk::ui::PanelColumn>(QLatin1String(name)); }
    QAction *action(const QString &id) const { return module->action(QStringLiteral("library.") + id); }
    void trigger(const QString &id) const
    {
        QAction *a = action(id);
        if (!a)
            qFatal("no action %s", qPrintable(id));
        a->trigger();
    }
    pk::catalog::PhotoRecord record(pk::catalog::PhotoId id) const { return catalog()->photo(id); }

    GridFixture data;
    QStringList toasts;
    QStringList commands;
    std::unique_ptr<pk::ui::LibraryModule> module;
    // Declared last, so deleted first: the widgets it took go with it, as
    // they go with the window, before the module.
    std::unique_ptr<QWidget> host;
};

// The texts of a menu's entries in order, separators as "-", submenus as
// "title>" followed by their entries and "<".
inline QStringList menuEntries(const QMenu *menu)
{
    QStringList entries;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            entries << QStringLiteral("-");
        } else if (a->menu()) {
            entries << a->text() + QLatin1Char('>');
            entries << menuEntries(a->menu());
            entries << QStringLiteral("<");
        } else {
            entries << (a->objectName().isEmpty() ? a->text() : a->objectName());
        }
    }
    return entries;
}

} // namespace pk::test
