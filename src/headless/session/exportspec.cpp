// Reading and writing export specs: the nested key and type check against
// the settings' own JSON, the range and word checks the settings reader
// would only clamp or drop silently, then the reader itself.
#include "headless/session/exportspec.h"

#include "headless/session/keycase.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/exportsettings.h"

#include <QJsonValue>

#include <climits>
#include <cmath>

namespace pk::headless {

namespace {

// Keys whose setting is an int. The reader keeps the old value for a
// fraction, so 85.5 over a preset of 82 would silently give 90.
const char *const kWholeNumberKeys[] = {
    "quality", "sequence_start", "limit_file_size_kb", "rendering_intent",
    "resize_long_edge", "resize_width", "resize_height",
};

// The sizes a resize is made to: each must be above zero.
const char *const kResizeKeys[] = {
    "resize_long_edge", "resize_width", "resize_height", "resize_megapixels", "resize_percent",
};

bool isWholeInt(double number)
{
    return number == std::floor(number) && number >= double(INT_MIN) && number <= double(INT_MAX);
}

} // namespace

bool parseExportSpec(const QJsonObject &spec, services::ExportSettings &settings, QString *error)
{
    const QJsonObject reference = settings.toJson();
    QJsonObject merged = reference;
    if (!checkNested(spec, reference, headlessText("the export spec"), merged, error))
        return false;

    const QJsonValue bitDepth = spec.value(QLatin1String("bit_depth"));
    if (!bitDepth.isUndefined() && bitDepth.toDouble() != 8.0 && bitDepth.toDouble() != 16.0) {
        setError(error, headlessText("\"bit_depth\" must be 8 or 16."));
        return false;
    }
    const QJsonValue quality = spec.value(QLatin1String("quality"));
    if (!quality.isUndefined() && !(quality.toDouble() >= 1.0 && quality.toDouble() <= 100.0)) {
        setError(error, headlessText("\"quality\" must be from 1 to 100."));
        return false;
    }
    for (const char *key : kWholeNumberKeys) {
        const QJsonValue value = spec.value(QLatin1String(key));
        if (!value.isUndefined() && !isWholeInt(value.toDouble())) {
            setError(error, headlessText("\"%1\" in the export spec must be a whole number.").arg(QLatin1String(key)));
            return false;
        }
    }

    // The settings reader would raise a size of 0 or less to its smallest
    // value and export a picture of a pixel or so.
    for (const char *key : kResizeKeys) {
        const QJsonValue value = spec.value(QLatin1String(key));
        if (!value.isUndefined() && !(value.toDouble() > 0.0)) {
            setError(error, headlessText("\"%1\" in the export spec must be more than 0: a resize to nothing gives "
                                         "no picture.")
                                .arg(QLatin1String(key)));
            return false;
        }
    }

    const auto checkWord = [&](const QJsonObject &object, const char *key, const QString &name,
                               const QStringList &words) {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isUndefined() || checkOneOf(name, value.toString(), words, error);
    };
    if (!checkWord(spec, "tiff_compression", QStringLiteral("tiff_compression"),
                   {QStringLiteral("none"), QStringLiteral("lzw"), QStringLiteral("zip")})
        || !checkWord(spec, "color_space", QStringLiteral("color_space"),
                      {QStringLiteral("srgb"), QStringLiteral("adobergb"), QStringLiteral("displayp3"),
                       QStringLiteral("prophoto"), QStringLiteral("custom")})
        || !checkWord(spec.value(QLatin1String("watermark")).toObject(), "kind", QStringLiteral("watermark.kind"),
                      {QStringLiteral("none"), QStringLiteral("text"), QStringLiteral("image")}))
        return false;

    QStringList problems;
    const services::ExportSettings read = services::ExportSettings::fromJson(merged, &problems);
    if (!problems.isEmpty()) {
        QString message = problems.join(QLatin1Char(' '));
        // The agent wrote snake_case keys; show those, not the stored names.
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            const QString camel = it.key();
            const QString snake = camelToSnake(camel);
            if (snake != camel)
                message.replace(QLatin1Char('"') + camel + QLatin1Char('"'), QLatin1Char('"') + snake + QLatin1Char('"'));
        }
        setError(error, message);
        return false;
    }
    settings = read;
    return true;
}

QJsonObject exportPresetJson(const services::ExportSettings &settings)
{
    return snakeCaseObject(settings.toJson());
}

} // namespace pk::headless
