// The application preferences: defaults, the mapping of every stored value
// into its accepted range or set, and what saving writes.
#include "shellenvironment.h"
#include "testmain.h"

#include "ui/shell/apppreferences.h"

#include <QSettings>
#include <QTest>

using pk::ui::AppPreferences;

// Each test creates a ShellEnvironment before it touches the settings, so it starts from an empty
// store. The tests then write or read raw keys through QSettings() and compare them with what
// load() and save() make of them, which checks the stored format as well as the fields.
class TestAppPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyStoreLoadsDefaults()
    {
        pk::test::ShellEnvironment env;
        const AppPreferences p = AppPreferences::load();
        QCOMPARE(p.theme, QStringLiteral("dark"));
        QCOMPARE(p.autoCheckUpdates, true);
        // 0 is also what the stored text "last" reads as, and what a text that is not recognised
        // falls back to.
        QCOMPARE(p.catalogStart, 0);
        QCOMPARE(p.catalogSpecific, QString());
        QCOMPARE(p.previewStandardSize, 2560);
        QCOMPARE(p.previewQuality, 85);
        QCOMPARE(p.discardFullPreviewDays, 30);
        QCOMPARE(p.externalEditorPath, QString());
        QCOMPARE(p.externalEditorBitDepth, 16);
        QCOMPARE(p.externalEditorColorSpace, QStringLiteral("prophoto"));
        QCOMPARE(p.renderThreads, 0);
        QCOMPARE(p.decodeCacheMb, 1536);
        QCOMPARE(p.pairRawAndJpeg, true);
        QCOMPARE(p.illegalCharacterReplacement, QStringLiteral("-"));
        QCOMPARE(p.panelFontSize, QStringLiteral("normal"));
        QCOMPARE(p.lightsOutDim, 80);
        QCOMPARE(p.gridCellExtras, true);
        QCOMPARE(p.updateChannel, QStringLiteral("stable"));
    }

    void storedValuesAreForcedIntoRange_data()
    {
        // The values are variants because number and text settings share this table.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("loaded");
        // Numbers outside a range move to the nearest bound and do not fall back to the default:
        // 100 gives 1024 and 9000 gives 5120, not 2560.
        QTest::newRow("standard size 100 is 1024") << "previews/standardSize" << QVariant(100) << QVariant(1024);
        QTest::newRow("standard size 9000 is 5120") << "previews/standardSize" << QVariant(9000) << QVariant(5120);
        QTest::newRow("quality 10 is 40") << "previews/quality" << QVariant(10) << QVariant(40);
        QTest::newRow("discard days -5 is 0") << "previews/discardFullDays" << QVariant(-5) << QVariant(0);
        // Zero is a valid stored value here and must not be mistaken for a missing one, which
        // would load as 30.
        QTest::newRow("discard days 0 stays") << "previews/discardFullDays" << QVariant(0) << QVariant(0);
        // Bit depth is a choice between fixed values, not a range. 12 lies between 8 and 16, so
        // clamping would let it through; instead it becomes the default.
        QTest::newRow("bit depth 12 is 16") << "externalEditor/bitDepth" << QVariant(12) << QVariant(16);
        QTest::newRow("bit depth 8 stays") << "externalEditor/bitDepth" << QVariant(8) << QVariant(8);
        QTest::newRow("render threads 100 is 64") << "performance/renderThreads" << QVariant(100) << QVariant(64);
        QTest::newRow("decode cache 100 is 256") << "performance/decodeCacheMb" << QVariant(100) << QVariant(256);
        QTest::newRow("dim 10 is 30") << "interface/lightsOutDim" << QVariant(10) << QVariant(30);
        // Text that is no number converts to 0, and the lower bound then lifts it to 40. The
        // default of 85 applies only when the key is missing.
        QTest::newRow("quality as text reads 0, then 40") << "previews/quality" << QVariant("many") << QVariant(40);
        // Text settings match exactly, including case, and anything else becomes the default.
        QTest::newRow("Light is dark") << "appearance/theme" << QVariant("Light") << QVariant("dark");
        QTest::newRow("light stays") << "appearance/theme" << QVariant("light") << QVariant("light");
        QTest::newRow("Beta is stable") << "updates/channel" << QVariant("Beta") << QVariant("stable");
        QTest::newRow("beta stays") << "updates/channel" << QVariant("beta") << QVariant("beta");
        QTest::newRow("# is -") << "files/illegalCharacterReplacement" << QVariant("#") << QVariant("-");
        QTest::newRow("_ stays") << "files/illegalCharacterReplacement" << QVariant("_") << QVariant("_");
        QTest::newRow("large is normal") << "interface/panelFontSize" << QVariant("large") << QVariant("normal");
        QTest::newRow("colour space SRGB is prophoto") << "externalEditor/colorSpace" << QVariant("SRGB")
                                                       << QVariant("prophoto");
        QTest::newRow("colour space srgb stays") << "externalEditor/colorSpace" << QVariant("srgb")
                                                 << QVariant("srgb");
    }
    void storedValuesAreForcedIntoRange()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, loaded);
        pk::test::ShellEnvironment env;
        // The temporary QSettings is gone at the end of the statement. QSettings objects for the
        // same store share their values within a process, so load() sees the new one at once.
        QSettings().setValue(key, stored);
        const AppPreferences p = AppPreferences::load();
        // Maps each key back to the field it loads into, so one body serves all rows. A row with a
        // key that is absent here reads as an empty text and fails, so a new key needs an entry in
        // both places.
        const QHash<QString, QVariant> read{
            {QStringLiteral("previews/standardSize"), p.previewStandardSize},
            {QStringLiteral("previews/quality"), p.previewQuality},
            {QStringLiteral("previews/discardFullDays"), p.discardFullPreviewDays},
            {QStringLiteral("externalEditor/bitDepth"), p.externalEditorBitDepth},
            {QStringLiteral("performance/renderThreads"), p.renderThreads},
            {QStringLiteral("performance/decodeCacheMb"), p.decodeCacheMb},
            {QStringLiteral("interface/lightsOutDim"), p.lightsOutDim},
            {QStringLiteral("appearance/theme"), p.theme},
            {QStringLiteral("updates/channel"), p.updateChannel},
            {QStringLiteral("files/illegalCharacterReplacement"), p.illegalCharacterReplacement},
            {QStringLiteral("interface/panelFontSize"), p.panelFontSize},
            {QStringLiteral("externalEditor/colorSpace"), p.externalEditorColorSpace},
        };
        // Compared as text, so that the variant types of the field and of the table do not matter.
        QCOMPARE(read.value(key).toString(), loaded.toString());
    }

    void catalogStartReadsItsTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("start");
        QTest::newRow("last") << "last" << 0;
        QTest::newRow("prompt") << "prompt" << 1;
        QTest::newRow("specific") << "specific" << 2;
        QTest::newRow("Prompt in capitals is last") << "Prompt" << 0;
        // The setting is stored as a word. The number used in memory is not accepted in its place,
        // so "1" does not mean the prompt.
        QTest::newRow("a number is last") << "1" << 0;
    }
    void catalogStartReadsItsTexts()
    {
        QFETCH(QString, stored);
        QFETCH(int, start);
        pk::test::ShellEnvironment env;
        QSettings().setValue(QStringLiteral("catalog/start"), stored);
        const AppPreferences p = AppPreferences::load();
        QCOMPARE(p.catalogStart, start);
        // No path is stored in these rows, and the "specific" row still keeps start 2: load() does
        // not tie the choice to a path being present.
        QCOMPARE(p.catalogSpecific, QString());
    }

    void saveAndLoadGiveEveryFieldBack()
    {
        pk::test::ShellEnvironment env;
        // Each field gets a value that differs from its default, so one that save() or load()
        // leaves out comes back wrong. The values also have to be ones load() accepts, such as
        // 1500 between 1024 and 5120, or they would change on the way back.
        AppPreferences p;
        p.theme = QStringLiteral("light");
        p.autoCheckUpdates = false;
        p.catalogStart = AppPreferences::StartSpecific;
        p.catalogSpecific = QStringLiteral("/photos/Trip.pkcat");
        p.previewStandardSize = 1500;
        p.previewQuality = 60;
        p.discardFullPreviewDays = 0;
        p.externalEditorPath = QStringLiteral("/usr/bin/editor");
        p.externalEditorBitDepth = 8;
        p.externalEditorColorSpace = QStringLiteral("srgb");
        p.renderThreads = 6;
        p.decodeCacheMb = 4096;
        p.pairRawAndJpeg = false;
        p.illegalCharacterReplacement = QStringLiteral("_");
        p.panelFontSize = QStringLiteral("small");
        p.lightsOutDim = 55;
        p.gridCellExtras = false;
        p.updateChannel = QStringLiteral("beta");
        p.save();
        // In memory the choice is a number, in the store a word. Comparing only the loaded fields
        // would not notice a change of the stored form.
        QCOMPARE(QSettings().value(QStringLiteral("catalog/start")).toString(), QStringLiteral("specific"));

        const AppPreferences back = AppPreferences::load();
        QCOMPARE(back.theme, p.theme);
        QCOMPARE(back.autoCheckUpdates, p.autoCheckUpdates);
        QCOMPARE(back.catalogStart, p.catalogStart);
        QCOMPARE(back.catalogSpecific, p.catalogSpecific);
        QCOMPARE(back.previewStandardSize, p.previewStandardSize);
        QCOMPARE(back.previewQuality, p.previewQuality);
        QCOMPARE(back.discardFullPreviewDays, p.discardFullPreviewDays);
        QCOMPARE(back.externalEditorPath, p.externalEditorPath);
        QCOMPARE(back.externalEditorBitDepth, p.externalEditorBitDepth);
        QCOMPARE(back.externalEditorColorSpace, p.externalEditorColorSpace);
        QCOMPARE(back.renderThreads, p.renderThreads);
        QCOMPARE(back.decodeCacheMb, p.decodeCacheMb);
        QCOMPARE(back.pairRawAndJpeg, p.pairRawAndJpeg);
        QCOMPARE(back.illegalCharacterReplacement, p.illegalCharacterReplacement);
        QCOMPARE(back.panelFontSize, p.panelFontSize);
        QCOMPARE(back.lightsOutDim, p.lightsOutDim);
        QCOMPARE(back.gridCellExtras, p.gridCellExtras);
        QCOMPARE(back.updateChannel, p.updateChannel);
    }

    void savingAnEmptyEditorPathRemovesTheKey()
    {
        pk::test::ShellEnvironment env;
        // The old path has to be there first; otherwise the key would be missing whether or not
        // save() removes it.
        QSettings().setValue(QStringLiteral("externalEditor/path"), QStringLiteral("/old/editor"));
        // A fresh object has an empty editor path and start 0, so saving it must delete the one
        // key and write "last" for the other.
        AppPreferences p;
        p.save();
        QVERIFY(!QSettings().contains(QStringLiteral("externalEditor/path")));
        QCOMPARE(QSettings().value(QStringLiteral("catalog/start")).toString(), QStringLiteral("last"));
    }

    void savingDoesNotClamp()
    {
        pk::test::ShellEnvironment env;
        AppPreferences p;
        // 5 is below the lower bound of 40. It is written unchanged, and only load() raises it, so
        // code that reads the key directly must expect values out of range.
        p.previewQuality = 5;
        p.save();
        QCOMPARE(QSettings().value(QStringLiteral("previews/quality")).toInt(), 5);
        QCOMPARE(AppPreferences::load().previewQuality, 40);
    }
};

PK_TEST_CLASS(TestAppPreferences)
#include "tst_apppreferences.moc"
