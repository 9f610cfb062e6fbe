// The built-in develop presets: order, ids, one shared list, and settings
// that the strict reader accepts.
#include "develop/settings/builtinpresets.h"
#include "develop/settings/developsettings.h"
#include "testmain.h"

#include <QSet>
#include <QTest>

using namespace pk::develop;

// Checks the built-in presets at two levels: the list as a whole, with its order, grouping and
// unique ids, and the settings each preset carries, which are read through DevelopSettings. The
// counts and some names are fixed here, so adding, moving or renaming a preset can mean changing
// the expected values too. The tests share no state.
class BuiltinPresetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listInOrder()
    {
        const QList<BuiltinPreset> &presets = builtinPresets();
        QCOMPARE(presets.size(), 46);
        QCOMPARE(presets.first().id, QStringLiteral("builtin.color.natural"));
        QCOMPARE(presets.first().group, QStringLiteral("Color"));
        QCOMPARE(presets.first().name, QStringLiteral("Natural"));
        QCOMPARE(presets.last().id, QStringLiteral("builtin.vignette.white"));
        QCOMPARE(presets.last().group, QStringLiteral("Vignetting"));
        QCOMPARE(presets.last().name, QStringLiteral("White Fade"));
        // The first four groups fill indexes 0 to 34 (10 + 10 + 10 + 5), so 38 is the last of the
        // four sharpening presets.
        QCOMPARE(presets.at(38).name, QStringLiteral("High ISO (with Noise Reduction)"));

        // Groups come in runs, in this order and with these sizes.
        QList<QPair<QString, int>> runs;
        QSet<QString> ids;
        for (const BuiltinPreset &preset : presets) {
            // A new run starts whenever the group changes, so a group split in two would appear
            // twice and fail the comparison.
            if (runs.isEmpty() || runs.last().first != preset.group)
                runs.append({preset.group, 0});
            ++runs.last().second;
            QVERIFY(preset.id.startsWith(QLatin1String("builtin.")));
            ids.insert(preset.id);
        }
        const QList<QPair<QString, int>> expected {{"Color", 10}, {"Black & White", 10}, {"Creative", 10},
                                                   {"Curve", 5}, {"Sharpening", 4}, {"Grain", 3},
                                                   {"Vignetting", 4}};
        QCOMPARE(runs, expected);
        // A set drops duplicates, so a repeated id would leave fewer than 46.
        QCOMPARE(ids.size(), 46);
    }

    void sameListEveryCall()
    {
        // Compares addresses, not contents: callers may hold references into the list, as
        // presetSettingsAreApplied does.
        QCOMPARE(&builtinPresets(), &builtinPresets());
    }

    void everyPresetPassesTheStrictReader()
    {
        for (const BuiltinPreset &preset : builtinPresets()) {
            QVERIFY2(!preset.settings.isEmpty(), qPrintable(preset.id));
            QStringList problems;
            const DevelopSettings s = DevelopSettings::fromJson(preset.settings, &problems, false);
            QVERIFY2(problems.isEmpty(), qPrintable(preset.id + QLatin1String(": ") + problems.join(QLatin1String("; "))));
            // A preset equal to the defaults would read without problems and yet change nothing.
            QVERIFY2(!(s == DevelopSettings()), qPrintable(preset.id));
        }
    }

    void presetSettingsAreApplied()
    {
        const BuiltinPreset &white = builtinPresets().last();
        const DevelopSettings s = DevelopSettings::fromJson(white.settings, nullptr, false);
        QCOMPARE(s.effects.vignetteStyle, VignetteStyle::PaintOverlay);
        QCOMPARE(s.effects.vignetteAmount, 35.0);
        QCOMPARE(s.effects.vignetteFeather, 80.0);
    }
};

PK_TEST_CLASS(BuiltinPresetsTest)
#include "tst_builtinpresets.moc"
