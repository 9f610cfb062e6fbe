// The Library grid's context menu: the module's own actions, grouped as in
// the menu bar, over a photo; selection and import over empty space.
#include "ui/library/librarymodule.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "ui/library/librarycore.h"
#include "ui/library/photogridview.h"
#include "ui/shell/mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

namespace pk::ui {

void LibraryModule::showContextMenu(PhotoId id, const QPoint &globalPos)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog || !m_center)
        return;

    QMenu menu(m_grid);
    menu.setObjectName(QStringLiteral("libraryContextMenu"));
    // Entries name actions by id; one the table does not hold is left out.
    const auto add = [this](QMenu *target, std::initializer_list<const char *> ids) {
        for (const char *actionId : ids) {
            if (QAction *found = action(QStringLiteral("library.") + QLatin1String(actionId)))
                target->addAction(found);
        }
    };
    const auto submenu = [&menu, &add](const QString &title, std::initializer_list<const char *> ids) {
        add(menu.addMenu(title), ids);
    };

    if (id == 0) {
        add(&menu, {"selectAll", "selectNone"});
        menu.addSeparator();
        QAction *import = menu.addAction(tr("Import…"));
        import->setObjectName(QStringLiteral("libraryContextImport"));
        connect(import, &QAction::triggered, this, [this] { m_core->runCommand(MainWindow::commandName(MainWindow::Command::Import)); });
        runMenu(&menu, globalPos);
        return;
    }

    add(&menu, {"viewLoupe", "viewCompare", "viewSurvey"});
    menu.addSeparator();
    submenu(tr("Set Rating"), {"setRating0", "setRating1", "setRating2", "setRating3", "setRating4", "setRating5"});
    submenu(tr("Set Flag"), {"flagPick", "flagUnflag", "flagReject"});
    submenu(tr("Set Colour Label"), {"labelRed", "labelYellow", "labelGreen", "labelBlue", "labelPurple", "labelNone"});
    menu.addSeparator();
    add(&menu, {"addToQuickCollection", "addToTargetCollection", "createVirtualCopy"});
    submenu(tr("Stacking"), {"groupIntoStack", "unstack", "toggleStack", "autoStack"});
    add(&menu, {"rotateLeft", "rotateRight"});
    menu.addSeparator();
    submenu(tr("Develop Settings"), {"copySettings", "pasteSettings", "syncSettings"});
    submenu(tr("Metadata"), {"syncMetadata", "editCaptureTime", "saveMetadata", "readMetadata"});
    menu.addSeparator();
    add(&menu, {"editInVantrel", "showInExplorer", "goToFolder"});
    // A photo deleted meanwhile reads as an empty record: not missing.
    if (catalog->photo(id).missing)
        add(&menu, {"locatePhoto"});
    menu.addSeparator();
    add(&menu, {"removePhotos"});
    runMenu(&menu, globalPos);
}

} // namespace pk::ui
