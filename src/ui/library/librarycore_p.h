// The Library controller's private data: the context's functions, the
// guarded handles, the stored connections and the view state.
#pragma once

#include "librarycore.h"

#include "catalog/catalog.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/libraryprompts.h"
#include "ui/library/libraryquery.h"
#include "ui/library/photoimagehub.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace pk::services {
class DevelopController;
struct FolderDiff;
} // namespace pk::services

namespace pk::ui {

// What the capture-time question answered: mode 0 sets the time, 1 shifts
// by hours, 2 corrects the time zone by hours.
struct CaptureTimeAnswer
{
    bool accepted = false;
    int mode = 0;
    // The camera's wall clock, marked as UTC as the catalog keeps it.
    QDateTime time;
    double hours = 0.0;
};

class LibraryCorePrivate
{
public:
    explicit LibraryCorePrivate(LibraryCore *owner)
        : q(owner)
    {
    }

    void disconnectAll();
    void connectAll();
    // The list model's ids when both it and the selection are live.
    bool listAndSelection() const { return listRef && selectionRef; }
    // False after toasting the catalog's last error when ok is false, so
    // that a refused write never shows the success text.
    bool reportWrite(bool ok) const;
    // The collection whose photos the source shows: the Quick Collection's
    // id for that source, otherwise the source id.
    pk::catalog::CollectionId shownCollection() const;
    // The auto-stack gap in seconds, 0 when cancelled.
    int promptStackGap(const QString &folderName) const;
    // The capture-time question.
    CaptureTimeAnswer promptCaptureTime(const QDateTime &reference, int count) const;
    // The workspace's develop controller, null without one.
    pk::services::DevelopController *develop() const;
    // The grid becomes the view, as after showing a new source.
    void switchToGrid();
    // The active photo's file path ("/" separators), empty without one.
    QString activeFilePath() const;
    // "remove", "delete" or empty; photos counts what leaves the catalog,
    // files the photos chosen.
    QString promptRemoveOrDelete(int photos, int files) const;
    // Gives every member of prompts its dialog.
    void installDefaultPrompts();
    // The answer of the folder comparison that synchronizeFolder started.
    void folderDiffArrived(quint64 requestId, const pk::services::FolderDiff &diff);

    LibraryCore *q;
    QPointer<QWidget> window;
    std::function<void(const QString &)> showToastFn;
    std::function<void(const QString &)> switchModuleFn;
    std::function<void(const QString &)> runCommandFn;

    QPointer<pk::services::Workspace> workspaceRef;
    QPointer<pk::catalog::Catalog> catalogRef;
    QPointer<pk::services::SelectionModel> selectionRef;
    QPointer<pk::services::PhotoListModel> listRef;
    QPointer<LibraryQuery> queryRef;
    PhotoImageHub *imageHub = nullptr;

    QList<QMetaObject::Connection> connections;
    ViewMode viewMode = ViewMode::Grid;
    bool autoSync = false;
    bool restoring = false;
    // The folder comparison that synchronising a folder waits for.
    quint64 pendingSyncRequest = 0;

    LibraryPrompts prompts;
};

} // namespace pk::ui
