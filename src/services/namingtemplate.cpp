// Parsing and rendering of file-name templates, and the file-name sanitiser.
// Rendering is on the hot path of large exports and imports (one call per
// photo and target), so it appends into one reserved string and sanitises in
// a single pass over it.
#include "services/namingtemplate.h"

#include "catalog/photorecord.h"

#include <QLocale>
#include <QStringList>

#include <array>

namespace pk::services {

namespace {

// Token names in kind order (kind = index + 1).
constexpr std::array<const char *, 12> kTokenNames = {
    "filename", "ext", "sequence", "date", "title", "rating",
    "camera", "width", "height", "custom", "folder", "copyname",
};

constexpr int kMaxNameUnits = 200;
// Both limits apply together, but a UTF-16 unit costs at least one UTF-8 byte, so the byte limit
// is the one that decides. Sixty-six three-byte characters make 198 bytes, and a 67th no longer
// fits although only 66 units are used.
constexpr int kMaxNameBytes = 200;

// Gives the position in kTokenNames plus one, which has to equal the Kind value render switches
// on: "ext" at index 1 becomes 2, Extension. The result 0 means no match, which is free for that
// because Literal has no name. The comparison is exact, so parse trims and lower-cases the name
// first.
int tokenKind(const QString &name)
{
    for (std::size_t i = 0; i < kTokenNames.size(); ++i) {
        if (name == QLatin1String(kTokenNames[i]))
            return int(i) + 1;
    }
    return 0;
}

QString knownTokenList()
{
    QStringList names;
    for (const char *name : kTokenNames)
        names << QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}');
    return names.join(QLatin1String(", "));
}

// The 22 device names that Windows reserves whatever the extension.
const QStringList &reservedNames()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the list is only read afterwards, so concurrent renders can share it.
    static const QStringList names = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                         QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i)
            list << QStringLiteral("COM%1").arg(i);
        for (int i = 1; i <= 9; ++i)
            list << QStringLiteral("LPT%1").arg(i);
        return list;
    }();
    return names;
}

// Control characters and the nine characters Windows refuses in a name, as
// a table: one load per character instead of a chain of compares.
constexpr std::array<bool, 128> kForbidden = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = true;
    for (char c : {'<', '>', ':', '"', '/', '\\', '|', '?', '*'})
        table[std::size_t(c)] = true;
    return table;
}();

bool isForbiddenCharacter(char16_t c)
{
    // The size test has to come first, as it guards the index: units from 128 up lie outside the
    // table and count as allowed.
    return c < kForbidden.size() && kForbidden[c];
}

// The digits of a sequence option: ASCII digits only, 1 to 9; 0 when bad.
int sequenceDigits(const QString &option)
{
    // Both {sequence} and {sequence:} arrive here with an empty option and mean width 1, which is
    // no padding.
    if (option.isEmpty())
        return 1;
    // Nine digits at most keep the value below inside an int. Leading zeros are accepted, so "003"
    // gives 3, while "10" passes this test and is turned down by the range check at the end.
    if (option.size() > 9)
        return 0;
    int value = 0;
    for (QChar c : option) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value >= 1 && value <= 9 ? value : 0;
}

// The padding counts digits only and follows the sign: with three digits, 7 becomes "007" and -7
// becomes "-007". A longer number is never cut, so 1234 stays "1234".
void appendNumber(QString &out, qint64 number, int digits)
{
    const QString text = QString::number(number < 0 ? -number : number);
    if (number < 0)
        out += QLatin1Char('-');
    for (qsizetype i = text.size(); i < digits; ++i)
        out += QLatin1Char('0');
    out += text;
}

const NamingValues &sampleValues()
{
    static const NamingValues values = [] {
        NamingValues v;
        v.fileName = QStringLiteral("IMG_0042");
        v.extension = QStringLiteral("CR3");
        // A fixed moment in UTC keeps the example name the same on every day and in every time
        // zone.
        v.captureTime = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22), Qt::UTC);
        v.title = QStringLiteral("Harbour at dusk");
        v.rating = 4;
        v.camera = QStringLiteral("EOS R5");
        v.width = 8192;
        v.height = 5464;
        v.customText = QStringLiteral("custom");
        v.folderName = QStringLiteral("2024-05-17");
        v.copyName = QStringLiteral("Copy 1");
        return v;
    }();
    return values;
}

} // namespace

// Scans once from left to right, gathering plain text in literal and closing it off whenever a
// token is complete. "a{{b_{sequence:3}" gives two segments: the literal "a{b_" and a sequence of
// three digits. The first error ends the scan.
NamingTemplate NamingTemplate::parse(const QString &pattern)
{
    NamingTemplate result;
    result.pattern = pattern;
    QString literal;
    // Skipping empty text means adjacent tokens have no blank segment between them, and an empty
    // pattern leaves the list empty, which the check at the end relies on.
    const auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            result.segments.append(Segment{Literal, literal, 1});
            literal.clear();
        }
    };

    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n && result.error.isEmpty()) {
        const QChar c = pattern.at(i);
        const bool doubled = i + 1 < n && pattern.at(i + 1) == c;
        // Doubled braces must be tested before single ones, or the escape would be read as a token
        // or as a stray brace. "{{ext}}" yields the plain text "{ext}", and "{{{ext}}}" yields the
        // extension between braces.
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && doubled) {
            literal += c;
            i += 2;
            continue;
        }
        if (c == QLatin1Char('}')) {
            result.error = tr("\"}\" without a matching \"{\".");
            break;
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            ++i;
            continue;
        }

        // The token ends at the first closing brace. Doubling has no meaning inside a token, so an
        // option cannot contain "}".
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0) {
            result.error = tr("A token is not closed: add \"}\" after \"%1\".").arg(pattern.mid(i));
            break;
        }
        const QString inner = pattern.mid(i + 1, close - i - 1);
        // Only the first colon separates name from option, so {date:HH:mm} keeps "HH:mm" whole.
        // The option is neither trimmed nor lower-cased, because case matters in a date format: MM
        // is the month and mm the minutes.
        const qsizetype colon = inner.indexOf(QLatin1Char(':'));
        const QString name = (colon < 0 ? inner : inner.left(colon)).trimmed().toLower();
        const QString option = colon < 0 ? QString() : inner.mid(colon + 1);
        const int kind = tokenKind(name);

        Segment segment{kind, QString(), 1};
        // Empty braces also end here, since an empty name matches no token.
        if (kind == 0) {
            result.error = tr("Unknown token {%1}. Known tokens: %2.").arg(inner, knownTokenList());
        } else if (kind == Sequence) {
            segment.digits = sequenceDigits(option);
            if (segment.digits == 0)
                result.error = tr("{sequence:%1}: the number of digits must be 1 to 9.").arg(option);
        } else if (kind == Date) {
            // The format is stored without a check.
            segment.text = option.isEmpty() ? QStringLiteral("yyyy-MM-dd") : option;
        } else if (!option.isEmpty()) {
            // A bare colon, as in {title:}, leaves the option empty and is accepted.
            result.error = tr("{%1} takes no option after \":\".").arg(name);
        }
        if (!result.error.isEmpty())
            break;
        // The text before the token has to go in first, or the segments would be out of order.
        flushLiteral();
        result.segments.append(segment);
        i = close + 1;
    }

    if (result.error.isEmpty()) {
        // Text after the last token is still pending here. Only an empty pattern reaches the next
        // check without a segment; one of spaces is valid and renders as "untitled".
        flushLiteral();
        if (result.segments.isEmpty())
            result.error = tr("The template is empty.");
    }
    // Tokens read before the error are dropped, so that a set error always comes with no segments.
    if (!result.error.isEmpty())
        result.segments.clear();
    return result;
}

QString NamingTemplate::render(const NamingValues &values, int index, int start) const
{
    if (!error.isEmpty())
        return sanitizeFileName(values.fileName);

    QString out;
    out.reserve(64);
    for (const Segment &segment : segments) {
        switch (segment.kind) {
        case Literal:
            out += segment.text;
            break;
        case FileName:
            out += values.fileName;
            break;
        case Extension:
            out += values.extension;
            break;
        case Sequence:
            // 64-bit: a large index plus a large start must not overflow.
            appendNumber(out, qint64(index) + qint64(start), segment.digits);
            break;
        case Date:
            // An unknown capture time adds nothing, but the literals around it stay:
            // "{date}_{title}" then starts with "_". The C locale keeps month and day names in
            // English whatever the user's language.
            if (values.captureTime.isValid())
                out += QLocale::c().toString(values.captureTime, segment.text);
            break;
        case Title:
            out += values.title;
            break;
        case Rating:
            out += QString::number(values.rating);
            break;
        case Camera:
            out += values.camera;
            break;
        case Width:
            out += QString::number(values.width);
            break;
        case Height:
            out += QString::number(values.height);
            break;
        case Custom:
            out += values.customText;
            break;
        case Folder:
            out += values.folderName;
            break;
        case CopyName:
            out += values.copyName;
            break;
        default:
            break;
        }
    }
    // The assembled name is cleaned as a whole, because its ends, its length and a reserved stem
    // show only once all the parts are joined. A "/" from a title becomes "-" here and cannot add
    // a folder level.
    return sanitizeFileName(out);
}

// With start 1, "{date:yyyy-MM-dd}_{sequence:3}" gives "2024-05-17_001".
QString NamingTemplate::sample(int start) const
{
    return render(sampleValues(), 0, start);
}

NamingValues NamingTemplate::valuesFor(const pk::catalog::PhotoRecord &photo, const QString &customText)
{
    NamingValues values;
    // The last dot divides the name: "a.tar.gz" gives "a.tar" and "gz", and ".hidden" gives an
    // empty base name with the extension "hidden".
    const qsizetype dot = photo.fileName.lastIndexOf(QLatin1Char('.'));
    values.fileName = dot < 0 ? photo.fileName : photo.fileName.left(dot);
    values.extension = dot < 0 ? QString() : photo.fileName.mid(dot + 1);
    values.captureTime = photo.captureTime;
    values.title = photo.title;
    values.rating = photo.rating;
    values.camera = photo.cameraModel;
    values.width = photo.width;
    values.height = photo.height;
    values.customText = customText;
    // The root "/" is its own name; any other path names its last component.
    QString folder = photo.folderPath;
    // Trailing slashes would leave an empty last component; "/photos/2024/" must give "2024".
    // Stopping at one character preserves the root.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    values.folderName = slash < 0 || folder.size() == 1 ? folder : folder.mid(slash + 1);
    values.copyName = photo.copyName;
    return values;
}

// The order here is for display and is independent of Kind. A new token needs an entry here as
// well as in kTokenNames, Kind and render, and the text offered must be one that parse accepts.
QList<NamingTemplate::TokenInfo> NamingTemplate::tokens()
{
    return {
        {QStringLiteral("{filename}"), tr("File name"), tr("The original file name without its extension")},
        {QStringLiteral("{sequence:3}"), tr("Sequence number"),
         tr("Running number, padded to the given number of digits")},
        {QStringLiteral("{date:yyyy-MM-dd}"), tr("Capture date"),
         tr("Date the photo was taken; yyyy MM dd HH mm ss can be combined freely")},
        {QStringLiteral("{title}"), tr("Title"), tr("The photo's title")},
        {QStringLiteral("{rating}"), tr("Rating"), tr("Number of stars, 0 to 5")},
        {QStringLiteral("{camera}"), tr("Camera"), tr("Camera model")},
        {QStringLiteral("{width}"), tr("Width"), tr("Width of the photo in pixels")},
        {QStringLiteral("{height}"), tr("Height"), tr("Height of the photo in pixels")},
        {QStringLiteral("{custom}"), tr("Custom text"), tr("The text typed into the Custom Text field")},
        {QStringLiteral("{folder}"), tr("Folder name"), tr("Name of the folder that holds the photo")},
        {QStringLiteral("{copyname}"), tr("Copy name"), tr("Name of the virtual copy")},
        {QStringLiteral("{ext}"), tr("Original extension"), tr("The original file's extension without the dot")},
    };
}

// The steps build on each other: replacing keeps the length, trimming exposes the real stem for
// the reserved-name test, and the cut comes last so that an added "_" counts towards the limits.
QString NamingTemplate::sanitizeFileName(const QString &name)
{
    QString out = name;
    {
        qsizetype i = 0;
        for (; i < out.size(); ++i) {
            if (isForbiddenCharacter(out.at(i).unicode()))
                break;
        }
        // Detach only when something has to change.
        if (i < out.size()) {
            QChar *p = out.data();
            for (; i < out.size(); ++i) {
                if (isForbiddenCharacter(p[i].unicode()))
                    p[i] = QLatin1Char('-');
            }
        }
    }

    // Dots and white space are removed in any mixture, so "name. ." becomes "name". At the front
    // only white space goes, which keeps the dot of ".hidden".
    qsizetype end = out.size();
    while (end > 0 && (out.at(end - 1) == QLatin1Char('.') || out.at(end - 1).isSpace()))
        --end;
    qsizetype begin = 0;
    while (begin < end && out.at(begin).isSpace())
        ++begin;
    // Names made only of dots, such as "..", also end here and so never come out as a path
    // component with a special meaning.
    if (begin == end)
        return QStringLiteral("untitled");
    if (begin > 0 || end < out.size())
        out = out.mid(begin, end - begin);

    // The stem ends at the first dot, not the last, because Windows reserves the name whatever
    // follows: "con.tar.gz" becomes "_con.tar.gz".
    const qsizetype dot = out.indexOf(QLatin1Char('.'));
    const qsizetype stemLength = dot < 0 ? out.size() : dot;
    // Every reserved name has three or four characters, so other lengths skip the upper-case copy.
    // A longer entry in the list would need this test widened.
    if (stemLength == 3 || stemLength == 4) {
        const QString stem = out.left(stemLength).toUpper();
        if (reservedNames().contains(stem))
            out.prepend(QLatin1Char('_'));
    }

    // A UTF-16 unit never takes more than 3 bytes of UTF-8, so short names
    // (nearly all of them) need no counting.
    if (out.size() * 3 <= kMaxNameBytes)
        return out;
    qsizetype units = 0;
    qsizetype bytes = 0;
    while (units < out.size() && units < kMaxNameUnits) {
        const char16_t c = out.at(units).unicode();
        // A surrogate pair is one character of two units and four bytes and is taken or left as a
        // whole. A lone surrogate is counted as three bytes.
        const bool pair = QChar::isHighSurrogate(c) && units + 1 < out.size()
            && QChar::isLowSurrogate(out.at(units + 1).unicode());
        const int width = pair ? 2 : 1;
        const int size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // Testing before adding keeps the cut on a character boundary: fifty surrogate pairs fill
        // the 200 bytes exactly, and the next one is left out entirely.
        if (units + width > kMaxNameUnits || bytes + size > kMaxNameBytes)
            break;
        units += width;
        bytes += size;
    }
    if (units < out.size())
        out.truncate(units);
    return out;
}

} // namespace pk::services
