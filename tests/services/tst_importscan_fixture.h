// Shared fixtures of the import scanning tests: a temporary tree with small
// JPEGs carrying EXIF dates, junk raw files, DNGs, set modification times,
// and a real catalog file beside them.
#pragma once

#include "filebytes.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "dngwriter.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "services/filehelpers.h"
#include "services/importtypes.h"
#include "timezoneoverride.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace pk::test {

// A JPEG of 16 x 16 pixels whose EXIF capture time is taken's wall clock;
// an invalid time writes no date. The grey level makes distinct files.
inline QByteArray jpegWithDate(const QDateTime &taken, int grey = 128)
{
    pk::image::ImageBuffer buffer(16, 16);
    for (int y = 0; y < 16; ++y) {
        float *row = buffer.row(y);
        for (int i = 0; i < 16 * 3; ++i)
            row[i] = float(grey % 256) / 255.0f;
    }
    pk::imageio::EncodeOptions options;
    options.metadata.captureTime = taken;
    return pk::imageio::encodeImage(buffer, options);
}

inline QDateTime wallClock(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}


inline bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A folder of test files with a catalog file beside it.
struct ScanTree
{
    QTemporaryDir dir;

    QString path(const QString &relative) const { return dir.filePath(relative); }
    // The cleaned form scans hand out.
    QString clean(const QString &relative) const { return pk::services::cleanPath(path(relative)); }

    QString jpeg(const QString &relative, const QDateTime &taken = QDateTime(), int grey = 128) const
    {
        const QString p = path(relative);
        return writeBytes(p, jpegWithDate(taken, grey)) ? p : QString();
    }
    // Junk content under a raw or image name: only the extension matters.
    QString junk(const QString &relative, const QByteArray &bytes = QByteArrayLiteral("junk")) const
    {
        const QString p = path(relative);
        return writeBytes(p, bytes) ? p : QString();
    }
    QString dng(const QString &relative, const QString &dateTime) const
    {
        DngSpec spec;
        spec.width = 8;
        spec.height = 8;
        spec.dateTime = dateTime;
        spec.fill([](int, int) { return std::array<double, 3>{0.5, 0.5, 0.5}; });
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        return writeDng(p, spec) ? p : QString();
    }
};

// A catalog record for a file that exists, with its size, time and
// fingerprint as an import would store them.
inline pk::catalog::PhotoRecord recordFor(qint64 folderId, const QString &filePath)
{
    const QFileInfo info(filePath);
    pk::catalog::PhotoRecord r;
    r.folderId = folderId;
    r.fileName = info.fileName();
    r.fileType = info.suffix().toLower();
    r.fileSize = info.size();
    r.fileModified = info.lastModified().toUTC();
    r.fingerprint = pk::services::fingerprintHex(filePath);
    return r;
}

} // namespace pk::test
