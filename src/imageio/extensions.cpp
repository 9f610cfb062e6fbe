// The extension lists, built once on first use and only read afterwards.
// Which image formats Qt reads is only known by loading every image format
// plugin, which costs a good part of a short program's run; it is asked only
// when a file's suffix is an image extension that Qt does not build in.
#include "imageio/extensions.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtGui/qtguiglobal.h>

namespace pk::imageio {

namespace {

// The image extensions a photo may have, in the order they are listed.
constexpr const char *kImageCandidates[] = {"jpg", "jpeg", "png", "tif", "tiff", "webp", "bmp", "gif"};

// True for the candidates Qt's image reader handles itself: they are readable
// without asking the plugins.
bool isBuiltInImageFormat(const QString &suffix)
{
#if QT_CONFIG(imageformat_png)
    if (suffix == QLatin1String("png"))
        return true;
#endif
#if QT_CONFIG(imageformat_bmp)
    if (suffix == QLatin1String("bmp"))
        return true;
#endif
    Q_UNUSED(suffix);
    return false;
}

bool isImageCandidate(const QString &suffix)
{
    for (const char *candidate : kImageCandidates) {
        if (suffix == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace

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
        for (const char *candidate : kImageCandidates) {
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
    if (suffix.isEmpty())
        return false;
    // Raw files, anything that is no image extension at all and the formats
    // Qt builds in are answered without loading a plugin.
    if (detail::rawExtensions().contains(suffix, Qt::CaseSensitive))
        return true;
    if (!isImageCandidate(suffix))
        return false;
    return isBuiltInImageFormat(suffix) || detail::imageExtensions().contains(suffix, Qt::CaseSensitive);
}

QStringList supportedExtensions()
{
    return allExtensions();
}

} // namespace pk::imageio
