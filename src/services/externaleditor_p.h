// The private data of the external-editor hand-off, shared by the hand-off
// itself and the watching of handed-over files.
#pragma once

#include "imageio/encode.h"
#include "services/externaleditor.h"
#include "services/renderrequest.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace pk::services {

class ExternalEditorPrivate
{
public:
    ExternalEditorPrivate(ExternalEditor *owner, pk::catalog::Catalog *catalog, RenderService *renderService,
                          PreviewCache *previewCache, TaskManager *tasks);

    ExternalEditor *q;
    pk::catalog::Catalog *catalog;
    RenderService *renderService;
    PreviewCache *previewCache;
    TaskManager *tasks;
    QThreadPool pool;
    std::atomic_bool closing{false};
    QFileSystemWatcher watcher;
    // Cleaned absolute path of each watched file -> its catalog photo.
    QHash<QString, pk::catalog::PhotoId> watched;
    // Paths reported changed and not yet handled, each once.
    QStringList changed;
    QTimer timer;
    ExternalEditor::Locator locator;
    ExternalEditor::Launcher launcher;

    // Tasks of copies queued on the pool that have not started; shutdown
    // finishes them as cancelled, since the pool drops them unrun.
    QMutex queuedMutex;
    QList<quint64> queuedTasks;

    // One copy to render, on the pool thread.
    struct Job
    {
        EditInResult result;
        RenderRequest request;
        pk::imageio::EncodeOptions encode;
        std::shared_ptr<std::atomic_bool> cancel;
        bool stack = true;
    };
    void renderHandOff(const Job &job);
    // Adds a rendered copy to the catalog, starts the editor, watches the
    // file, ends the task and reports; on the GUI thread.
    void finishEdit(EditInResult result, bool stack);
    // Watches path as the file of photo.
    void watch(const QString &path, pk::catalog::PhotoId photo);
    void stop();
};

} // namespace pk::services
