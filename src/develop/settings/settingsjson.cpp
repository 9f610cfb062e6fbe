// The JSON writer of the develop settings: the stored form that leaves
// defaults out, the group patch that keeps them, and the settings hash.
//
// The writer produces compact JSON text directly (keys sorted as Qt's
// QJsonObject sorts them; for the hash, numbers formatted exactly as Qt's
// compact writer formats them, so the hash is that of Qt's text) instead of
// inserting into QJsonObjects: building Qt's JSON containers member by member
// and serialising them cost several times more than writing the text and
// parsing it once, and the hash needs only the text. Non-finite numbers never
// reach the text: they are written as the default of their place (and so left
// out of the stored form), since they cannot be read back.
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"
#include "develop/settings/settingvalues.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace pk::develop {

namespace {

// Compact JSON text built bottom-up in one buffer. Every member's text is
// written to the buffer as it comes; closing an object sorts its members by
// key and appends the object's final text, which becomes a member of the
// enclosing object. Nesting is shallow, so the discarded drafts stay small.
class JsonText
{
public:
    explicit JsonText(bool canonical) : m_canonical(canonical)
    {
        m_buffer.reserve(16384);
        m_members.reserve(256);
        m_frames.reserve(8);
    }

    void begin() { m_frames.push_back(m_members.size()); }

    void number(const char *key, double value)
    {
        const size_t start = m_buffer.size();
        appendNumber(value);
        m_members.push_back({key, start, m_buffer.size()});
    }

    void integer(const char *key, int value)
    {
        if (m_canonical) {
            number(key, double(value));
            return;
        }
        const size_t start = m_buffer.size();
        appendInteger(value);
        m_members.push_back({key, start, m_buffer.size()});
    }

    void boolean(const char *key, bool value)
    {
        const size_t start = m_buffer.size();
        append(value ? std::string_view("true") : std::string_view("false"));
        m_members.push_back({key, start, m_buffer.size()});
    }

    void string(const char *key, const QString &value)
    {
        const size_t start = m_buffer.size();
        appendString(value.toUtf8());
        m_members.push_back({key, start, m_buffer.size()});
    }

    void latin1(const char *key, const char *value)
    {
        const size_t start = m_buffer.size();
        m_buffer.push_back('"');
        append(value);
        m_buffer.push_back('"');
        m_members.push_back({key, start, m_buffer.size()});
    }

    // Closes the innermost object as member `key` (null inside an array).
    // With `dropEmpty`, an object without members leaves no trace.
    void endObject(const char *key, bool dropEmpty = false)
    {
        const size_t first = m_frames.back();
        m_frames.pop_back();
        if (dropEmpty && first == m_members.size())
            return;
        std::sort(m_members.begin() + std::ptrdiff_t(first), m_members.end(),
                  [](const Member &a, const Member &b) { return std::strcmp(a.key, b.key) < 0; });
        close(first, key, '{', '}');
    }

    void endArray(const char *key)
    {
        const size_t first = m_frames.back();
        m_frames.pop_back();
        close(first, key, '[', ']');
    }

    // Number and point elements of an array.
    void element(double value) { number(nullptr, value); }

    QByteArray text() const
    {
        const Member &root = m_members.back();
        return QByteArray(m_buffer.data() + root.start, qsizetype(root.end - root.start));
    }

private:
    struct Member
    {
        const char *key; // null for array elements
        size_t start;
        size_t end;
    };

    void append(std::string_view text) { m_buffer.insert(m_buffer.end(), text.begin(), text.end()); }

    void appendInteger(long long value)
    {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        m_buffer.insert(m_buffer.end(), digits, result.ptr);
    }

    void appendNumber(double value)
    {
        double scaled = 0.0;
        if (m_canonical) {
            // Values so large that scaling overflows keep their value rather
            // than turning into a non-finite number.
            scaled = std::round(value * 10000.0);
            const double rounded = scaled / 10000.0;
            if (std::isfinite(rounded))
                value = rounded;
        }
        if (value == 0.0) {
            m_buffer.push_back('0'); // negative zero included
            return;
        }
        // Qt writes integral values up to 2^53 as integers and everything
        // else in its shortest round-trip 'g' form (1e+16, 0.25, 1e-07).
        if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
            appendInteger(static_cast<long long>(value));
            return;
        }
        if (!m_canonical) {
            // Text that is only parsed back needs any shortest round-trip
            // form; std::to_chars gives one without allocating.
            char digits[32];
            const auto result = std::to_chars(digits, digits + sizeof digits, value);
            m_buffer.insert(m_buffer.end(), digits, result.ptr);
            return;
        }
        // A value rounded to four decimals with at most 15 significant digits
        // has that decimal as its shortest form, and from 0.1 up Qt writes it
        // without an exponent, so it is written from the scaled integer.
        if (std::fabs(value) >= 0.1 && std::fabs(scaled) < 1e15) {
            appendFourDecimals(static_cast<long long>(scaled));
            return;
        }
        const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        m_buffer.insert(m_buffer.end(), text.cbegin(), text.cend());
    }

    // scaled / 10000 for a value that is not whole: "-12.5", "0.0625".
    void appendFourDecimals(long long scaled)
    {
        if (scaled < 0) {
            m_buffer.push_back('-');
            scaled = -scaled;
        }
        appendInteger(scaled / 10000);
        long long fraction = scaled % 10000;
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        m_buffer.push_back('.');
        char text[4];
        for (int i = digits - 1; i >= 0; --i) {
            text[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        m_buffer.insert(m_buffer.end(), text, text + digits);
    }

    // Escapes as Qt's JSON writer does: quote, backslash and the control
    // characters; everything else as UTF-8.
    void appendString(const QByteArray &utf8)
    {
        static const char hex[] = "0123456789abcdef";
        m_buffer.push_back('"');
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': append("\\\""); break;
            case '\\': append("\\\\"); break;
            case '\b': append("\\b"); break;
            case '\f': append("\\f"); break;
            case '\n': append("\\n"); break;
            case '\r': append("\\r"); break;
            case '\t': append("\\t"); break;
            default:
                if (u < 0x20) {
                    append("\\u00");
                    m_buffer.push_back(hex[u >> 4]);
                    m_buffer.push_back(hex[u & 0xF]);
                } else {
                    m_buffer.push_back(c);
                }
            }
        }
        m_buffer.push_back('"');
    }

    // Appends the final text of the members from `first` on, wrapped in
    // `open` and `closing`, and makes it one member of the enclosing level.
    void close(size_t first, const char *key, char open, char closing)
    {
        const size_t start = m_buffer.size();
        size_t length = 2;
        for (size_t i = first; i < m_members.size(); ++i) {
            const Member &m = m_members[i];
            length += (m.end - m.start) + 1 + (m.key ? std::strlen(m.key) + 3 : 0);
        }
        const size_t needed = start + length;
        if (m_buffer.capacity() < needed)
            m_buffer.reserve(std::max(needed, m_buffer.capacity() * 2));
        m_buffer.resize(needed);
        // The drafts lie before `start`, so the copies never overlap.
        char *out = m_buffer.data() + start;
        *out++ = open;
        for (size_t i = first; i < m_members.size(); ++i) {
            const Member &m = m_members[i];
            if (i > first)
                *out++ = ',';
            if (m.key) {
                const size_t keyLength = std::strlen(m.key);
                *out++ = '"';
                std::memcpy(out, m.key, keyLength);
                out += keyLength;
                *out++ = '"';
                *out++ = ':';
            }
            std::memcpy(out, m_buffer.data() + m.start, m.end - m.start);
            out += m.end - m.start;
        }
        *out++ = closing;
        m_buffer.resize(size_t(out - m_buffer.data()));
        m_members.resize(first);
        m_members.push_back({key, start, m_buffer.size()});
    }

    bool m_canonical;
    std::vector<char> m_buffer;
    std::vector<Member> m_members;
    std::vector<size_t> m_frames;
};

void point(JsonText &out, const char *key, const QPointF &value, const QPointF &fallback)
{
    out.begin();
    out.element(finiteOr(value.x(), fallback.x()));
    out.element(finiteOr(value.y(), fallback.y()));
    out.endArray(key);
}

void curve(JsonText &out, const char *key, const PointCurve &points)
{
    out.begin();
    for (const QPointF &p : points)
        point(out, nullptr, p, QPointF(0.0, 0.0));
    out.endArray(key);
}

const char *enumText(std::span<const EnumName> table, int value)
{
    const EnumName *row = findEnum(table, value);
    return row ? row->name : table.front().name;
}

// Writes the rows [first, end) that differ from `reference` (all of them when
// `complete`). A non-finite value counts as the reference value.
template <class Record, size_t N>
void numbers(JsonText &out, const Record &record, const Record &reference,
             const std::array<SettingKey<Record>, N> &table, bool complete, int first = 0,
             int end = int(N))
{
    for (int i = first; i < end; ++i) {
        const SettingKey<Record> &row = table[size_t(i)];
        const double def = reference.*row.field;
        const double value = finiteOr(record.*row.field, def);
        if (complete || value != def)
            out.number(row.key, value);
    }
}

template <class Record, size_t N>
void flags(JsonText &out, const Record &record, const Record &reference,
           const std::array<FlagKey<Record>, N> &table, bool complete)
{
    for (const FlagKey<Record> &row : table) {
        const bool value = record.*row.field;
        if (complete || value != reference.*row.field)
            out.boolean(row.key, value);
    }
}

void dab(JsonText &out, const BrushDab &dab)
{
    static const BrushDab reference;
    out.begin();
    // Position and size always, so a dab is never written as {}.
    numbers(out, dab, reference, brushDabKeys, true, 0, 3);
    numbers(out, dab, reference, brushDabKeys, false, 3, 5);
    flags(out, dab, reference, brushDabFlags, false);
    out.endObject(nullptr);
}

void component(JsonText &out, const MaskComponent &c)
{
    static const MaskComponent reference;
    out.begin();
    out.latin1("shape", enumText(maskShapeNames, int(c.shape)));
    if (c.combine != MaskCombine::Add)
        out.latin1("combine", enumText(maskCombineNames, int(c.combine)));
    flags(out, c, reference, maskComponentFlags, false);
    const auto position = [&](const char *key, const QPointF &value, const QPointF &def) {
        const QPointF written(finiteOr(value.x(), def.x()), finiteOr(value.y(), def.y()));
        if (!(written == def)) // the tolerant point rule
            point(out, key, written, def);
    };
    position("p0", c.p0, reference.p0);
    position("p1", c.p1, reference.p1);
    position("center", c.center, reference.center);
    numbers(out, c, reference, maskComponentKeys, false);
    if (!c.dabs.isEmpty()) {
        out.begin();
        for (const BrushDab &d : c.dabs)
            dab(out, d);
        out.endArray("dabs");
    }
    out.endObject(nullptr);
}

void mask(JsonText &out, const Mask &m)
{
    static const Mask reference;
    out.begin();
    if (!m.id.isEmpty())
        out.string("id", m.id);
    if (!m.name.isEmpty())
        out.string("name", m.name);
    flags(out, m, reference, maskFlags, false);
    numbers(out, m, reference, maskKeys, false);
    if (!m.components.isEmpty()) {
        out.begin();
        for (const MaskComponent &c : m.components)
            component(out, c);
        out.endArray("components");
    }
    out.begin();
    numbers(out, m.adjust, reference.adjust, maskAdjustKeys, false);
    out.endObject("adjust", true);
    out.endObject(nullptr);
}

void spot(JsonText &out, const Spot &s)
{
    static const Spot reference;
    out.begin();
    if (!s.id.isEmpty())
        out.string("id", s.id);
    if (s.mode != SpotMode::Heal)
        out.latin1("mode", enumText(spotModeNames, int(s.mode)));
    point(out, "center", s.center, reference.center);
    point(out, "source", s.source, reference.source);
    numbers(out, s, reference, spotKeys, true, 0, 1);
    numbers(out, s, reference, spotKeys, false, 1, 3);
    out.endObject(nullptr);
}

bool hasPresetNumbers(WhiteBalanceMode mode)
{
    switch (mode) {
    case WhiteBalanceMode::Daylight:
    case WhiteBalanceMode::Cloudy:
    case WhiteBalanceMode::Shade:
    case WhiteBalanceMode::Tungsten:
    case WhiteBalanceMode::Fluorescent:
    case WhiteBalanceMode::Flash:
        return true;
    default:
        return false;
    }
}

QByteArray writeSettings(const DevelopSettings &s, SettingsGroups groups, bool complete, bool canonical)
{
    static const DevelopSettings reference;
    const auto has = [groups](SettingsGroup group) { return groups.testFlag(group); };
    JsonText out(canonical);
    out.begin();
    out.integer("processVersion", s.processVersion);

    if (has(SettingsGroup::Treatment)) {
        if (complete || s.treatment != reference.treatment)
            out.latin1("treatment", enumText(treatmentNames, int(s.treatment)));
        out.begin();
        for (size_t band = 0; band < hueBands.size(); ++band) {
            const double value = finiteOr(s.bwMix[band], 0.0);
            if (complete || value != 0.0)
                out.number(hueBands[band].name, value);
        }
        out.endObject("bwMix", true);
    }
    if (has(SettingsGroup::WhiteBalance)) {
        if (complete || s.whiteBalance != reference.whiteBalance)
            out.latin1("whiteBalance", enumText(whiteBalanceNames, int(s.whiteBalance)));
        // A named mode read without its numbers brings its own preset
        // numbers, so they are written whenever the mode has them: otherwise
        // a daylight record with tint 0 would read back with tint 10.
        numbers(out, s, reference, globalKeys, complete || hasPresetNumbers(s.whiteBalance), 0, 2);
    }
    if (has(SettingsGroup::BasicTone))
        numbers(out, s, reference, globalKeys, complete, 2, 8);
    if (has(SettingsGroup::Presence))
        numbers(out, s, reference, globalKeys, complete, 8, 13);
    if (has(SettingsGroup::ToneCurve)) {
        out.begin();
        numbers(out, s.toneCurve, reference.toneCurve, toneCurveKeys, complete);
        const std::pair<const char *, const PointCurve *> curves[] = {
            {"rgb", &s.toneCurve.rgb}, {"red", &s.toneCurve.red},
            {"green", &s.toneCurve.green}, {"blue", &s.toneCurve.blue}};
        for (const auto &[key, points] : curves) {
            if (complete || !points->isEmpty())
                curve(out, key, *points);
        }
        out.endObject("toneCurve", true);
    }
    if (has(SettingsGroup::HslColor)) {
        out.begin();
        for (size_t band = 0; band < hueBands.size(); ++band) {
            out.begin();
            numbers(out, s.hsl[band], HslBand(), hslBandKeys, complete);
            out.endObject(hueBands[band].name, true);
        }
        out.endObject("hsl", true);
    }
    if (has(SettingsGroup::ColorGrading)) {
        out.begin();
        const std::pair<const char *, const ColorWheel *> wheels[] = {
            {"shadows", &s.colorGrading.shadows},
            {"midtones", &s.colorGrading.midtones},
            {"highlights", &s.colorGrading.highlights},
            {"global", &s.colorGrading.global},
        };
        for (const auto &[key, wheel] : wheels) {
            out.begin();
            numbers(out, *wheel, ColorWheel(), colorWheelKeys, complete);
            out.endObject(key, true);
        }
        numbers(out, s.colorGrading, reference.colorGrading, colorGradingKeys, complete);
        out.endObject("colorGrading", true);
    }
    out.begin();
    if (has(SettingsGroup::Sharpening))
        numbers(out, s.detail, reference.detail, detailKeys, complete, 0, kSharpeningRows);
    if (has(SettingsGroup::NoiseReduction))
        numbers(out, s.detail, reference.detail, detailKeys, complete, kSharpeningRows,
                int(detailKeys.size()));
    out.endObject("detail", true);
    if (has(SettingsGroup::LensCorrections)) {
        out.begin();
        flags(out, s.lens, reference.lens, lensFlags, complete);
        numbers(out, s.lens, reference.lens, lensKeys, complete);
        out.endObject("lens", true);
    }
    if (has(SettingsGroup::Transform)) {
        out.begin();
        numbers(out, s.transform, reference.transform, transformKeys, complete);
        flags(out, s.transform, reference.transform, transformFlags, complete);
        out.endObject("transform", true);
    }
    if (has(SettingsGroup::Crop)) {
        out.begin();
        if (complete || s.crop.orientation != reference.crop.orientation)
            out.integer("orientation", s.crop.orientation);
        flags(out, s.crop, reference.crop, cropFlags, complete);
        numbers(out, s.crop, reference.crop, cropKeys, complete);
        out.endObject("crop", true);
    }
    if (has(SettingsGroup::Effects)) {
        out.begin();
        if (complete || s.effects.vignetteStyle != reference.effects.vignetteStyle)
            out.latin1("vignetteStyle", enumText(vignetteStyleNames, int(s.effects.vignetteStyle)));
        numbers(out, s.effects, reference.effects, effectsKeys, complete);
        out.endObject("effects", true);
    }
    if (has(SettingsGroup::Calibration)) {
        out.begin();
        numbers(out, s.calibration, reference.calibration, calibrationKeys, complete);
        out.endObject("calibration", true);
    }
    if (has(SettingsGroup::Masks) && (complete || !s.masks.isEmpty())) {
        out.begin();
        for (const Mask &m : s.masks)
            mask(out, m);
        out.endArray("masks");
    }
    if (has(SettingsGroup::SpotRemoval) && (complete || !s.spots.isEmpty())) {
        out.begin();
        for (const Spot &sp : s.spots)
            spot(out, sp);
        out.endArray("spots");
    }
    out.endObject(nullptr);
    return out.text();
}

QJsonObject parsed(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

QJsonObject DevelopSettings::toJson() const
{
    return parsed(writeSettings(*this, SettingsGroups::fromInt(kAllSettingsGroups), false, false));
}

QJsonObject DevelopSettings::toSparseJson(SettingsGroups groups) const
{
    return parsed(writeSettings(*this, groups, true, false));
}

QByteArray DevelopSettings::hash() const
{
    // The stored form with every number rounded to four decimals, so that
    // differences below that do not change the hash.
    const QByteArray text =
        writeSettings(*this, SettingsGroups::fromInt(kAllSettingsGroups), false, true);
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
}

} // namespace pk::develop
