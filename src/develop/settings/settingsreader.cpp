// The validating reader of the develop-settings JSON: one code path for
// complete documents (fromJson) and patches over existing settings
// (applyJson). Every problem becomes one "path: message" line and reading
// always goes on; strict mode rejects out-of-range values, lenient mode
// clamps them, rounds orientations and sorts curves. Lists, curves and the
// problem list itself are capped, so hostile input stays cheap.
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>

namespace pk::develop {

namespace {

// List-length caps: a document can never make the record grow without bound.
constexpr qsizetype kMaxMasks = 100;
// Counted per mask, so with the cap above a document yields at most 5000 components.
constexpr qsizetype kMaxComponents = 50;
// Counted per component, not per mask or document.
constexpr qsizetype kMaxDabs = 100000;
// Applies to the whole document, as spots form one top-level list.
constexpr qsizetype kMaxSpots = 1000;
// Applies to each curve separately: rgb, red, green and blue may each reach it.
constexpr qsizetype kMaxCurvePoints = 1000;
// Problem lines one read reports; the rest are counted in one closing line.
constexpr qsizetype kMaxProblemLines = 1000;

// The keys an object accepts, in the order they are named in messages. A
// fixed array: every object of the format accepts at most 28 keys, and the
// reader builds one list for every object it reads.
class Accepted
{
public:
    // Starts empty for objects whose keys all come from tables; readNumbers and readFlags then
    // append them.
    Accepted() = default;
    // Takes the keys that are read by hand. They come first in messages, ahead of the table keys
    // appended later.
    Accepted(std::initializer_list<QLatin1String> keys)
    {
        for (const QLatin1String &key : keys)
            append(key);
    }

    // Stores a view, not a copy, so the text must outlive the list; the callers pass literals and
    // table strings.
    void append(QLatin1String key)
    {
        // Active only in builds with assertions; otherwise a key past the end would be written
        // outside the array. The fullest object is the top level, with 5 keys read by hand, 13
        // global numbers and 10 groups, 28 in all. Adding many more means enlarging the array.
        Q_ASSERT(m_size < m_keys.size());
        m_keys[m_size++] = key;
    }

    bool contains(const QString &key) const
    {
        // Looks only at the filled part of the array. The comparison is case-sensitive, so
        // "Exposure" is an unknown key, although enumeration values ignore case.
        for (size_t i = 0; i < m_size; ++i) {
            if (key == m_keys[i])
                return true;
        }
        return false;
    }

    qsizetype size() const { return qsizetype(m_size); }
    // Valid for indexes from 0 to size() - 1; slots beyond that hold empty strings.
    QLatin1String at(qsizetype i) const { return m_keys[size_t(i)]; }

private:
    std::array<QLatin1String, 32> m_keys {};
    size_t m_size = 0;
};

QString num(double value)
{
    // Ten significant digits without trailing zeros, so bounds read naturally: 0.5 gives "0.5" and
    // 50000 gives "50000".
    return QString::number(value, 'g', 10);
}

QString indexed(const QString &path, qsizetype index)
{
    // Indexes count from zero as in the JSON array: "masks" and 2 give "masks[2]".
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString join(const Accepted &keys)
{
    QString text;
    // Keeps insertion order, which is why the order of the reading calls decides how messages list
    // the keys.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            text += QLatin1String(", ");
        text += keys.at(i);
    }
    return text;
}

template <size_t N>
QString enumNames(const std::array<EnumName, N> &table)
{
    QString text;
    // Lists the JSON names, not the labels, since those are what the document has to contain.
    for (size_t i = 0; i < N; ++i) {
        if (i > 0)
            text += QLatin1String(", ");
        text += QLatin1String(table[i].name);
    }
    return text;
}

// The preset numbers a named white-balance mode brings along when the
// document does not give its own.
bool whiteBalancePreset(WhiteBalanceMode mode, double *temperature, double *tint)
{
    // Both outputs are written together or not at all, and the return value says which.
    switch (mode) {
    case WhiteBalanceMode::Daylight: *temperature = 5500; *tint = 10; return true;
    case WhiteBalanceMode::Cloudy: *temperature = 6500; *tint = 10; return true;
    case WhiteBalanceMode::Shade: *temperature = 7500; *tint = 10; return true;
    case WhiteBalanceMode::Tungsten: *temperature = 2850; *tint = 0; return true;
    case WhiteBalanceMode::Fluorescent: *temperature = 3800; *tint = 21; return true;
    case WhiteBalanceMode::Flash: *temperature = 5500; *tint = 0; return true;
    // As Shot, Auto and Custom end here, and the caller then keeps the temperature and tint it
    // already has.
    default: return false;
    }
}

// Holds what one read shares: the problem list, the mode and the two counters. Call readSettings
// once, then finish. The helpers change a field only when the document gives a usable value, which
// is what lets the same code fill defaults and patch existing settings. For each object the keys
// are collected while its fields are read, and checkKeys comes last to report what is left over.
class SettingsReader
{
public:
    // The list may be null: reading then gives the same settings and merely drops the messages. It
    // is not owned and must outlive the reader.
    SettingsReader(QStringList *problems, bool lenient)
        : m_problems(problems), m_lenient(lenient)
    {
    }

    void readSettings(const QJsonObject &object, DevelopSettings &s);

    // Closes the problem list with one line for the problems past the cap.
    void finish()
    {
        // Appended directly, because report() would refuse a line on a full list. With 1200
        // problems the list gets 1000 lines and then one that mentions 200 more.
        if (m_problems && m_unreported > 0)
            m_problems->append(QStringLiteral("\u2026 and %1 more").arg(m_unreported));
    }

private:
    // False once the problem list is full (the problem is then counted
    // only), so that callers can skip building the text of a line that
    // would not be kept.
    bool reportable()
    {
        // Without a list there is nothing to count either, so finish() has nothing to add.
        if (!m_problems)
            return false;
        // Does not count the line itself; the report() call that follows does. A caller that gets
        // true is expected to make that call.
        if (m_reported < kMaxProblemLines)
            return true;
        // Counted here because the caller now skips report(); doing both would count the problem
        // twice.
        ++m_unreported;
        return false;
    }

    void report(const QString &path, const QString &message)
    {
        if (!m_problems)
            return;
        // Needed besides reportable(), since most callers come here directly without asking first.
        if (m_reported >= kMaxProblemLines) {
            ++m_unreported;
            return;
        }
        ++m_reported;
        // Gives lines such as "crop.angle: expected a number (-45 to 45)".
        m_problems->append(path + QLatin1String(": ") + message);
    }

    // Returns false after reporting, with out untouched, so a bad value leaves the field as it
    // was. Otherwise out holds a finite value within the bounds.
    bool readNumber(const QJsonValue &value, const QString &path, double minimum, double maximum,
                    double &out)
    {
        const double x = value.isDouble() ? value.toDouble() : 0.0;
        // Numbers written as strings are not converted. The finite test must come before the range
        // test: a NaN is neither below the minimum nor above the maximum and would pass as valid.
        if (!value.isDouble() || !std::isfinite(x)) {
            report(path, QStringLiteral("expected a number (%1 to %2)").arg(num(minimum), num(maximum)));
            return false;
        }
        double stored = x;
        if (x < minimum || x > maximum) {
            // Strict mode refuses the value and does not move it, so exposure 7 leaves the old
            // exposure in place.
            if (!m_lenient) {
                report(path, QStringLiteral("%1 is out of range (%2 to %3)")
                                 .arg(num(x), num(minimum), num(maximum)));
                return false;
            }
            // Takes the nearer bound: for exposure, 7 becomes 5 and -9 becomes -5. No problem is
            // reported for this.
            stored = x < minimum ? minimum : maximum;
        }
        // Negative zero compares equal to 0.0, so this line replaces it with plain zero and no
        // "-0" gets into the settings.
        out = stored == 0.0 ? 0.0 : stored;
        return true;
    }

    bool readPoint(const QJsonValue &value, const QString &path, double minimum, double maximum,
                   QPointF &out)
    {
        // toArray() gives an empty array for any other type, so the size can be asked for before
        // the type has been judged.
        const QJsonArray array = value.toArray();
        if (!value.isArray() || array.size() != 2) {
            report(path, QStringLiteral("expected a point [x, y]"));
            return false;
        }
        // Both coordinates are read into locals first, so a bad y cannot leave the point with a
        // new x and an old y.
        double x = 0.0;
        double y = 0.0;
        if (!readNumber(array.at(0), path + QLatin1String("[0]"), minimum, maximum, x))
            return false;
        if (!readNumber(array.at(1), path + QLatin1String("[1]"), minimum, maximum, y))
            return false;
        out = QPointF(x, y);
        return true;
    }

    template <class Enum, size_t N>
    bool readEnum(const QJsonValue &value, const QString &path, const std::array<EnumName, N> &table,
                  Enum &out)
    {
        // A value that is not a string turns into empty text here and matches no row, so the
        // number 1 is reported rather than taken as the enumerator with that value.
        const QString text = value.toString().toLower();
        for (const EnumName &row : table) {
            if (text == QLatin1String(row.name)) {
                // Relies on the table's numbers being those of Enum; the cast itself checks
                // nothing.
                out = Enum(row.value);
                return true;
            }
        }
        report(path, QStringLiteral("expected one of: %1").arg(enumNames(table)));
        return false;
    }

    template <class Record, size_t N>
    void readFlags(const QJsonObject &object, const QString &prefix, Record &record,
                   const std::array<FlagKey<Record>, N> &table, Accepted &accepted)
    {
        for (const FlagKey<Record> &row : table) {
            const QLatin1String key(row.key);
            // Registered before the lookup, so the key is named as accepted in messages even when
            // this document lacks it.
            accepted.append(key);
            const auto it = object.constFind(key);
            if (it == object.constEnd())
                continue;
            // Only a JSON true or false counts; 1, 0 and "true" are reported and the flag keeps
            // its value.
            if (it.value().isBool())
                record.*row.field = it.value().toBool();
            else
                report(prefix + key, QStringLiteral("expected true or false"));
        }
    }

    // Reads every row of the table that the object contains. A missing key is no problem and
    // leaves the field as it is.
    template <class Record, size_t N>
    void readNumbers(const QJsonObject &object, const QString &prefix, Record &record,
                     const std::array<SettingKey<Record>, N> &table, Accepted &accepted)
    {
        for (const SettingKey<Record> &row : table) {
            const QLatin1String key(row.key);
            accepted.append(key);
            const auto it = object.constFind(key);
            // The result is ignored on purpose of the flow: a rejected value has been reported
            // already, and the remaining rows are still read.
            if (it != object.constEnd())
                readNumber(it.value(), prefix + key, row.minimum, row.maximum, record.*row.field);
        }
    }

    // Call it after all readers of this object have run; a key not yet appended to accepted would
    // be reported as unknown.
    void checkKeys(const QJsonObject &object, const QString &prefix, const Accepted &accepted)
    {
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString key = it.key();
            // The order of the two tests matters: reportable() counts a problem once the list is
            // full, so asking it first would count known keys too. It also spares joining the
            // accepted keys for a line that would be dropped.
            if (!accepted.contains(key) && reportable())
                report(prefix + key, QStringLiteral("unknown key (accepted: %1)").arg(join(accepted)));
        }
    }

    // Runs body only when the key holds an object. A missing group leaves the whole group alone,
    // and a wrong type, null included, is reported without touching it.
    template <class Body>
    void readGroup(const QJsonObject &object, QLatin1String key, Accepted &accepted, Body body)
    {
        accepted.append(key);
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            return;
        if (it.value().isObject())
            body(it.value().toObject());
        else
            report(key, QStringLiteral("expected an object"));
    }

    // Strict mode reports the first element past a cap; both modes drop the rest.
    bool withinCap(qsizetype index, qsizetype cap, const QString &arrayPath)
    {
        if (index < cap)
            return true;
        // For 120 masks, strict mode reports "masks[100]: too many elements (at most 100)" and
        // keeps the first 100; lenient mode keeps the same 100 without a line.
        if (!m_lenient)
            report(indexed(arrayPath, index), QStringLiteral("too many elements (at most %1)").arg(cap));
        return false;
    }

    // Calls body(element, prefix) for each object element of array up to cap,
    // prefix being the element's path and a dot; elements that are not
    // objects are reported and skipped.
    template <typename Body>
    void forEachObject(const QJsonArray &array, qsizetype cap, const QString &arrayPath, Body body)
    {
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Stopping at the first element past the cap is what limits the report to one line per
            // array.
            if (!withinCap(i, cap, arrayPath))
                break;
            const QString path = indexed(arrayPath, i);
            if (!array.at(i).isObject()) {
                report(path, QStringLiteral("expected an object"));
                // The skipped element leaves no gap in the record: if masks[1] is a number,
                // masks[2] of the document becomes the second mask. Problem paths keep using the
                // document's index.
                continue;
            }
            body(array.at(i).toObject(), path + QLatin1Char('.'));
        }
    }

    void readPointCurve(const QJsonValue &value, const QString &path, PointCurve &out);
    void readOrientation(const QJsonValue &value, int &out);
    void readToneCurve(const QJsonObject &object, ToneCurve &curve);
    void readHsl(const QJsonObject &object, DevelopSettings &s);
    void readBwMix(const QJsonObject &object, DevelopSettings &s);
    void readColorGrading(const QJsonObject &object, ColorGrading &grading);
    void readMasks(const QJsonArray &array, QList<Mask> &out);
    void readMaskComponent(const QJsonObject &object, const QString &prefix, MaskComponent &out);
    void readSpots(const QJsonArray &array, QList<Spot> &out);

    QStringList *m_problems;
    bool m_lenient;
    // Counts this reader's own lines instead of using the list's size, because the caller's list
    // may already hold entries.
    qsizetype m_reported = 0;
    // Problems met after the list filled up; finish() turns them into the closing line.
    qsizetype m_unreported = 0;
};

// All or nothing: out is replaced at the very end, so any problem that stops the reading keeps the
// previous curve whole. Being over the cap is the exception, as the points before it are still
// used.
void SettingsReader::readPointCurve(const QJsonValue &value, const QString &path, PointCurve &out)
{
    if (!value.isArray()) {
        report(path, QStringLiteral("expected an array"));
        return;
    }
    const QJsonArray array = value.toArray();
    PointCurve points;
    // Bounded by the cap, so a huge array does not cause a huge reservation.
    points.reserve(std::min(array.size(), kMaxCurvePoints));
    for (qsizetype k = 0; k < array.size(); ++k) {
        if (!withinCap(k, kMaxCurvePoints, path))
            break;
        QPointF point;
        // One bad point discards the new curve, since leaving it out would change the curve's
        // shape. In lenient mode a coordinate such as 1.2 is clamped to 1 and does not count as
        // bad.
        if (!readPoint(array.at(k), indexed(path, k), 0.0, 1.0, point))
            return;
        points.append(point);
    }
    // An empty array passes this test and clears the curve, which is how a patch resets it to the
    // identity.
    if (points.size() == 1) {
        report(path, QStringLiteral("a point curve needs at least two points (or none for the identity)"));
        return;
    }
    // Strictly less-than, so points with equal x count as sorted and are all kept.
    const auto byX = [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); };
    if (!std::is_sorted(points.cbegin(), points.cend(), byX)) {
        if (!m_lenient) {
            report(path, QStringLiteral("points must be sorted by x"));
            return;
        }
        // Stable, so points with the same x keep the order the document gave them.
        std::stable_sort(points.begin(), points.end(), byX);
    }
    out = points;
}

void SettingsReader::readOrientation(const QJsonValue &value, int &out)
{
    const QString path = QStringLiteral("crop.orientation");
    if (!value.isDouble()) {
        report(path, QStringLiteral("expected 0, 90, 180 or 270"));
        return;
    }
    const double x = value.toDouble();
    // Comparing doubles exactly works here because these four whole numbers have exact
    // representations.
    if (x == 0.0 || x == 90.0 || x == 180.0 || x == 270.0) {
        out = int(x);
        return;
    }
    if (m_lenient && std::isfinite(x)) {
        // Reduced in doubles: the quotient of a huge value never meets an int.
        double turns = std::fmod(std::round(x / 90.0), 4.0);
        // fmod keeps the sign of its first argument. For -90 the quotient is -1, and adding 4
        // makes it 3 turns, or 270.
        if (turns < 0)
            turns += 4.0;
        // For example 450 is 5 turns, reduced to 1, and gives 90. 45 also gives 90, as std::round
        // takes a half away from zero.
        out = int(turns) * 90;
        return;
    }
    // Strict mode ends here for any other angle, and lenient mode only for a number that is not
    // finite; the orientation is unchanged in both.
    report(path, QStringLiteral("%1 is not a quarter turn (expected 0, 90, 180 or 270)").arg(num(x)));
}

void SettingsReader::readToneCurve(const QJsonObject &object, ToneCurve &curve)
{
    const QString prefix = QStringLiteral("toneCurve.");
    Accepted accepted;
    readNumbers(object, prefix, curve, toneCurveKeys, accepted);
    // Ties each JSON key to the curve it fills. These four keys follow the seven numbers in the
    // accepted list.
    const std::pair<const char *, PointCurve *> curves[] = {
        {"rgb", &curve.rgb}, {"red", &curve.red}, {"green", &curve.green}, {"blue", &curve.blue}};
    for (const auto &[name, points] : curves) {
        const QLatin1String key(name);
        accepted.append(key);
        const auto it = object.constFind(key);
        // An absent curve is left alone, while a present empty array clears it.
        if (it != object.constEnd())
            readPointCurve(it.value(), prefix + key, *points);
    }
    checkKeys(object, prefix, accepted);
}

void SettingsReader::readHsl(const QJsonObject &object, DevelopSettings &s)
{
    Accepted bands;
    // The loop follows the table, not the document, so the band index always fits both the name
    // and the element of s.hsl.
    for (size_t band = 0; band < hueBands.size(); ++band) {
        const QLatin1String name(hueBands[band].name);
        bands.append(name);
        const auto it = object.constFind(name);
        if (it == object.constEnd())
            continue;
        const QString path = QLatin1String("hsl.") + name;
        if (!it.value().isObject()) {
            report(path, QStringLiteral("expected an object"));
            // Only this band is passed over; the others are still read.
            continue;
        }
        const QJsonObject bandObject = it.value().toObject();
        const QString prefix = path + QLatin1Char('.');
        // A new list per band: it describes the keys inside the band object, while bands describes
        // those of the "hsl" object around it.
        Accepted accepted;
        readNumbers(bandObject, prefix, s.hsl[band], hslBandKeys, accepted);
        checkKeys(bandObject, prefix, accepted);
    }
    checkKeys(object, QStringLiteral("hsl."), bands);
}

void SettingsReader::readBwMix(const QJsonObject &object, DevelopSettings &s)
{
    Accepted bands;
    // Same walk as in readHsl, but each band is a plain number, so there is no inner object to
    // check.
    for (size_t band = 0; band < hueBands.size(); ++band) {
        const QLatin1String name(hueBands[band].name);
        bands.append(name);
        const auto it = object.constFind(name);
        if (it != object.constEnd())
            readNumber(it.value(), QLatin1String("bwMix.") + name, bwMixRange.minimum, bwMixRange.maximum,
                       s.bwMix[band]);
    }
    checkKeys(object, QStringLiteral("bwMix."), bands);
}

void SettingsReader::readColorGrading(const QJsonObject &object, ColorGrading &grading)
{
    const QString prefix = QStringLiteral("colorGrading.");
    Accepted accepted;
    // The pointers lead into the caller's record, so each wheel is patched in place and keys
    // missing from its object keep their values.
    const std::pair<const char *, ColorWheel *> wheels[] = {
        {"shadows", &grading.shadows},
        {"midtones", &grading.midtones},
        {"highlights", &grading.highlights},
        {"global", &grading.global},
    };
    for (const auto &[name, wheel] : wheels) {
        const QLatin1String key(name);
        accepted.append(key);
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        if (!it.value().isObject()) {
            report(prefix + key, QStringLiteral("expected an object"));
            continue;
        }
        const QJsonObject wheelObject = it.value().toObject();
        const QString wheelPrefix = prefix + key + QLatin1Char('.');
        // Declared inside the loop, because a list shared by the wheels would collect the three
        // wheel keys again for each one.
        Accepted wheelAccepted;
        readNumbers(wheelObject, wheelPrefix, *wheel, colorWheelKeys, wheelAccepted);
        checkKeys(wheelObject, wheelPrefix, wheelAccepted);
    }
    // Comes after the wheels, so messages name the four wheels first and then blending and
    // balance. It must precede checkKeys, or those two would be reported as unknown.
    readNumbers(object, prefix, grading, colorGradingKeys, accepted);
    checkKeys(object, prefix, accepted);
}

void SettingsReader::readMaskComponent(const QJsonObject &object, const QString &prefix,
                                       MaskComponent &out)
{
    // Lists the keys that no table covers; the flags and numbers add theirs further down.
    Accepted accepted {QLatin1String("shape"), QLatin1String("combine"), QLatin1String("p0"),
                       QLatin1String("p1"), QLatin1String("center"), QLatin1String("dabs")};
    auto it = object.constFind(QLatin1String("shape"));
    if (it != object.constEnd())
        readEnum(it.value(), prefix + QLatin1String("shape"), maskShapeNames, out.shape);
    it = object.constFind(QLatin1String("combine"));
    if (it != object.constEnd())
        readEnum(it.value(), prefix + QLatin1String("combine"), maskCombineNames, out.combine);
    // The points allow -10 to 10 on both axes, much wider than brush dabs. All three are read
    // whatever the shape is, so a point the shape may not use is still validated.
    const std::pair<const char *, QPointF *> points[] = {
        {"p0", &out.p0}, {"p1", &out.p1}, {"center", &out.center}};
    for (const auto &[name, point] : points) {
        const QLatin1String key(name);
        it = object.constFind(key);
        if (it != object.constEnd())
            readPoint(it.value(), prefix + key, -10.0, 10.0, *point);
    }
    readFlags(object, prefix, out, maskComponentFlags, accepted);
    readNumbers(object, prefix, out, maskComponentKeys, accepted);
    it = object.constFind(QLatin1String("dabs"));
    if (it != object.constEnd()) {
        if (it.value().isArray()) {
            const QJsonArray array = it.value().toArray();
            const QString arrayPath = prefix + QLatin1String("dabs");
            // A given dab list replaces the existing one instead of extending it. A value of the
            // wrong type does not get this far and leaves the dabs alone.
            out.dabs.clear();
            out.dabs.reserve(std::min(array.size(), kMaxDabs));
            forEachObject(array, kMaxDabs, arrayPath, [&](const QJsonObject &dabObject, const QString &dabPrefix) {
                // A new dab for each element, so missing or rejected fields take the BrushDab
                // defaults and not those of the preceding dab.
                BrushDab dab;
                Accepted dabAccepted;
                readNumbers(dabObject, dabPrefix, dab, brushDabKeys, dabAccepted);
                readFlags(dabObject, dabPrefix, dab, brushDabFlags, dabAccepted);
                checkKeys(dabObject, dabPrefix, dabAccepted);
                // Appended even if some of its fields were reported; only elements that are not
                // objects are left out.
                out.dabs.append(dab);
            });
        } else {
            report(prefix + QLatin1String("dabs"), QStringLiteral("expected an array"));
        }
    }
    checkKeys(object, prefix, accepted);
}

void SettingsReader::readMasks(const QJsonArray &array, QList<Mask> &out)
{
    // The document's list replaces the old one as a whole, with no matching by id. A patch with an
    // empty array removes all masks, and one that changes a single mask has to repeat the others.
    out.clear();
    forEachObject(array, kMaxMasks, QStringLiteral("masks"), [&](const QJsonObject &object, const QString &prefix) {
        // Starts from the defaults, not from the mask that stood at this position before.
        Mask mask;
        Accepted accepted {QLatin1String("id"), QLatin1String("name"), QLatin1String("components"),
                           QLatin1String("adjust")};
        // Names and ids are taken as any string, with no check for empty or repeated ones.
        const std::pair<const char *, QString *> texts[] = {{"id", &mask.id}, {"name", &mask.name}};
        for (const auto &[name, text] : texts) {
            const auto it = object.constFind(QLatin1String(name));
            if (it == object.constEnd())
                continue;
            if (it.value().isString())
                *text = it.value().toString();
            else
                report(prefix + QLatin1String(name), QStringLiteral("expected a string"));
        }
        readFlags(object, prefix, mask, maskFlags, accepted);
        readNumbers(object, prefix, mask, maskKeys, accepted);
        auto it = object.constFind(QLatin1String("components"));
        if (it != object.constEnd()) {
            const QString componentsPath = prefix + QLatin1String("components");
            if (it.value().isArray()) {
                // The prefix grows with the nesting, so a bad feather is reported as
                // "masks[0].components[2].feather".
                forEachObject(it.value().toArray(), kMaxComponents, componentsPath,
                              [&](const QJsonObject &componentObject, const QString &componentPrefix) {
                                  MaskComponent component;
                                  readMaskComponent(componentObject, componentPrefix, component);
                                  mask.components.append(component);
                              });
            } else {
                report(componentsPath, QStringLiteral("expected an array"));
            }
        }
        it = object.constFind(QLatin1String("adjust"));
        if (it != object.constEnd()) {
            const QString adjustPath = prefix + QLatin1String("adjust");
            if (it.value().isObject()) {
                const QJsonObject adjust = it.value().toObject();
                const QString adjustPrefix = adjustPath + QLatin1Char('.');
                Accepted adjustAccepted;
                // Uses the mask ranges of maskAdjustKeys, not the global ones, although many keys
                // have the same names.
                readNumbers(adjust, adjustPrefix, mask.adjust, maskAdjustKeys, adjustAccepted);
                checkKeys(adjust, adjustPrefix, adjustAccepted);
            } else {
                report(adjustPath, QStringLiteral("expected an object"));
            }
        }
        checkKeys(object, prefix, accepted);
        out.append(mask);
    });
}

void SettingsReader::readSpots(const QJsonArray &array, QList<Spot> &out)
{
    // Replaced as a whole, like the masks: an empty array removes every spot.
    out.clear();
    forEachObject(array, kMaxSpots, QStringLiteral("spots"), [&](const QJsonObject &object, const QString &prefix) {
        Spot spot;
        Accepted accepted {QLatin1String("id"), QLatin1String("mode"), QLatin1String("center"),
                           QLatin1String("source")};
        auto it = object.constFind(QLatin1String("id"));
        if (it != object.constEnd()) {
            if (it.value().isString())
                spot.id = it.value().toString();
            else
                report(prefix + QLatin1String("id"), QStringLiteral("expected a string"));
        }
        it = object.constFind(QLatin1String("mode"));
        if (it != object.constEnd())
            readEnum(it.value(), prefix + QLatin1String("mode"), spotModeNames, spot.mode);
        it = object.constFind(QLatin1String("center"));
        // Points of a spot may lie one unit outside the 0 to 1 span, the same limits as the
        // positions of brush dabs.
        if (it != object.constEnd())
            readPoint(it.value(), prefix + QLatin1String("center"), -1.0, 2.0, spot.center);
        it = object.constFind(QLatin1String("source"));
        if (it != object.constEnd())
            readPoint(it.value(), prefix + QLatin1String("source"), -1.0, 2.0, spot.source);
        readNumbers(object, prefix, spot, spotKeys, accepted);
        checkKeys(object, prefix, accepted);
        // The spot is kept with defaults in place of its rejected fields, so one bad number does
        // not lose it.
        out.append(spot);
    });
}

// The order matters in two places: the white-balance presets must be set before the global numbers
// are read, and checkKeys must come after everything that appends to accepted.
void SettingsReader::readSettings(const QJsonObject &object, DevelopSettings &s)
{
    const QString top;
    Accepted accepted {QLatin1String("processVersion"), QLatin1String("treatment"),
                       QLatin1String("whiteBalance"), QLatin1String("masks"), QLatin1String("spots")};

    auto it = object.constFind(QLatin1String("processVersion"));
    // A missing version is fine. Any other value is reported in both modes, and the rest of the
    // document is still read; the version itself is not stored here.
    if (it != object.constEnd() && !(it.value().isDouble() && it.value().toDouble() == 1.0))
        report(QStringLiteral("processVersion"), QStringLiteral("only process version %1 is supported").arg(1));

    it = object.constFind(QLatin1String("treatment"));
    if (it != object.constEnd())
        readEnum(it.value(), QStringLiteral("treatment"), treatmentNames, s.treatment);

    it = object.constFind(QLatin1String("whiteBalance"));
    // Presets apply only when this document names a valid mode. A patch without the key does not
    // reapply the preset of the mode already set.
    if (it != object.constEnd()
        && readEnum(it.value(), QStringLiteral("whiteBalance"), whiteBalanceNames, s.whiteBalance)) {
        double temperature = 0.0;
        double tint = 0.0;
        if (whiteBalancePreset(s.whiteBalance, &temperature, &tint)) {
            // Presence decides, separately for each number: {"whiteBalance": "cloudy", "tint": 5}
            // ends with temperature 6500 from the preset and tint 5 from the document.
            if (!object.contains(QLatin1String("temperature")))
                s.temperature = temperature;
            if (!object.contains(QLatin1String("tint")))
                s.tint = tint;
        }
    }

    // Runs after the presets so that the document's own numbers win. Giving a temperature alone
    // does not change the white-balance mode.
    readNumbers(object, top, s, globalKeys, accepted);

    // The lambdas may capture by reference because readGroup calls them before it returns.
    readGroup(object, QLatin1String("toneCurve"), accepted,
              [&](const QJsonObject &group) { readToneCurve(group, s.toneCurve); });
    readGroup(object, QLatin1String("hsl"), accepted, [&](const QJsonObject &group) { readHsl(group, s); });
    readGroup(object, QLatin1String("bwMix"), accepted, [&](const QJsonObject &group) { readBwMix(group, s); });
    readGroup(object, QLatin1String("colorGrading"), accepted,
              [&](const QJsonObject &group) { readColorGrading(group, s.colorGrading); });
    // Groups made up of table rows alone are read right here; those with curves, bands or wheels
    // have their own method.
    readGroup(object, QLatin1String("detail"), accepted, [&](const QJsonObject &group) {
        const QString prefix = QStringLiteral("detail.");
        Accepted keys;
        readNumbers(group, prefix, s.detail, detailKeys, keys);
        checkKeys(group, prefix, keys);
    });
    readGroup(object, QLatin1String("lens"), accepted, [&](const QJsonObject &group) {
        const QString prefix = QStringLiteral("lens.");
        Accepted keys;
        readFlags(group, prefix, s.lens, lensFlags, keys);
        readNumbers(group, prefix, s.lens, lensKeys, keys);
        checkKeys(group, prefix, keys);
    });
    readGroup(object, QLatin1String("transform"), accepted, [&](const QJsonObject &group) {
        const QString prefix = QStringLiteral("transform.");
        Accepted keys;
        readNumbers(group, prefix, s.transform, transformKeys, keys);
        readFlags(group, prefix, s.transform, transformFlags, keys);
        checkKeys(group, prefix, keys);
    });
    readGroup(object, QLatin1String("crop"), accepted, [&](const QJsonObject &group) {
        const QString prefix = QStringLiteral("crop.");
        // Orientation is seeded by hand because it is neither a flag nor a ranged number.
        Accepted keys {QLatin1String("orientation")};
        const auto orientation = group.constFind(QLatin1String("orientation"));
        if (orientation != group.constEnd())
            readOrientation(orientation.value(), s.crop.orientation);
        readFlags(group, prefix, s.crop, cropFlags, keys);
        readNumbers(group, prefix, s.crop, cropKeys, keys);
        checkKeys(group, prefix, keys);
    });
    readGroup(object, QLatin1String("effects"), accepted, [&](const QJsonObject &group) {
        const QString prefix = QStringLiteral("effects.");
        Accepted keys {QLatin1String("vignetteStyle")};
        const auto style = group.constFind(QLatin1String("vignetteStyle"));
        if (style != group.constEnd())
            readEnum(style.value(), prefix + QLatin1String("vignetteStyle"), vignetteStyleNames,
                     s.effects.vignetteStyle);
        readNumbers(group, prefix, s.effects, effectsKeys, keys);
        checkKeys(group, prefix, keys);
    });
    readGroup(object, QLatin1String("calibration"), accepted, [&](const QJsonObject &group) {
        const QString prefix = QStringLiteral("calibration.");
        Accepted keys;
        readNumbers(group, prefix, s.calibration, calibrationKeys, keys);
        checkKeys(group, prefix, keys);
    });

    it = object.constFind(QLatin1String("masks"));
    if (it != object.constEnd()) {
        // The type is checked before readMasks is called, since that method clears the list first.
        // A wrong type therefore keeps the existing masks.
        if (it.value().isArray())
            readMasks(it.value().toArray(), s.masks);
        else
            report(QStringLiteral("masks"), QStringLiteral("expected an array"));
    }
    it = object.constFind(QLatin1String("spots"));
    if (it != object.constEnd()) {
        if (it.value().isArray())
            readSpots(it.value().toArray(), s.spots);
        else
            report(QStringLiteral("spots"), QStringLiteral("expected an array"));
    }

    // By now accepted holds the five keys from above, the global numbers and the groups; checking
    // sooner would report valid groups as unknown.
    checkKeys(object, top, accepted);
}

} // namespace

DevelopSettings DevelopSettings::fromJson(const QJsonObject &object, QStringList *problems, bool lenient)
{
    // A complete document is treated as a patch over default settings, so whatever it leaves out
    // has its default value.
    return applyJson(DevelopSettings(), object, problems, lenient);
}

DevelopSettings DevelopSettings::applyJson(const DevelopSettings &base, const QJsonObject &object,
                                           QStringList *problems, bool lenient)
{
    // Works on a copy: base is not changed, and the caller gets a result even when there were
    // problems.
    DevelopSettings settings = base;
    if (object.isEmpty())
        return settings;
    // A new reader for each call, so the cap on problem lines starts afresh and counts only this
    // document.
    SettingsReader reader(problems, lenient);
    reader.readSettings(object, settings);
    reader.finish();
    return settings;
}

DevelopSettings DevelopSettings::fromJsonText(const QByteArray &text, QStringList *problems, bool lenient)
{
    // For text that yields no JSON object: adds one line without a path and returns default
    // settings, in strict and lenient mode alike.
    const auto fail = [problems](const QString &line) {
        if (problems)
            problems->append(line);
        return DevelopSettings();
    };
    // Checked before parsing, so oversized text costs no parsing time or memory. A text of exactly
    // the limit is accepted.
    if (text.size() > kMaxSettingsJsonBytes)
        return fail(QStringLiteral("the settings JSON is %1 bytes, more than the %2 bytes (64 MiB) accepted")
                        .arg(text.size())
                        .arg(kMaxSettingsJsonBytes));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the settings JSON cannot be read: %1 (at byte %2)")
                        .arg(error.errorString())
                        .arg(error.offset));
    // Valid JSON may also be an array at the top, which has no keys to read.
    if (!document.isObject())
        return fail(QStringLiteral("the settings JSON is not an object"));
    return fromJson(document.object(), problems, lenient);
}

} // namespace pk::develop
