// The extension lists, built once on first use and only read afterwards.
#include "imageio/extensions.h"

#include <QFileInfo>
#include <QImageReader>

namespace pk::imageio {

namespace detail {

const QStringList &rawExtensions()
{
    static const QStringList list{
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
        QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("arw"),
        QStringLiteral("srf"), QStringLiteral("sr2"), QStringLiteral("raf"),
        QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("pef"),
        QStringLiteral("dng"), QStringLiteral("3fr"), QStringLiteral("fff"),
        QStringLiteral("erf"), QStringLiteral("kdc"), QStringLiteral("dcr"),
        QStringLiteral("mrw"), QStringLiteral("mef"), QStringLiteral("mos"),
        QStringLiteral("raw"), QStringLiteral("rwl"), QStringLiteral("srw"),
        QStringLiteral("x3f"), QStringLiteral("iiq"), QStringLiteral("gpr")};
    return list;
}

const QStringList &imageExtensions()
{
    static const QStringList list = [] {
        QStringList readable;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            readable << QString::fromLatin1(format).toLower();
        QStringList result;
        for (const char *candidate : {"jpg", "jpeg", "png", "tif", "tiff", "webp", "bmp", "gif"}) {
            const QString name = QString::fromLatin1(candidate);
            if (readable.contains(name))
                result << name;
        }
        return result;
    }();
    return list;
}

} // namespace detail

namespace {

const QStringList &allExtensions()
{
    static const QStringList list = detail::imageExtensions() + detail::rawExtensions();
    return list;
}

QString lowerSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

bool isRawFile(const QString &path)
{
    const QString suffix = lowerSuffix(path);
    return !suffix.isEmpty() && detail::rawExtensions().contains(suffix, Qt::CaseSensitive);
}

bool isSupportedFile(const QString &path)
{
    const QString suffix = lowerSuffix(path);
    return !suffix.isEmpty() && allExtensions().contains(suffix, Qt::CaseSensitive);
}

QStringList supportedExtensions()
{
    return allExtensions();
}

} // namespace pk::imageio
