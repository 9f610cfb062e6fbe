// The drag payload of photo ids and the Library's count and exposure texts.
// The texts share the controller's translation context.
#include "librarytexts.h"

#include "catalog/photorecord.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace pk::ui {

// Ids 12 and 7 give "12,7"; an empty list gives an empty payload, which decodePhotoIds reads back
// as an empty list.
QByteArray encodePhotoIds(const pk::catalog::PhotoIds &ids)
{
    QByteArray payload;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            payload += ',';
        payload += QByteArray::number(ids[i], 10);
    }
    return payload;
}

pk::catalog::PhotoIds decodePhotoIds(const QByteArray &payload)
{
    pk::catalog::PhotoIds ids;
    if (payload.isEmpty())
        return ids;
    const QList<QByteArray> parts = payload.split(',');
    for (const QByteArray &part : parts) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok, 10);
        // Text, blanks and numbers too large for 64 bits fail the conversion and are skipped
        // without ending the loop: "5, x,0,5" gives 5, 5.
        if (ok && id != 0)
            ids.append(id);
    }
    return ids;
}

QString photoCountText(int n)
{
    return n == 1 ? QCoreApplication::translate("pk::ui::LibraryCore", "1 photo")
                  : QCoreApplication::translate("pk::ui::LibraryCore", "%1 photos").arg(n);
}

QString fileCountText(int n)
{
    return n == 1 ? QCoreApplication::translate("pk::ui::LibraryCore", "1 file")
                  : QCoreApplication::translate("pk::ui::LibraryCore", "%1 files").arg(n);
}

QString shutterSpeedText(double seconds)
{
    // Written as a negated comparison so that NaN is turned away as well as 0 and negative values.
    if (!(seconds > 0.0))
        return QString();
    if (seconds >= 0.4)
        return QCoreApplication::translate("pk::ui::LibraryCore", "%1 s").arg(QLocale().toString(seconds, 'g', 3));
    // The reciprocal is rounded to a whole number: 0.004 gives 1/250 and 0.3 gives 1/3.
    return QCoreApplication::translate("pk::ui::LibraryCore", "1/%1 s").arg(qint64(std::llround(1.0 / seconds)));
}

QString exposureText(const pk::catalog::PhotoRecord &photo)
{
    const QLocale locale;
    QStringList parts;
    if (photo.iso > 0)
        parts << QCoreApplication::translate("pk::ui::LibraryCore", "ISO %1").arg(photo.iso);
    // Four significant digits without trailing zeros, so 50.0 reads "50" and 23.45 stays whole.
    if (photo.focalLength > 0.0)
        parts << QCoreApplication::translate("pk::ui::LibraryCore", "%1 mm")
                     .arg(locale.toString(photo.focalLength, 'g', 4));
    if (photo.aperture > 0.0)
        parts
            << QCoreApplication::translate("pk::ui::LibraryCore", "f/%1").arg(locale.toString(photo.aperture, 'g', 3));
    // The check keeps shutterSpeedText's empty result out of the list, where it would leave a
    // separator with nothing after it.
    if (photo.exposureTime > 0.0)
        parts << shutterSpeedText(photo.exposureTime);
    // With no known value the result is empty, which lets the loupe show its own text instead.
    return parts.join(QStringLiteral(" ") + QChar(0x00B7) + QStringLiteral(" "));
}

} // namespace pk::ui
