// The update feed's records and the rules every update address and version
// pass: what a feed entry holds, where a channel's feed lives, which
// addresses may be fetched and how two version strings compare.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

class QByteArray;

namespace pk::update {

// One entry of the update feed: the latest release of a channel. A value
// type that travels in signals from the checker to the window, the
// downloader and the installer.
struct UpdateInfo
{
    QString version;
    QDateTime date;
    QUrl url;
    QString notes;
    qint64 size = 0;
    QString sha256;
    bool mandatory = false;

    // Reads a feed document. A document that is not JSON, not an object or
    // without a text "version" gives an empty entry and *ok false; a field of
    // another JSON type than the feed gives reads as its empty value.
    static UpdateInfo fromJson(const QByteArray &document, bool *ok = nullptr);
    // Whether this entry's version is newer than version (compareVersions).
    bool isNewerThan(const QString &version) const;
};

// The checker's state. 3 and 4 are not used.
enum class UpdateState { UpToDate = 0, Checking = 1, UpdateAvailable = 2, Failed = 5 };

enum class Channel { Stable = 0, Beta = 1, Dev = 2 };

// Where the checker looks: "Stable", "Beta", "Dev" or "Custom", and the
// address of the feed document.
struct UpdateFeed
{
    QString name;
    QUrl url;
};

struct UpdateSchedule
{
    bool enabled = false;
    int firstCheckDelayMs = 0;
    int intervalMs = 0;
};

// {true, 60000, 86400000} when both are true, else {false, 0, 0}.
UpdateSchedule makeSchedule(bool allowed, bool autoCheck);
// "stable", "beta" or "dev"; any other value gives "stable".
QString channelKey(Channel channel);
// "https://updates.pelkamor.com/orlenta/<channel key>/latest.json".
QUrl feedUrl(Channel channel);
UpdateFeed feedForChannel(Channel channel);
// The address in PELKAMOR_UPDATE_FEED, trimmed, under the name "Custom"
// when it is not empty; else the Stable feed.
UpdateFeed defaultFeed();
// Empty when the address may be used for updates (https with a host), else
// the message that refuses it.
QString checkUpdateUrl(const QUrl &url);
// -1, 0 or 1 as a is older than, equal to or newer than b: dotted numbers
// first (missing or non-numeric parts count as 0), then the tag after the
// first "-" (none > rc > beta > alpha > anything else).
int compareVersions(const QString &a, const QString &b);
// True for exactly 64 hexadecimal digits, in either case.
bool isSha256Text(const QString &text);

} // namespace pk::update

Q_DECLARE_METATYPE(pk::update::UpdateInfo)
Q_DECLARE_METATYPE(pk::update::UpdateState)
