// The one place through which develop settings of photos change: applies
// edits to many photos as one undo step, keeps the open live edit, history,
// snapshots and before settings, copy and paste, and automatic adjustments.
#pragma once

#include "catalog/catalogtypes.h"
#include "develop/settings/developsettings.h"
#include "services/taskmanager.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pk::catalog {
class Catalog;
struct PhotoRecord;
struct HistoryStep;
struct SnapshotRecord;
} // namespace pk::catalog

namespace pk::services {

class RenderService;
class TaskManager;
class DevelopControllerPrivate;

// The value that adjustRelative steps; every step adds the delta and clamps
// to the value's range. Temperature and tint also set the white-balance mode
// to custom (from as shot they start at 5500 K and tint 0).
enum class QuickSetting : int {
    Exposure = 0,
    Contrast = 1,
    Highlights = 2,
    Shadows = 3,
    Whites = 4,
    Blacks = 5,
    Texture = 6,
    Clarity = 7,
    Dehaze = 8,
    Vibrance = 9,
    Saturation = 10,
    Temperature = 11,
    Tint = 12,
};

// Changes develop settings of catalog photos.
//
// Lives on the thread of its catalog's connection (the GUI thread); every
// member is called there. Each changing call over photos reads their stored
// settings, skips the photos that would not change and stores the rest as
// one undo step with one history step per photo; the int results count the
// photos stored (0 when nothing was stored, also on a failure, whose reason
// stays in the catalog's lastError). Calls that store settings first commit
// an open live edit.
//
// Signals: settingsChanged follows every catalog photosChanged that carries
// Change::Develop, whoever wrote (undo and redo included). batchProgress
// comes during and at the end of a store over several settings.
// liveSettingsChanged comes when the live settings of the edited photo change
// or the edit ends without being stored. autoFinished comes once per started
// automatic job that was not stopped by shutdown, with the photos it changed.
//
// The automatic jobs run one at a time on the controller's own thread; they
// only measure there and store on the controller's thread. shutdown (also
// run by the destructor) drops queued jobs and waits for the running one,
// which then stores nothing.
class DevelopController : public QObject
{
    Q_OBJECT

public:
    using Edit = std::function<void(pk::develop::DevelopSettings &)>;

    DevelopController(pk::catalog::Catalog *catalog, RenderService *renderService,
                      TaskManager *taskManager, QObject *parent = nullptr);
    ~DevelopController() override;

    // Applying edits.
    int apply(const QList<qint64> &ids, const Edit &edit, const QString &label);
    int setSettings(const QList<qint64> &ids, const pk::develop::DevelopSettings &settings,
                    const QString &label);
    int applyPartial(const QList<qint64> &ids, const QJsonObject &patch, const QString &label,
                     QList<QString> *problems, bool strict);
    int adjustRelative(const QList<qint64> &ids, QuickSetting setting, double delta);
    int reset(const QList<qint64> &ids);
    int rotate(const QList<qint64> &ids, pk::catalog::Turn turn);

    // The live edit: the first id is the edited photo, the others receive the
    // values the edit changed when it is committed.
    void beginEdit(const QList<qint64> &ids);
    void updateLive(const Edit &edit);
    void cancelEdit();
    bool commitEdit(const QString &label);
    // The photos of the open live edit; empty when none is open.
    pk::catalog::PhotoIds editIds() const;

    pk::develop::DevelopSettings settings(pk::catalog::PhotoId id) const;
    pk::develop::DevelopSettings liveSettings(pk::catalog::PhotoId id) const;

    // History and snapshots. Going to a step or a snapshot stores its
    // settings again as a new step; the history only grows.
    QList<pk::catalog::HistoryStep> history(pk::catalog::PhotoId photo) const;
    bool clearHistory(pk::catalog::PhotoId photo);
    bool goToHistory(pk::catalog::PhotoId photo, qint64 step);
    QList<pk::catalog::SnapshotRecord> snapshots(pk::catalog::PhotoId photo) const;
    qint64 addSnapshot(pk::catalog::PhotoId photo, const QString &name);
    bool applySnapshot(pk::catalog::PhotoId photo, qint64 snapshot);
    bool renameSnapshot(qint64 snapshot, const QString &name);
    bool deleteSnapshot(qint64 snapshot);

    // Before settings, kept in memory for this controller's lifetime.
    pk::develop::DevelopSettings beforeSettings(pk::catalog::PhotoId photo) const;
    void setBefore(pk::catalog::PhotoId photo, const pk::develop::DevelopSettings &settings);
    bool copyAfterToBefore(pk::catalog::PhotoId photo);
    bool copyBeforeToAfter(pk::catalog::PhotoId photo);
    pk::catalog::PhotoId createVirtualCopy(pk::catalog::PhotoId photo, const QString &name);

    // Copy, paste and synchronise by settings groups (an int of
    // SettingsGroup flags). The clipboard is written only when a GUI
    // application exists, and never read.
    void copySettings(pk::catalog::PhotoId photo, int groups);
    int paste(const QList<qint64> &ids);
    int pastePrevious(const QList<qint64> &ids);
    int synchronize(pk::catalog::PhotoId source, const QList<qint64> &targets, int groups);
    // True when copySettings has been called: paste has something to give.
    bool hasCopiedSettings() const;
    // True when pastePrevious has settings to give to other photos.
    bool hasPreviousSettings() const;

    // Automatic adjustments as a background job; code 2 with a message when
    // refused.
    OpResult autoTone(const QList<qint64> &ids);
    OpResult autoWhiteBalance(const QList<qint64> &ids);

    void shutdown();

Q_SIGNALS:
    void settingsChanged(const pk::catalog::PhotoIds &ids);
    void liveSettingsChanged(pk::catalog::PhotoId id, const pk::develop::DevelopSettings &settings);
    void batchProgress(int done, int total);
    void autoFinished(const pk::catalog::PhotoIds &changed);
    void beforeChanged(pk::catalog::PhotoId id);

private:
    // A photo's new settings from its record and current settings; nothing
    // leaves the photo alone.
    using Compute = std::function<std::optional<pk::develop::DevelopSettings>(
        const pk::catalog::PhotoRecord &, const pk::develop::DevelopSettings &)>;

    int applyEach(const QList<qint64> &ids, const Compute &compute, const QString &label);
    bool storeSettings(const pk::catalog::PhotoRecord &record,
                       const pk::develop::DevelopSettings &settings, const QString &label);
    void rememberSettings(pk::catalog::PhotoId id, const pk::develop::DevelopSettings &settings);
    OpResult runAuto(const QList<qint64> &ids, bool whiteBalance);
    // The stored settings of the auto job's photos, run on this thread.
    void finishAuto(const QHash<qint64, pk::develop::DevelopSettings> &before,
                    const QList<qint64> &order,
                    const QHash<qint64, pk::develop::DevelopSettings> &after, bool whiteBalance,
                    quint64 taskId, bool cancelled, const QString &title);

    friend class DevelopControllerPrivate;
    std::unique_ptr<DevelopControllerPrivate> d;
};

} // namespace pk::services
