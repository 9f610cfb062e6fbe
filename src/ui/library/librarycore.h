// The Library's controller: the live handles on the open catalog, its
// selection, its photo list and the Library query; the relayed change
// signals; the target photos, view mode and auto sync; the per-catalog
// Library state; the sources, the selection commands and the prompts.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/query.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "ui/dialogs/prompts.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QWidget;

namespace pk::catalog {
class Catalog;
struct PhotoRecord;
} // namespace pk::catalog

namespace pk::services {
class PhotoListModel;
class SelectionModel;
class Workspace;
} // namespace pk::services

namespace pk::ui {

class LibraryQuery;
class LibraryCorePrivate;
struct Checklist;
struct LibraryPrompts;
class PhotoImageHub;
struct ModuleContext;

// The Library's centre view.
enum class ViewMode : int { Grid = 0, Loupe = 1, Compare = 2, Survey = 3 };

// One controller per Library module, its child. GUI thread only.
//
// setContext takes the window's module context: it saves the Library state
// of the catalog being left, drops every connection, takes the new handles
// (guarded: a catalog closed under the controller leaves them null), makes
// the connections again and restores the new catalog's state, then emits
// contextChanged, queryChanged, listChanged and selectionChanged in this
// order. An operation whose handles are gone does nothing and reports
// nothing. The Library state lives in the application settings under
// settingsGroup(): "query", "viewMode" and "autoSync".
//
// Every question goes through its member of prompts(), which starts as the
// modal dialog over the context's window. Cancelling is an answer, never a
// failure.
class LibraryCore : public QObject
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;

    explicit LibraryCore(QObject *parent = nullptr);
    ~LibraryCore() override;

    void setContext(const ModuleContext &context);

    // Null once the object is gone (or without a catalog).
    pk::services::Workspace *workspace() const;
    pk::catalog::Catalog *catalog() const;
    pk::services::SelectionModel *selectionModel() const;
    pk::services::PhotoListModel *listModel() const;
    LibraryQuery *query() const;
    // The image supply of the large views, a child of this controller; its
    // services follow every context change.
    PhotoImageHub *imageHub() const;
    // The parent of every dialog a prompt shows; may be null.
    QWidget *window() const;
    ViewMode viewMode() const;
    bool autoSync() const;

    // The active photo, 0 when none.
    PhotoId activePhoto() const;
    // Grid, survey or auto sync: the whole selection in selection order;
    // otherwise the active photo alone (empty when none).
    PhotoIds targetPhotos() const;
    // Whether the target photos are these, in any order.
    bool targetsAre(const PhotoIds &photos) const;

    void showToast(const QString &text) const;
    void runCommand(const QString &command) const;

    void setViewMode(ViewMode mode);
    void setAutoSync(bool on);

    // "library/<catalog id>" (an id that is not plain letters, digits and
    // "-" up to 64 characters becomes its SHA-1 in hex), or "library/none".
    QString settingsGroup() const;
    void saveState();
    void restoreState();

    void showAllPhotographs();
    void showFolder(qint64 folderId);
    void showCollection(pk::catalog::CollectionId id);
    void showKeyword(qint64 keywordId);
    void showMissingPhotographs();
    void showPreviousImport();
    void showQuickCollection();
    // The Quick Collection, or a regular collection, is the source.
    bool sourceHasCustomOrder() const;

    void selectAll();
    PhotoId nextPhoto();
    PhotoId previousPhoto();
    void invertSelection();
    // 1 picked, -1 rejected, anything else unflagged.
    void selectByFlag(int flag);
    void selectByRating(int rating);
    // 0 selects the photos without a colour label.
    void selectByLabel(int label);
    // Selects the photos of the current source and filter that also match
    // the rule, in the list's order, the first of them active. The query
    // itself does not change.
    void selectMatching(const pk::catalog::Rule &rule);

    // Rating, flag and colour label. The "Targets" commands work on the
    // target photos, toast their outcome and may advance (autoAdvance); the
    // setters take photos of their own and report nothing. A write the
    // catalog refuses toasts the catalog's error and does not advance.
    // Ratings are clamped to 0..5; labels are 0 none, 1 red .. 5 purple.
    void rateTargets(int rating);
    // The active photo's rating plus delta goes to every target.
    void adjustRating(int delta);
    void setRating(const PhotoIds &ids, int rating);
    // 1 picked, 0 unflagged, -1 rejected.
    void flagTargets(int flag);
    void togglePick();
    void setFlag(const PhotoIds &ids, int flag);
    // The label the reference photo (active, else first target) already has
    // is taken off instead.
    void labelTargets(int label);
    void setColorLabel(const PhotoIds &ids, int label);
    // Toasts text; while Shift is held or Caps Lock is on and exactly one
    // photo is selected, moves the selection to the next listed photo.
    void autoAdvance(const QString &text);
    // "title", "caption", "copyright" or "creator" of the given photos, or
    // of the targets when ids is empty; any other field name does nothing.
    void setMetadataText(const QString &field, const QString &value, const PhotoIds &ids = {});
    // Names are paths with ">" or "|" between levels; a single name reuses a
    // keyword of that name anywhere in the tree. The photos given, or the
    // targets when photos is empty. One undo step.
    void addKeywords(const QStringList &names, const PhotoIds &photos = {});
    // The given photos, or the targets when ids is empty.
    void setKeywordAssigned(qint64 keywordId, bool assigned, const PhotoIds &ids);
    // Every keyword of that name (trimmed, any case, any branch) leaves the
    // given photos, or the targets when ids is empty, as one undo step; none
    // when nothing matches.
    void removeKeyword(const QString &name, const PhotoIds &ids = {});
    // Asks for the change; several photos setting one time keep their spacing.
    void editCaptureTime();
    // Copies the checked fields of the active photo to the other selected
    // photos as one undo step.
    void syncMetadata();

    // Collections, stacks and virtual copies. Only regular collections and
    // the Quick Collection take photos; refusals toast the reason.
    void addToCollection(pk::catalog::CollectionId id, const PhotoIds &ids);
    // Adds every target unless all of them are in already; then removes them.
    void toggleQuickCollection();
    // The catalog's target collection; the Quick Collection toggles.
    void addToTargetCollection();
    // Out of the collection the source shows; the photos stay in the catalog.
    void removeFromCollection();
    // Moves ids before the photo before (0: to the end) in the shown
    // collection and shows the custom order.
    void reorderInCollection(const PhotoIds &ids, PhotoId before);
    // The selected photos, the active one on top.
    void groupIntoStack();
    void unstack();
    void toggleCollapseStacks();
    // The source folder, else the active photo's folder, after asking for the gap.
    void autoStack();
    // One undo step; the copies become the selection, the first active.
    PhotoIds createVirtualCopies();

    // Files. removePhotos asks remove-or-delete first; removeSelected takes
    // the targets out of a shown collection instead; deleteRejected works on
    // the rejected photos of the view, collapsed stacks included.
    void removePhotos(const PhotoIds &ids);
    void removeSelected();
    void deleteRejected();
    // Asks, then starts moving the files into the catalog folder folderId.
    void movePhotos(const PhotoIds &ids, qint64 folderId);
    // Compares the folder (0: the source folder, else the active photo's)
    // with the disk; only the latest comparison's answer is offered.
    void synchronizeFolder(qint64 folderId);
    // Asks where a missing active photo's file is now and relinks it.
    void locatePhoto();
    // Starts checking every photo's file and shows the missing photos.
    void findMissingPhotos();
    // Asks, then reads the targets' metadata from their files.
    void readMetadataFromFile();
    void saveMetadataToFile();
    // The active photo's file in the desktop's file manager.
    void showInExplorer();
    // Hands the active photo to Pelkamor Vantrel as a rendered copy.
    void editInVantrel();
    // The active photo's folder becomes the source, in the grid.
    void goToFolder();

    // Develop settings, through the workspace's develop controller; the
    // counts in the toasts are the photos it changed.
    void applyPreset(const QString &presetId);
    void autoTone();
    // Named modes set their temperature and tint; as shot and custom keep
    // each photo's own; auto is measured on the controller's pool.
    void setWhiteBalance(pk::develop::WhiteBalanceMode mode);
    void quickAdjust(pk::services::QuickSetting setting, double delta);
    // Asks first for two or more photos.
    void resetSettings();
    void copySettings();
    void pasteSettings();
    void syncSettings();
    // Through the catalog when there is no develop controller.
    void rotate(pk::catalog::Turn turn);

    // The questions this controller and the Library's panels ask, each over
    // window(). Replace a member to answer it without a dialog.
    LibraryPrompts &prompts();
    // Asks question for develop-settings groups. True when accepted with at
    // least one group; groups is then the OR of the ticked group flags (0
    // when none was ticked).
    bool promptSettingsGroups(const AskForm<Checklist> &question, const QString &title, const QString &text,
                              int &groups);

Q_SIGNALS:
    void contextChanged();
    void viewModeChanged(pk::ui::ViewMode mode);
    void autoSyncChanged(bool on);
    void selectionChanged();
    void activeChanged(pk::catalog::PhotoId id);
    void listChanged();
    void queryChanged();
    void photosChanged(const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags what);
    void photosAddedOrRemoved();
    void foldersChanged();
    void collectionsChanged();
    void keywordsChanged();
    void developChanged(const pk::catalog::PhotoIds &ids);

private:
    friend class LibraryCorePrivate;
    std::unique_ptr<LibraryCorePrivate> d;
};

} // namespace pk::ui

Q_DECLARE_METATYPE(pk::ui::ViewMode)
