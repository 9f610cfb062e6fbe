// The records in which the catalog hands out photos, folders, history steps
// and snapshots: plain copyable values, read from and written to whole rows.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/marks/photomarks.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace pk::catalog {

// One photo: every column of its photos row, its develop settings bytes and
// the path of its folder. Times are UTC; captureTime holds the camera's
// wall-clock reading as a UTC value. width and height are the displayed size.
struct PhotoRecord
{
    PhotoId id = 0;
    qint64 folderId = 0;
    QString fileName;
    qint64 fileSize = 0;
    QDateTime fileModified;
    QString fingerprint;
    QString fileType;
    bool isRaw = false;
    QString sidecarJpeg;
    int width = 0;
    int height = 0;
    int orientation = 1;
    QDateTime captureTime;
    QDateTime importTime;
    QDateTime editTime;
    QString cameraMake;
    QString cameraModel;
    QString lens;
    double focalLength = 0.0;
    double aperture = 0.0;
    double exposureTime = 0.0;
    int iso = 0;
    bool flash = false;
    bool hasGps = false;
    double gpsLat = 0.0;
    double gpsLon = 0.0;
    double gpsAlt = 0.0;
    int rating = 0;
    Flag flag = Flag::Unflagged;
    // A colour label's name (colorLabelFromText reads it) or another label
    // text read from a file's metadata, kept as it is.
    QString label;
    QString title;
    QString caption;
    QString copyright;
    QString creator;
    QByteArray developSettings;
    QString settingsDigest;
    bool hasAdjustments = false;
    qint64 masterId = 0;
    QString copyName;
    qint64 stackId = 0;
    int stackPosition = 0;
    bool missing = false;
    bool metadataDirty = false;
    qint64 importSession = 0;
    // Filled by reads only; never written back.
    QString folderPath;

    // The folder path, "/" and the file name; the file name alone without a
    // folder path, no second "/" when the folder path ends with one.
    QString filePath() const;
};

// One folder row with its photo counts (direct, and including subfolders).
struct FolderRecord
{
    qint64 id = 0;
    qint64 parentId = 0;
    QString name;
    QString path;
    bool missing = false;
    int photoCount = 0;
    int totalPhotoCount = 0;
};

// One develop history step of a photo.
struct HistoryStep
{
    qint64 id = 0;
    qint64 photoId = 0;
    QString stepName;
    QByteArray settings;
    QString digest;
    QDateTime created;
};

// One named develop snapshot of a photo.
struct SnapshotRecord
{
    qint64 id = 0;
    qint64 photoId = 0;
    QString name;
    QByteArray settings;
    QDateTime created;
};

// "1 Photo" for 1, otherwise "%1 Photos"; used in undo texts and messages.
QString photoCountTitle(qint64 count);

} // namespace pk::catalog

Q_DECLARE_METATYPE(pk::catalog::PhotoRecord)
