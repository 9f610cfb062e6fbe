// The "groups" argument: names of develop settings groups to the group flags.
#include "headless/session/settingsgroups.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::headless;

namespace {

// The position of a name in this list is the bit number of its flag: white_balance is bit 0, hsl
// bit 5, crop bit 11, spots bit 15. The expected flags and both error messages below rest on this
// order, so a new group has to go in at the position of its flag.
const QString kAllNames = QStringLiteral(
    "white_balance, basic_tone, presence, tone_curve, treatment, hsl, color_grading, sharpening, noise_reduction, "
    "lens_corrections, transform, crop, effects, calibration, masks, spots");

} // namespace

// Qt Test calls parse once for every row that parse_data adds, while namesFollowTheFlags ties the
// order of the names to the bits.
class SettingsGroupsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("message");

        const QString notAList = "\"groups\" must be a list of: all, " + kAllNames + ".";
        // The name goes into the message as it was given, neither trimmed nor lower-cased. The
        // stated return type makes the concatenation a QString, the type of the message column.
        const auto notAGroup = [](const QString &name) -> QString {
            return "\"" + name + "\" is not a settings group. Accepted: all, " + kAllNames + ".";
        };
        // All sixteen bits less crop (0x0800), masks (0x4000) and spots (0x8000): 0xFFFF - 0xC800
        // = 0x37FF.
        QTest::newRow("absent: all but crop, masks and spots") << "undefined" << true << 0x37FF << "";
        QTest::newRow("null is the default too") << "null" << true << 0x37FF << "";
        QTest::newRow("all as text") << R"("all")" << true << 0xFFFF << "";
        QTest::newRow("ALL in a list") << R"(["ALL"])" << true << 0xFFFF << "";
        QTest::newRow("one text, trimmed and lower-cased") << R"(" HSL ")" << true << 0x0020 << "";
        // Names combine by OR: 0x0001 for white_balance and 0x0800 for crop give 0x0801.
        QTest::newRow("two names") << R"(["white_balance","crop"])" << true << 0x0801 << "";
        QTest::newRow("the last flag") << R"(["spots"])" << true << 0x8000 << "";
        QTest::newRow("repeats and all combine") << R"(["crop","crop","all"])" << true << 0xFFFF << "";
        QTest::newRow("a name with blanks and capitals") << R"(["Basic_Tone "])" << true << 0x0002 << "";
        QTest::newRow("an empty list") << "[]" << false << -1 << notAList;
        QTest::newRow("a number") << "5" << false << -1 << notAList;
        QTest::newRow("an object") << R"({"hsl":true})" << false << -1 << notAList;
        QTest::newRow("true") << "true" << false << -1 << notAList;
        // This message is written out in full, so the exact wording is pinned once without the
        // help of kAllNames.
        QTest::newRow("the first bad element is named")
            << R"(["tone","hsl"])" << false << -1
            << "\"tone\" is not a settings group. Accepted: all, white_balance, basic_tone, presence, tone_curve, "
               "treatment, hsl, color_grading, sharpening, noise_reduction, lens_corrections, transform, crop, "
               "effects, calibration, masks, spots.";
        QTest::newRow("a bad element is shown as given") << R"(["hsl"," Tone "])" << false << -1 << notAGroup(" Tone ");
        // An element that is no text has no name to show, so the quotes in the message stay empty.
        QTest::newRow("an element that is no text") << "[3]" << false << -1 << notAGroup("");
        QTest::newRow("null in a list") << R"(["hsl",null])" << false << -1 << notAGroup("");
        QTest::newRow("a blank text") << R"("  ")" << false << -1 << notAGroup("  ");
    }
    void parse()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(int, flags);
        QFETCH(QString, message);
        // No accepted row expects -1, so a failing call that wrote to groups before it found the
        // bad element would show up here.
        pk::develop::SettingsGroups groups = pk::develop::SettingsGroups::fromInt(-1);
        QString error;
        QCOMPARE(parseSettingsGroups(pk::test::jsonValue(value), groups, &error), ok);
        QCOMPARE(groups.toInt(), flags);
        QCOMPARE(error, message);
    }

    void namesFollowTheFlags()
    {
        const QStringList names = settingsGroupNames();
        QCOMPARE(names.join(QLatin1String(", ")), kAllNames);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Starting from no flags, each name must set its own bit and no other. The null error
            // pointer must be accepted as well.
            pk::develop::SettingsGroups groups;
            QVERIFY(parseSettingsGroups(QJsonValue(names.at(i)), groups, nullptr));
            QCOMPARE(groups.toInt(), 1 << i);
        }
    }
};

PK_TEST_CLASS(SettingsGroupsTest)
#include "tst_settingsgroups.moc"
