// A small DNG writer for tests: uncompressed 16-bit CFA mosaics (RGGB) or
// linear (demosaiced) raw data with the colour tags a raw decoder needs, so
// that tests can build raw fixtures of known content on the fly.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace pk::test {

// Everything one DNG fixture holds. The file is little-endian TIFF with one
// image directory (the raw data, NewSubFileType 0); when a preview is set,
// the first directory is that preview (NewSubFileType 1) and the raw data
// moves into its SubIFD, as cameras write them.
struct DngSpec
{
    enum class Layout {
        Cfa,    // one sample a pixel, RGGB Bayer pattern (PhotometricInterpretation 32803)
        Linear, // three samples a pixel (LinearRaw, 34892)
        Mono,   // one sample a pixel, LinearRaw with one colour
    };

    int width = 0;
    int height = 0;
    Layout layout = Layout::Cfa;
    // Raw samples, row-major: width * height values (Cfa, Mono) or
    // width * height * 3 values (Linear). fill() sets them.
    std::vector<quint16> samples;

    // XYZ-to-camera matrices, row-major, and their calibration illuminants
    // (EXIF light source codes: 17 standard light A, 21 D65).
    std::array<double, 9> colorMatrix1{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 9> colorMatrix2{1, 0, 0, 0, 1, 0, 0, 0, 1};
    int illuminant1 = 17;
    int illuminant2 = 21;
    bool writeColorMatrix2 = true;
    // The camera's neutral (the raw values of a grey), as AsShotNeutral.
    std::array<double, 3> asShotNeutral{1, 1, 1};
    double baselineExposure = 0.0;
    int orientation = 1; // TIFF Orientation tag, 1..8
    int blackLevel = 0;
    int whiteLevel = 65535;
    QString make = QStringLiteral("Testmaker");
    QString model = QStringLiteral("Synthetic One");
    // Written only when not empty: DateTime ("YYYY:MM:DD HH:MM:SS"), Artist,
    // ImageDescription.
    QString dateTime;
    QString artist;
    QString description;

    // Optional embedded preview and its pixel size: JPEG bytes, or when
    // previewRgb is set instead, uncompressed 8-bit RGB (width * height * 3
    // bytes, rows top to bottom).
    QByteArray previewJpeg;
    QByteArray previewRgb;
    int previewWidth = 0;
    int previewHeight = 0;

    // Sets samples from camera-space values in 0..1 (fractions of the range
    // from black to white level) given per pixel; a Cfa layout keeps the
    // channel its pattern position sees, Mono keeps the first value.
    void fill(const std::function<std::array<double, 3>(int x, int y)> &camera);
};

// The bytes of the DNG file described by spec.
QByteArray dngBytes(const DngSpec &spec);

// Writes dngBytes(spec) to path; false when the file cannot be written.
bool writeDng(const QString &path, const DngSpec &spec);

} // namespace pk::test
