// Fetching the update feed on a schedule or on request and telling whether a
// newer release is out.
#pragma once

#include "update/updateinfo.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace pk::update {

// The update checker.
//
// GUI thread only. It owns its network access manager and two timers: a
// single-shot first-check timer ("update.firstCheck") and a repeating period
// timer ("update.period") that runs after the first scheduled check. Every
// check that is not ignored (a check already runs) ends in exactly one of
// updateAvailable, upToDate or updateCheckFailed, each preceded by
// stateChanged when the state changed. Only feeds and packages addressed over
// https are accepted; a newer entry must give its package's SHA-256, and a
// feed body over 64 KiB fails. "update/lastCheck" is written after every
// accepted feed; "update/skippedVersion" names a version never offered.
// Destroying the checker drops a running check without a signal.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    // Feed bodies above this many bytes fail the check.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    UpdateFeed feed() const;
    void setFeed(const UpdateFeed &feed);
    void setSchedule(const UpdateSchedule &schedule);
    // True while either timer runs.
    bool isScheduled() const;
    UpdateState state() const;
    // How long a feed request may go without data before it fails; 30000 ms
    // unless a test shortens it.
    void setTransferTimeout(int ms);

    // Starts one check; ignored while a check runs.
    void checkNow();

Q_SIGNALS:
    void updateAvailable(const pk::update::UpdateInfo &info);
    void upToDate(const QString &latestVersion);
    void updateCheckFailed(const QString &error);
    void stateChanged(pk::update::UpdateState newState);

private Q_SLOTS:
    void onCheckReplyFinished();

private:
    void setState(UpdateState state);
    void fail(const QString &error);
    void onFirstCheck();

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_firstCheck = nullptr;
    QTimer *m_period = nullptr;
    UpdateFeed m_feed;
    UpdateState m_state = UpdateState::UpToDate;
    bool m_scheduleEnabled = false;
    bool m_tooLarge = false;
    int m_transferTimeoutMs = 30000;
};

} // namespace pk::update
