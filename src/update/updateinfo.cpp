// Reading the feed document, the feed addresses and the version order.
#include "update/updateinfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace pk::update {

namespace {

// A missing key and a value of another type both give empty text, so {"version": 2} is rejected by
// fromJson as having no version.
QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The order of a pre-release tag: none is the release itself.
int tagOrder(const QString &tag)
{
    // No tag ranks highest, so 1.3.0 is newer than 1.3.0-rc1 (3 against 2). Only the start of the
    // tag counts, in lower case.
    if (tag.isEmpty())
        return 3;
    if (tag.startsWith(QLatin1String("alpha")))
        return 0;
    if (tag.startsWith(QLatin1String("beta")))
        return 1;
    if (tag.startsWith(QLatin1String("rc")))
        return 2;
    // An unknown tag ranks below alpha.
    return -1;
}

// Missing or non-numeric parts count as 0, which makes 1.2 equal to 1.2.0.
qint64 numberAt(const QStringList &parts, qsizetype index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const qint64 value = parts.at(index).toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// Only unreadable JSON, a document that is not an object or an empty version rejects the feed. The
// address and digest are left for the caller to check; ok may be null.
UpdateInfo UpdateInfo::fromJson(const QByteArray &document, bool *ok)
{
    if (ok)
        *ok = false;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return {};
    const QJsonObject object = json.object();
    UpdateInfo info;
    info.version = textOf(object, "version");
    info.date = QDateTime::fromString(textOf(object, "date"), Qt::ISODate);
    info.url = QUrl(textOf(object, "url"), QUrl::TolerantMode);
    info.notes = textOf(object, "notes");
    // A missing or non-numeric size becomes 0, which the downloader takes as no announced size: it
    // then applies its own limit and skips the exact comparison.
    info.size = object.value(QLatin1String("size")).toInteger(0);
    info.sha256 = textOf(object, "sha256");
    info.mandatory = object.value(QLatin1String("mandatory")).toBool(false);
    if (info.version.isEmpty())
        return {};
    if (ok)
        *ok = true;
    return info;
}

bool UpdateInfo::isNewerThan(const QString &other) const
{
    return compareVersions(version, other) > 0;
}

UpdateSchedule makeSchedule(bool allowed, bool autoCheck)
{
    // 60000 ms is one minute and 86400000 ms one day. In the disabled schedule the zeros are not
    // used, as setSchedule returns before it reads them.
    if (allowed && autoCheck)
        return {true, 60000, 86400000};
    return {false, 0, 0};
}

QString channelKey(Channel channel)
{
    switch (channel) {
    case Channel::Beta:
        return QStringLiteral("beta");
    case Channel::Dev:
        return QStringLiteral("dev");
    case Channel::Stable:
        break;
    }
    return QStringLiteral("stable");
}

QUrl feedUrl(Channel channel)
{
    return QUrl(QStringLiteral("https://updates.pelkamor.com/orlenta/") + channelKey(channel)
                + QStringLiteral("/latest.json"));
}

UpdateFeed feedForChannel(Channel channel)
{
    switch (channel) {
    case Channel::Beta:
        return {QStringLiteral("Beta"), feedUrl(Channel::Beta)};
    case Channel::Dev:
        return {QStringLiteral("Dev"), feedUrl(Channel::Dev)};
    case Channel::Stable:
        break;
    }
    return {QStringLiteral("Stable"), feedUrl(Channel::Stable)};
}

// The environment variable wins over the stable channel; blank text counts as unset. The address
// is not judged here: checkNow passes it to checkUpdateUrl, so a custom http feed fails at the
// check.
UpdateFeed defaultFeed()
{
    const QString custom = qEnvironmentVariable("PELKAMOR_UPDATE_FEED").trimmed();
    if (!custom.isEmpty())
        return {QStringLiteral("Custom"), QUrl(custom)};
    return feedForChannel(Channel::Stable);
}

// An empty result means the address is accepted; otherwise it is the translated reason, ready to
// show. Callers test isEmpty before they make a request.
QString checkUpdateUrl(const QUrl &url)
{
    const QString text = url.toString();
    // The host test also catches relative addresses such as "latest.json", which can be valid URLs
    // but name no server.
    if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty())
        return QCoreApplication::translate("pk::update::UpdateChecker", "The update address is not a valid URL: %1").arg(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http"))
        return QCoreApplication::translate("pk::update::UpdateChecker",
                                           "Refusing an insecure (http://) update address: %1. Updates are only fetched over HTTPS.")
            .arg(text);
    return QCoreApplication::translate("pk::update::UpdateChecker",
                                       "Unsupported update address (only https:// is allowed): %1").arg(text);
}

// Returns -1, 0 or 1. Numbers decide before tags, and they compare as numbers: 1.10.0 against
// 1.9.3 gives 1, because 10 exceeds 9 in the second part.
int compareVersions(const QString &a, const QString &b)
{
    // Cut at the first dash, so the tag keeps any later ones and never reaches the numeric parts.
    const qsizetype dashA = a.indexOf(QLatin1Char('-'));
    const qsizetype dashB = b.indexOf(QLatin1Char('-'));
    const QStringList partsA = (dashA < 0 ? a : a.left(dashA)).split(QLatin1Char('.'));
    const QStringList partsB = (dashB < 0 ? b : b.left(dashB)).split(QLatin1Char('.'));
    const qsizetype count = std::max(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = numberAt(partsA, i);
        const qint64 y = numberAt(partsB, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Reached only when all numbers are equal: 1.3.0-beta against 1.3.0 compares 1 with 3 and
    // gives -1.
    const int tagA = tagOrder(dashA < 0 ? QString() : a.mid(dashA + 1));
    const int tagB = tagOrder(dashB < 0 ? QString() : b.mid(dashB + 1));
    if (tagA == tagB)
        return 0;
    return tagA < tagB ? -1 : 1;
}

// Tests the form alone; whether the digest fits the package is settled by the downloader's verify.
// Upper case passes here because verify ignores case.
bool isSha256Text(const QString &text)
{
    // SHA-256 is 32 bytes, two hexadecimal digits each.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace pk::update
