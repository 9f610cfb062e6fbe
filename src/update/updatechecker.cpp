// The update checker: the schedule, the feed request and the reading of its
// answer.
#include "update/updatechecker.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

namespace pk::update {

// Both timers start stopped, so nothing is fetched until setSchedule or checkNow is called. The
// feed address is worked out once, here; later changes go through setFeed.
UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_firstCheck(new QTimer(this))
    , m_period(new QTimer(this))
    , m_feed(defaultFeed())
{
    m_firstCheck->setObjectName(QStringLiteral("update.firstCheck"));
    m_firstCheck->setSingleShot(true);
    m_period->setObjectName(QStringLiteral("update.period"));
    connect(m_firstCheck, &QTimer::timeout, this, &UpdateChecker::onFirstCheck);
    connect(m_period, &QTimer::timeout, this, &UpdateChecker::checkNow);
}

UpdateChecker::~UpdateChecker()
{
    // The reply goes with the network manager; its finished signal must not
    // reach a half-destroyed checker.
    if (m_reply)
        m_reply->disconnect(this);
}

UpdateFeed UpdateChecker::feed() const
{
    return m_feed;
}

// Takes effect with the next check; a request already running keeps the address it was built with.
void UpdateChecker::setFeed(const UpdateFeed &feed)
{
    m_feed = feed;
}

// Replaces the earlier schedule completely, but leaves a running check alone. The period timer
// only gets its interval here: onFirstCheck starts it.
void UpdateChecker::setSchedule(const UpdateSchedule &schedule)
{
    m_firstCheck->stop();
    m_period->stop();
    m_scheduleEnabled = schedule.enabled;
    if (!schedule.enabled)
        return;
    m_period->setInterval(schedule.intervalMs);
    m_firstCheck->setInterval(schedule.firstCheckDelayMs);
    m_firstCheck->start();
}

bool UpdateChecker::isScheduled() const
{
    return m_firstCheck->isActive() || m_period->isActive();
}

UpdateState UpdateChecker::state() const
{
    return m_state;
}

void UpdateChecker::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
}

void UpdateChecker::onFirstCheck()
{
    checkNow();
    // Tested after checkNow because a refused address emits updateCheckFailed before checkNow
    // returns, and a receiver may have turned the schedule off by then.
    if (m_scheduleEnabled)
        m_period->start();
}

void UpdateChecker::checkNow()
{
    // The state doubles as the lock, so every path through onCheckReplyFinished past its sender
    // test has to leave Checking, or later checks would be ignored.
    if (m_state == UpdateState::Checking)
        return;
    const QString refusal = checkUpdateUrl(m_feed.url);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    setState(UpdateState::Checking);

    QNetworkRequest request(m_feed.url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(QStringLiteral("PelkamorOrlenta/") + QCoreApplication::applicationVersion()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(m_transferTimeoutMs);
    m_tooLarge = false;
    m_reply = m_network->get(request);
    // A feed is a few hundred bytes: a larger body is refused before it is
    // held in memory.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // total is -1 while the length is unknown, so received is tested as well. The flag must be
        // set before abort, which runs onCheckReplyFinished at once and clears m_reply.
        if (m_reply && (received > kMaxFeedBytes || total > kMaxFeedBytes) && !m_tooLarge) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::onCheckReplyFinished);
}

void UpdateChecker::onCheckReplyFinished()
{
    QNetworkReply *reply = m_reply.data();
    if (!reply || reply != sender())
        return;
    // Cleared before any signal goes out: a receiver may call checkNow, whose new reply must not
    // be overwritten. The local pointer stays readable below because deleteLater waits for the
    // event loop.
    m_reply = nullptr;
    reply->deleteLater();

    // Comes before the error test, since an aborted reply also carries an error and would be
    // reported as cancelled instead of too large.
    if (m_tooLarge || reply->bytesAvailable() > kMaxFeedBytes) {
        fail(tr("The update feed is too large."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    bool accepted = false;
    const UpdateInfo info = UpdateInfo::fromJson(reply->readAll(), &accepted);
    if (!accepted) {
        fail(tr("Failed to parse update feed"));
        return;
    }
    // Address and digest matter only for an entry that could be offered; an equal or older one may
    // lack them and still ends as up to date.
    const bool newer = info.isNewerThan(QCoreApplication::applicationVersion());
    if (newer) {
        const QString refusal = checkUpdateUrl(info.url);
        if (!refusal.isEmpty()) {
            fail(refusal);
            return;
        }
        // A package that cannot be checked is never offered.
        if (!isSha256Text(info.sha256)) {
            fail(tr("The update feed does not give a valid SHA-256 for the package."));
            return;
        }
    }
    QSettings settings;
    settings.setValue(QStringLiteral("update/lastCheck"), QDateTime::currentDateTimeUtc());
    // A skipped version is matched as exact text and ends as upToDate; any other newer version is
    // offered again.
    if (newer && info.version != settings.value(QStringLiteral("update/skippedVersion")).toString()) {
        setState(UpdateState::UpdateAvailable);
        Q_EMIT updateAvailable(info);
        return;
    }
    setState(UpdateState::UpToDate);
    Q_EMIT upToDate(info.version);
}

void UpdateChecker::setState(UpdateState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// Leaves Checking before reporting, so a receiver can start another check. After two failures in a
// row without a request between them, stateChanged stays silent but the error is still emitted.
void UpdateChecker::fail(const QString &error)
{
    setState(UpdateState::Failed);
    Q_EMIT updateCheckFailed(error);
}

} // namespace pk::update
