// Hands one photo at a time to the separate image editor Pelkamor Vantrel:
// a rendered TIFF copy that joins the catalog (or the photo's own file), the
// editor started with it, and the file watched so that the editor's saves
// refresh the catalog, the decode cache and the previews.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/taskmanager.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pk::catalog {
class Catalog;
} // namespace pk::catalog

namespace pk::services {

class PreviewCache;
class RenderService;

// How a photo is handed over. The defaults are what the Library's "Edit In"
// command asks for.
struct EditInOptions
{
    // 0: always a rendered copy; otherwise the photo's own file when it is not
    // raw and carries no develop adjustments.
    int mode = 0;
    // The copy's colour space as the image writer names it ("srgb",
    // "prophoto", ...); empty: the stored setting (colorSpace()).
    QString colorSpace;
    // 8 gives an 8-bit copy, anything else 16 bits.
    int bitDepth = 16;
    // TIFF compression: "none", "lzw" or "zip".
    QString compression = QStringLiteral("zip");
    // Stack the new photo on top of its source.
    bool stack = true;
};

// The outcome of one hand-off, carried by editFinished.
struct EditInResult
{
    quint64 taskId = 0;
    // The photo that was handed over.
    pk::catalog::PhotoId photo = 0;
    // The catalog photo whose file the editor works on: the copy's new photo,
    // or for an own file the photo (its master for a virtual copy); 0 when no
    // new photo was made.
    pk::catalog::PhotoId editedPhoto = 0;
    // The file given to the editor, "/" separators.
    QString file;
    // The editor was started.
    bool started = false;
    // Empty on success, else the translated reason.
    QString error;
};

class ExternalEditorPrivate;

// Threads: every operation, slot and signal is on the GUI thread, which owns
// the catalog. Copies are rendered on the service's own one-thread pool, one
// hand-off after another, through the render service and the task's cancel
// flag; the result comes back as a queued call.
//
// Every started hand-off ends its task and emits editFinished once, with an
// error on failure: the copy could not be rendered, written or added (the
// editor is not started then), or the editor could not be started (the file
// is watched all the same). A start that is refused returns code 2 and a
// message, and registers no task.
//
// Watching: the handed-over file stays watched as long as the service lives
// and its photo stays in the catalog. Change reports are gathered and handled
// 800 ms after the last one, so a burst of writes is one refresh and one
// editedFileChanged per file; a file that an editor replaces by renaming a
// new file over it is watched again.
//
// After shutdown (or during destruction) hand-offs are refused with "The
// catalog is being closed.", queued copies are dropped, and hand-offs that
// end afterwards finish their task as cancelled without editFinished.
class ExternalEditor : public QObject
{
    Q_OBJECT

public:
    // Finds the editor's program; empty when there is none.
    using Locator = std::function<QString()>;
    // Starts a program with arguments; true when it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    ExternalEditor(pk::catalog::Catalog *catalog, RenderService *renderService, PreviewCache *previewCache,
                   TaskManager *taskManager, QObject *parent = nullptr);
    ~ExternalEditor() override;

    OpResult editIn(pk::catalog::PhotoId id, const EditInOptions &options);
    // The locator's answer; empty without a locator.
    QString editorPath() const;
    void shutdown();

    // The default locator: the setting "externalEditor/path" when it names an
    // existing file, else "PelkamorVantrel" on the search path, else empty.
    static QString locateEditor();
    // "srgb" when the stored setting is exactly "srgb", else "prophoto".
    static QString colorSpace();
    static void setColorSpace(const QString &space);
    // An empty path removes the setting.
    static void setEditorPath(const QString &path);
    // "<folder>/<complete base name>-Edit.tif" beside filePath, or the first
    // free "-Edit-<n>.tif" from n = 2.
    static QString handOffPath(const QString &filePath);

    void setLocator(Locator locator);
    void setLauncher(Launcher launcher);

public Q_SLOTS:
    // The watcher's report: gathered, handled 800 ms after the last one.
    void onFileChanged(const QString &path);
    // Refreshes the photos of the files reported changed.
    void reloadChangedFiles();
    // Stops watching the files of removed photos.
    void forgetPhotos(const pk::catalog::PhotoIds &ids);

Q_SIGNALS:
    void editFinished(const pk::services::EditInResult &result);
    void editedFileChanged(pk::catalog::PhotoId id);

private:
    friend class ExternalEditorPrivate;
    std::unique_ptr<ExternalEditorPrivate> d;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::EditInResult)
