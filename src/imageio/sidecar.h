// XMP sidecar files beside photos: their names, reading and writing them, and
// the whole-file read and atomic write that every metadata writer shares.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace pk::imageio {

struct ImageMetadata;

// The sidecar of a photo: same folder, complete base name plus ".xmp"
// (IMG_0001.CR2 and IMG_0001.JPG share IMG_0001.xmp).
QString sidecarPath(const QString &photoPath);

// Reads the sidecar into the metadata fields it holds and the develop
// settings (either pointer may be null). False with a message when the file
// cannot be read or its packet cannot be parsed.
bool readSidecar(const QString &path, ImageMetadata *metadata, QJsonObject *developSettings,
    QString *error = nullptr);

// Writes the sidecar as one whole packet, keeping the properties of an
// existing sidecar that the system does not own. An existing sidecar that
// cannot be read, or not parsed whole (an XML error anywhere, a reader bound
// reached), is left as it was and the write fails, naming it.
bool writeSidecar(const QString &path, const ImageMetadata &metadata,
    const QJsonObject &developSettings, QString *error = nullptr);

// The whole content of a file.
bool readWholeFile(const QString &path, QByteArray &bytes, QString *error = nullptr);
// Replaces the file only when every byte was written and committed; on
// failure the old file is untouched.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace pk::imageio
