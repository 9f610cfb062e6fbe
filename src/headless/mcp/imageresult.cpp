// Encoding a rendered picture into the render_image tool result.
#include "headless/mcp/imageresult.h"

#include "headless/session/translate_p.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace pk::headless {

namespace {

constexpr int kDefaultQuality = 85;

// The session has checked "quality" (a whole number 1..100) already.
int qualityArgument(const QJsonObject &arguments)
{
    // A missing or non-number value gives the default. Fractions are cut, not rounded: 85.9
    // becomes 85.
    const double quality = arguments.value(QLatin1String("quality")).toDouble(kDefaultQuality);
    return std::isfinite(quality) ? std::clamp(int(std::trunc(std::clamp(quality, 1.0, 100.0))), 1, 100)
                                  : kDefaultQuality;
}

} // namespace

ToolResult renderedImageResult(const RenderedImage &rendered, const QJsonObject &arguments)
{
    // A null picture without a message still needs an error text of its own, or the caller would
    // get an empty one.
    if (!rendered.error.isEmpty() || rendered.image.isNull())
        return textResult(rendered.error.isEmpty() ? headlessText("Nothing to render.") : rendered.error, true);

    // Any value other than exactly "png", a missing one included, selects JPEG.
    const bool png = arguments.value(QLatin1String("format")).toString() == QLatin1String("png");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "jpeg");
    // Qt takes the quality of a PNG as its compression level, so the argument is passed on for
    // JPEG only.
    if (!png)
        writer.setQuality(qualityArgument(arguments));
    if (!writer.write(rendered.image) || bytes.isEmpty())
        return textResult(headlessText("The picture could not be encoded."), true);

    // The size is known only after encoding, so it is added to a copy of the info here. It counts
    // the encoded file, not the Base64 text, which is a third longer: 300,000 bytes become 400,000
    // characters.
    QJsonObject info = rendered.info;
    info.insert(QLatin1String("bytes"), bytes.size());
    const QJsonObject image{
        {QLatin1String("type"), QLatin1String("image")},
        {QLatin1String("data"), QString::fromLatin1(bytes.toBase64())},
        {QLatin1String("mimeType"), png ? QLatin1String("image/png") : QLatin1String("image/jpeg")},
    };
    ToolResult result;
    result.insert(QLatin1String("content"), QJsonArray{image, textItem(jsonText(info))});
    return result;
}

} // namespace pk::headless
