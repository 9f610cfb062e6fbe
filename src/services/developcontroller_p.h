// State of the develop controller shared by its source files (the apply
// core, history and snapshots, copy and paste, automatic adjustments).
#pragma once

#include "services/developcontroller.h"
#include "services/taskmanager.h"

#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <utility>

namespace pk::services {

class DevelopControllerPrivate
{
public:
    pk::catalog::Catalog *catalog = nullptr;
    RenderService *renderService = nullptr;
    // Guarded: the destructor may run after its workspace dropped the manager.
    QPointer<TaskManager> taskManager;
    QThreadPool pool;
    std::atomic_bool closing{false};
    pk::catalog::PhotoIds editIds;
    pk::develop::DevelopSettings editBaseline;
    pk::develop::DevelopSettings editLive;
    QJsonObject copiedSettings;
    std::optional<std::pair<qint64, pk::develop::DevelopSettings>> lastApplied;
    std::optional<std::pair<qint64, pk::develop::DevelopSettings>> previousApplied;
    QHash<qint64, pk::develop::DevelopSettings> beforeByPhoto;
    // Tasks of automatic jobs not yet stored: shutdown ends those whose job
    // it drops, so that no task stays registered for ever.
    QList<quint64> autoTasks;

    // The photo's settings as stored (defaults of its kind when none).
    static pk::develop::DevelopSettings stored(const pk::catalog::PhotoRecord &record);
    // editLive when the photo is the open edit's first photo, else stored.
    pk::develop::DevelopSettings current(qint64 id) const;
};

} // namespace pk::services
