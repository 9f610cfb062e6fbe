// How a background task ended, read from a spy on the task manager's
// taskFinished signal, whose first argument is the task's TaskInfo.
#pragma once

#include "services/taskmanager.h"

#include <QList>
#include <QSignalSpy>
#include <QVariant>

namespace pk::test {

// The state task `id` ended in; Running while the spy has not seen it end.
inline pk::services::TaskState taskEndState(const QSignalSpy &spy, quint64 id)
{
    for (const QList<QVariant> &call : spy) {
        const auto info = call.at(0).value<pk::services::TaskInfo>();
        if (info.id == id)
            return info.state;
    }
    return pk::services::TaskState::Running;
}

} // namespace pk::test
