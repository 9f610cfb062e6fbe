// The ranges the settings JSON text states for tool callers are the ranges of
// the key tables, which the reader, the pipeline's clamps and the sliders use:
// the text is written by hand, so this test is what keeps the two together.
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"
#include "testmain.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace pk::develop;

namespace {

// One numeric row of a key table, under the group the text lists it in.
struct Row
{
    QString group;
    QString key;
    double minimum;
    double maximum;
};

template <class Record, std::size_t N>
void addRows(QList<Row> &rows, const QString &group, const std::array<SettingKey<Record>, N> &table)
{
    for (const SettingKey<Record> &row : table)
        rows.append({group, QLatin1String(row.key), row.minimum, row.maximum});
}

// Every numeric row, named by the group heading of the text ("Top" for the
// top level). The black-and-white mix has no record of its own: its bands
// share one range.
QList<Row> tableRows()
{
    QList<Row> rows;
    addRows(rows, QStringLiteral("Top"), globalKeys);
    addRows(rows, QStringLiteral("toneCurve"), toneCurveKeys);
    addRows(rows, QStringLiteral("hsl"), hslBandKeys);
    for (const BandName &band : hueBands)
        rows.append({QStringLiteral("bwMix"), QLatin1String(band.name), bwMixRange.minimum, bwMixRange.maximum});
    addRows(rows, QStringLiteral("colorGrading"), colorWheelKeys);
    addRows(rows, QStringLiteral("colorGrading"), colorGradingKeys);
    addRows(rows, QStringLiteral("detail"), detailKeys);
    addRows(rows, QStringLiteral("lens"), lensKeys);
    addRows(rows, QStringLiteral("transform"), transformKeys);
    addRows(rows, QStringLiteral("crop"), cropKeys);
    addRows(rows, QStringLiteral("effects"), effectsKeys);
    addRows(rows, QStringLiteral("calibration"), calibrationKeys);
    addRows(rows, QStringLiteral("masks"), maskKeys);
    addRows(rows, QStringLiteral("masks"), maskComponentKeys);
    addRows(rows, QStringLiteral("masks"), brushDabKeys);
    addRows(rows, QStringLiteral("masks"), maskAdjustKeys);
    addRows(rows, QStringLiteral("spots"), spotKeys);
    return rows;
}

// A range stated in the text: "name lo..hi" or "a, b, c lo..hi".
struct Statement
{
    QString group;
    QString name;
    double minimum;
    double maximum;
};

// Words that stand before a range in the text without naming a value: units
// ("angle degrees, feather 0..100") and the curve points' y coordinate
// ("x and y 0..1"), which no key table holds.
bool isNotAKey(const QString &group, const QString &word)
{
    return word == QLatin1String("degrees") || (group == QLatin1String("toneCurve") && word == QLatin1String("y"));
}

// The ranges the text states, with the group heading each stands under: a
// line that does not start with a space opens a group named by its first word.
QList<Statement> statedRanges()
{
    QHash<QString, QString> groupText;
    QStringList order;
    QString group;
    const QStringList lines = QString::fromLatin1(settingsSchemaText).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.isEmpty() && !line.front().isSpace()) {
            group = line.section(QLatin1Char(' '), 0, 0);
            order.append(group);
        }
        groupText[group] += line + QLatin1Char('\n');
    }
    static const QRegularExpression range(
        QStringLiteral(R"(((?:[A-Za-z]+,\s*)*[A-Za-z]+)\s+(-?\d+(?:\.\d+)?)\.\.(-?\d+(?:\.\d+)?))"));
    QList<Statement> statements;
    for (const QString &name : std::as_const(order)) {
        const QString text = groupText.value(name);
        groupText.remove(name);
        for (auto it = range.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QStringList words = m.captured(1).split(QRegularExpression(QStringLiteral(R"(,\s*)")));
            for (const QString &word : words) {
                if (!isNotAKey(name, word))
                    statements.append({name, word, m.captured(2).toDouble(), m.captured(3).toDouble()});
            }
        }
    }
    return statements;
}

} // namespace

class SettingsRangesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statedRangeIsTheTableRange_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        for (const Statement &s : statedRanges()) {
            QTest::addRow("%s %s %g..%g", qPrintable(s.group), qPrintable(s.name), s.minimum, s.maximum)
                << s.group << s.name << s.minimum << s.maximum;
        }
    }

    void statedRangeIsTheTableRange()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        int rows = 0;
        for (const Row &row : tableRows()) {
            if (row.group != group || row.key != name)
                continue;
            ++rows;
            QCOMPARE(row.minimum, minimum);
            QCOMPARE(row.maximum, maximum);
        }
        QVERIFY2(rows > 0, "the text names a value no key table of its group holds");
    }

    // Every row's range is stated, except the sizes and positions of mask
    // shapes, dabs and spots, which the text describes as fractions.
    void everyRangeIsStated()
    {
        const QSet<QString> unstated = {
            QStringLiteral("masks radiusX"), QStringLiteral("masks radiusY"), QStringLiteral("masks angle"),
            QStringLiteral("masks x"),       QStringLiteral("masks y"),       QStringLiteral("masks radius"),
            QStringLiteral("spots radius"),
        };
        QSet<QString> stated;
        for (const Statement &s : statedRanges())
            stated.insert(s.group + QLatin1Char(' ') + s.name);
        QStringList missing;
        for (const Row &row : tableRows()) {
            const QString name = row.group + QLatin1Char(' ') + row.key;
            if (!stated.contains(name) && !unstated.contains(name))
                missing.append(name);
        }
        QCOMPARE(missing, QStringList());
        QVERIFY(stated.size() > 100);
    }
};

PK_TEST_CLASS(SettingsRangesTest)
#include "tst_settingsranges.moc"
