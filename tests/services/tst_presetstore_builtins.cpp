// The workspace's six preset stores: their folders and suffixes, the
// built-in develop, export and file-name template presets, the default root
// and develop presets made from chosen settings groups.
#include "develop/settings/builtinpresets.h"
#include "develop/settings/developsettings.h"
#include "services/exportsettings.h"
#include "services/presetstore.h"
#include "testmain.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using pk::services::JsonPresetStore;
using pk::services::Preset;
using pk::services::PresetStore;

namespace {

// Reduces a list to its ids in the order the store returned them, so one comparison checks both
// which presets are there and how they are sorted.
QStringList presetIds(const QList<Preset> &presets)
{
    QStringList ids;
    for (const Preset &preset : presets)
        ids << preset.id;
    return ids;
}

} // namespace

// Each test builds its own PresetStore on the empty folder made by init(). Only the settings
// folder is shared by the whole run, which is why init() also clears the settings.
class PresetStoreBuiltinsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> settingsDir;
    std::unique_ptr<QTemporaryDir> dir;

private Q_SLOTS:
    void initTestCase()
    {
        // The redirect has to come before the first QSettings object, because setPath does not
        // affect objects that exist already. On Unix, where native settings are files, it keeps
        // clear() in init() away from the settings of the user who runs the tests.
        settingsDir = std::make_unique<QTemporaryDir>();
        QVERIFY(settingsDir->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
    }

    void init()
    {
        // The settings folder outlives a single test, so favourites written by one test would
        // otherwise still be set in the next.
        QSettings().clear();
        // Assigning a new folder deletes the one from the previous test, with all presets saved in
        // it.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void stores_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("builtins");

        // The last column is the number of presets in a store whose folder is still empty. The 46
        // here is also written out in developBuiltins(), so a change to the built-in develop
        // presets has to touch both places.
        QTest::newRow("develop") << "developPresets" << "Develop Presets" << "pkpreset" << "develop" << 46;
        QTest::newRow("export") << "exportPresets" << "Export Presets" << "pkexport" << "export" << 5;
        QTest::newRow("metadata") << "metadataPresets" << "Metadata Presets" << "pkmeta" << "metadata" << 0;
        QTest::newRow("naming") << "namingTemplates" << "Filename Templates" << "pkname" << "naming" << 5;
        QTest::newRow("watermark") << "watermarks" << "Watermarks" << "pkwatermark" << "watermark" << 0;
        QTest::newRow("filter") << "filterPresets" << "Filter Presets" << "pkfilter" << "filter" << 0;
    }

    void stores()
    {
        QFETCH(QString, accessor);
        QFETCH(QString, title);
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        QFETCH(int, builtins);

        PresetStore presets(dir->path());
        // Data rows can only carry the accessor as text, so this table turns the text into the
        // store. A name that is not in the table gives a null pointer and ends the row at the next
        // check.
        const QHash<QString, JsonPresetStore *> byName{
            {"developPresets", presets.developPresets()},   {"exportPresets", presets.exportPresets()},
            {"metadataPresets", presets.metadataPresets()}, {"namingTemplates", presets.namingTemplates()},
            {"watermarks", presets.watermarks()},           {"filterPresets", presets.filterPresets()}};
        JsonPresetStore *store = byName.value(accessor);
        QVERIFY(store);
        // The stores are children of the PresetStore and are deleted with it, so a pointer from an
        // accessor must not be kept longer than its owner.
        QCOMPARE(store->parent(), &presets);
        QCOMPARE(store->folder(), dir->path() + '/' + title);
        QCOMPARE(store->suffix(), suffix);
        QCOMPARE(store->kind(), kind);
        // The root folder is new and holds no user presets, so the list must consist of the
        // built-in ones alone.
        QCOMPARE(store->presets().size(), qsizetype(builtins));
        for (const Preset &preset : store->presets()) {
            QVERIFY(preset.builtin);
            QVERIFY(preset.path.isEmpty());
            QVERIFY(preset.id.startsWith("builtin."));
        }

        // A user preset goes below the store's own folder.
        const QString id = store->save("G", "Mine", QJsonObject{{"x", 1}});
        // The id is made of "user:", the group and the name, and the group is also a subfolder on
        // disk. For the export row the file is "Export Presets/G/Mine.pkexport" below the root.
        QCOMPARE(id, QStringLiteral("user:G/Mine"));
        QVERIFY(QFileInfo::exists(dir->path() + '/' + title + "/G/Mine." + suffix));
        QCOMPARE(store->presets().size(), qsizetype(builtins + 1));
        QCOMPARE(presets.rootFolder(), dir->path());
    }

    void exportBuiltins()
    {
        PresetStore presets(dir->path());
        const QList<Preset> list = presets.exportPresets()->presets();
        QCOMPARE(presetIds(list), (QStringList{"builtin.export.full-size-jpeg", "builtin.export.web-2048-px",
                                           "builtin.export.email-1200-px", "builtin.export.16-bit-tiff",
                                           "builtin.export.original"}));
        const auto pairs = pk::services::ExportSettings::builtInPresets();
        // The sizes are compared before the loop because it indexes both lists with the same i. An
        // unequal length ends the test here instead of reading past the end of pairs.
        QCOMPARE(list.size(), pairs.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].group, QStringLiteral("Orlenta Presets"));
            QCOMPARE(list[i].name, pairs[i].first);
            QCOMPARE(list[i].settings, pairs[i].second.toJson());
        }
    }

    void namingBuiltins_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("filename") << 0 << "Filename" << "{filename}";
        QTest::newRow("filename and sequence") << 1 << "Filename - Sequence" << "{filename}-{sequence:3}";
        QTest::newRow("date and filename") << 2 << "Date - Filename" << "{date:yyyy-MM-dd}_{filename}";
        QTest::newRow("date and sequence") << 3 << "Date - Sequence" << "{date:yyyyMMdd}_{sequence:4}";
        QTest::newRow("custom and sequence") << 4 << "Custom Name - Sequence" << "{custom}-{sequence:3}";
    }

    void namingBuiltins()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        PresetStore presets(dir->path());
        // value() returns a default-made Preset when the index is past the end, so a template that
        // is gone shows up as a failed comparison and not as a crash.
        const Preset preset = presets.namingTemplates()->presets().value(index);
        // The pattern itself is part of the id, as in "builtin.naming.{filename}". Changing a
        // built-in pattern therefore changes its id too, and an id stored elsewhere would no
        // longer match.
        QCOMPARE(preset.id, "builtin.naming." + pattern);
        QCOMPARE(preset.group, QStringLiteral("Orlenta Templates"));
        QCOMPARE(preset.name, name);
        QCOMPARE(preset.settings, (QJsonObject{{"pattern", pattern}}));
    }

    void developBuiltins()
    {
        PresetStore presets(dir->path());
        const QList<Preset> list = presets.developPresets()->presets();
        const QList<pk::develop::BuiltinPreset> &table = pk::develop::builtinPresets();
        // The literal pins the number itself. Comparing with the table alone would still pass if
        // presets vanished from the table and the store alike.
        QCOMPARE(list.size(), 46);
        QCOMPARE(list.size(), table.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].id, table[i].id);
            QCOMPARE(list[i].group, table[i].group);
            QCOMPARE(list[i].name, table[i].name);
            QCOMPARE(list[i].settings, table[i].settings);
        }
        QCOMPARE(list.first().id, QStringLiteral("builtin.color.natural"));
    }

    void favouriteBuiltinsAreMarked()
    {
        // The favourites are in the settings before the store is made. The last part of the key is
        // the kind of the store, "export" here, so each kind has its own list of ids.
        QSettings().setValue("presets/favorites/export", QStringList{"builtin.export.original"});
        PresetStore presets(dir->path());
        QVERIFY(presets.exportPresets()->preset("builtin.export.original").favorite);
        QVERIFY(!presets.exportPresets()->preset("builtin.export.16-bit-tiff").favorite);
        QVERIFY(!presets.exportPresets()->remove("builtin.export.original"));
        QCOMPARE(presets.exportPresets()->lastError(), QStringLiteral("Built-in presets cannot be deleted."));
    }

    void defaultRootIsTheApplicationDataFolder()
    {
        // A null array means the variable was not set, which differs from set but empty. The end
        // of the test needs that difference to put the environment back as it was.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->path()));
        {
            PresetStore presets;
            QCOMPARE(presets.rootFolder(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
            // The comparison above would hold for any data folder. This one proves that the
            // changed variable took effect and the store points into the temporary folder.
            QVERIFY(presets.rootFolder().startsWith(dir->path() + '/'));
            QCOMPARE(presets.watermarks()->folder(), presets.rootFolder() + "/Watermarks");
        }
        if (oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    }

    void createDevelopPresetKeepsTheChosenGroups()
    {
        PresetStore presets(dir->path());
        pk::develop::DevelopSettings settings;
        // Exposure belongs to the BasicTone group and clarity does not. Both are changed from
        // their defaults, so a clarity that is absent later was left out because of the groups and
        // not because it had no value.
        settings.exposure = 1.25;
        settings.clarity = 30;
        const auto groups = pk::develop::SettingsGroups(pk::develop::SettingsGroup::BasicTone);
        const QString id = presets.createDevelopPreset("Mine", "Bright", settings, groups);
        QCOMPARE(id, QStringLiteral("user:Mine/Bright"));
        const Preset saved = presets.developPresets()->preset(id);
        QCOMPARE(saved.settings, settings.toSparseJson(groups));
        // The comparison above uses the same conversion as the expected value, so the literal 1.25
        // and the absent clarity are checked separately.
        QCOMPARE(saved.settings.value("exposure").toDouble(), 1.25);
        QVERIFY(!saved.settings.contains("clarity"));

        QVERIFY(presets.createDevelopPreset("Mine", " ", settings, groups).isEmpty());
        QCOMPARE(presets.developPresets()->lastError(), QStringLiteral("A preset needs a name."));
    }

    void cleanupTestCase()
    {
        // The folder is removed here, while the application still runs, and not when the test
        // object is destroyed.
        settingsDir.reset();
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the moc output has to be included
// after it for the meta-object code to be compiled in.
PK_TEST_CLASS(PresetStoreBuiltinsTest)

#include "tst_presetstore_builtins.moc"
