// The JSON preset store over real files in a temporary folder: reading
// defaults, order, favourites, saving, removing, renaming, importing and
// exporting, with the refusals each of them gives.
#include "filebytes.h"
#include "services/jsonpresetstore.h"
#include "smalldisk.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using pk::services::JsonPresetStore;
using pk::services::Preset;
using pk::test::readBytes;

namespace {

// Makes the parent folders first, because QFile creates no directories. The file is closed when
// the helper returns, so a store sees the full bytes. A failed QVERIFY or QCOMPARE in here leaves
// only this helper: the test is marked failed, but its body runs on.
void storeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keeps the order of the list, so comparing the result with an expected list checks the sorting as
// well as the contents.
QStringList idsOf(const QList<Preset> &presets)
{
    QStringList ids;
    for (const Preset &preset : presets)
        ids << preset.id;
    return ids;
}

// 0.5 has an exact binary form, so it comes back from JSON text equal and the settings can be
// compared without a tolerance.
const QJsonObject kSettings{{QStringLiteral("exposure"), 0.5}};

} // namespace

// Qt Test runs the private slots by name: initTestCase once, then init before every test and every
// data row, so each row starts with an empty folder and no favourites. A slot ending in _data
// fills the table for the slot of the same name without that ending.
class PresetStoreFilesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> settingsDir;
    // Replaced by init for each row. Letting go of the old QTemporaryDir deletes its folder with
    // everything a test left there.
    std::unique_ptr<QTemporaryDir> dir;
    // Only a path, which init does not create on disk. makeStore reads it when called, so a test
    // that wants another place must change it before making its store.
    QString folder;

    // The last argument is the kind of preset. It ends the settings key the favourites are kept
    // under, "presets/favorites/develop", so stores made here share one list of favourites within
    // a test.
    std::unique_ptr<JsonPresetStore> makeStore()
    {
        return std::make_unique<JsonPresetStore>(folder, QStringLiteral("pkpreset"), QStringLiteral("develop"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Favourites live in the application settings: keep them in a
        // folder of this test's own.
        settingsDir = std::make_unique<QTemporaryDir>();
        QVERIFY(settingsDir->isValid());
        // Both formats are redirected because a plain QSettings() uses the default format. The
        // call has no effect on QSettings objects that already exist, so it has to come before the
        // first test makes one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir->path());
    }

    void init()
    {
        // Tests reuse ids such as "user:G/One"; a favourite left over from an earlier test would
        // otherwise mark the same id in a later one.
        QSettings().clear();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        folder = dir->filePath(QStringLiteral("Develop Presets"));
    }

    // Each row gives one file's place and content and the preset expected from it. The id is
    // "user:", the group, a slash and the name.
    void readingDefaults_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");

        QTest::newRow("group from the folder, name from the file")
            << "Portraits/Soft.pkpreset" << QByteArray(R"({"settings":{}})") << "Portraits" << "Soft"
            << "user:Portraits/Soft";
        QTest::newRow("two folders deep")
            << "A/B/Deep.pkpreset" << QByteArray("{}") << "A/B" << "Deep" << "user:A/B/Deep";
        // An empty group keeps its slash in the id, giving "user:/Top" and not "user:Top".
        QTest::newRow("directly in the store folder")
            << "Top.pkpreset" << QByteArray("{}") << "" << "Top" << "user:/Top";
        // The id follows the stored values too: x/file.pkpreset holding G and Other is found as
        // "user:G/Other", and nothing of its path shows in the id.
        QTest::newRow("stored name and group win over the file's place")
            << "x/file.pkpreset" << QByteArray(R"({"group":"G","name":"Other"})") << "G" << "Other"
            << "user:G/Other";
        // Only the last suffix is cut from the file name, so "q.r.pkpreset" gives the name "q.r".
        // The number and the array are ignored without the file being rejected.
        QTest::newRow("non-text name and group take the defaults")
            << "P/q.r.pkpreset" << QByteArray(R"({"group":5,"name":[1]})") << "P" << "q.r" << "user:P/q.r";
        QTest::newRow("suffix in capitals")
            << "Caps/Loud.PKPRESET" << QByteArray("{}") << "Caps" << "Loud" << "user:Caps/Loud";
    }

    void readingDefaults()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, id);

        storeBytes(folder + QLatin1Char('/') + file, content);
        const auto store = makeStore();
        const QList<Preset> presets = store->presets();
        // QCOMPARE returns from the test on a mismatch, so presets[0] below is not reached with an
        // empty list.
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets[0].group, group);
        QCOMPARE(presets[0].name, name);
        QCOMPARE(presets[0].id, id);
        QVERIFY(!presets[0].builtin);
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal. The file was written above, so the expected side is a real path
        // and not the empty string a missing file would give.
        QCOMPARE(QFileInfo(presets[0].path).canonicalFilePath(),
                 QFileInfo(folder + QLatin1Char('/') + file).canonicalFilePath());
        QCOMPARE(store->preset(id).name, name);
    }

    // Of the eight entries made here two are listed: the sound file and the one whose "settings"
    // has the wrong type. Bad JSON, a top level that is no object, an empty file, a hidden file,
    // another suffix and a folder all drop out.
    void badFilesAreSkipped()
    {
        storeBytes(folder + "/G/good.pkpreset", R"({"settings":{"exposure":1}})");
        storeBytes(folder + "/G/broken.pkpreset", "{\"settings\":");
        storeBytes(folder + "/G/array.pkpreset", "[1,2]");
        storeBytes(folder + "/G/empty.pkpreset", "");
        storeBytes(folder + "/G/.hidden.pkpreset", "{}");
        storeBytes(folder + "/G/other.pkexport", "{}");
        storeBytes(folder + "/G/settingsArray.pkpreset", R"({"settings":[1]})");
        // A folder may carry the preset suffix as well, so matching on the name alone would not be
        // enough to tell a preset.
        QDir().mkpath(folder + "/G/folder.pkpreset");

        const auto store = makeStore();
        QCOMPARE(idsOf(store->presets()), (QStringList{"user:G/good", "user:G/settingsArray"}));
        QCOMPARE(store->preset("user:G/good").settings.value("exposure").toInt(), 1);
        // A "settings" that is no object reads as an empty one.
        QVERIFY(store->preset("user:G/settingsArray").settings.isEmpty());
        // Skipping is silent: one bad file neither hides the good ones nor leaves an error for the
        // user.
        QVERIFY(store->lastError().isEmpty());
    }

    void missingFolderIsAnEmptyStore()
    {
        const auto store = makeStore();
        QVERIFY(store->presets().isEmpty());
        QVERIFY(store->groups().isEmpty());
        // Reading must not create the folder. Only a save has a reason to make it.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The files are named so that plain byte order would give a different list: "G" sorts before
    // "a group" by character code, but after it when case is ignored.
    void listOrder()
    {
        storeBytes(folder + "/G/b.pkpreset", "{}");
        storeBytes(folder + "/G/A.pkpreset", "{}");
        storeBytes(folder + "/a group/z.pkpreset", "{}");
        storeBytes(folder + "/top.pkpreset", "{}");
        const auto store = makeStore();
        store->setBuiltins({Preset{"builtin.z", "Z", "Zed", {}, false, false, {}},
                            Preset{"builtin.a", "G", "A", {}, false, false, {}}});

        // Built-ins first in their own order, then user presets by group and
        // name with letter case ignored.
        QCOMPARE(idsOf(store->presets()), (QStringList{"builtin.z", "builtin.a", "user:/top", "user:a group/z",
                                                       "user:G/A", "user:G/b"}));
        // Groups appear once each, in the order the preset list first meets them: Z and G from the
        // built-ins, then the empty group of "user:/top", then "a group". The user presets in G
        // add nothing new.
        QCOMPARE(store->groups(), (QStringList{"Z", "G", "", "a group"}));
        QCOMPARE(idsOf(store->presetsInGroup("G")), (QStringList{"builtin.a", "user:G/A", "user:G/b"}));
        // Groups are matched exactly here, while findByName ignores letter case in both name and
        // group.
        QVERIFY(store->presetsInGroup("g").isEmpty());
        // Both flags were passed as false above, so it is the store that marks whatever
        // setBuiltins receives as built-in.
        QVERIFY(store->preset("builtin.a").builtin);
    }

    // An empty group means any group. "soft" then fits both the built-in in Looks and the user's
    // file in Portraits, and the built-in wins. An empty expected id stands for no match, where
    // findByName returns a preset without an id.
    void findByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("id");

        QTest::newRow("other letter case, any group: built-in first") << "soft" << "" << "builtin.soft";
        QTest::newRow("group in other letter case") << "SOFT" << "portraits" << "user:Portraits/Soft";
        QTest::newRow("no match in that group") << "Soft" << "Nowhere" << "";
        QTest::newRow("unknown name") << "Hard" << "" << "";
    }

    void findByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(QString, id);
        storeBytes(folder + "/Portraits/Soft.pkpreset", "{}");
        const auto store = makeStore();
        store->setBuiltins({Preset{"builtin.soft", "Looks", "Soft", {}, true, false, {}}});
        QCOMPARE(store->findByName(name, group).id, id);
    }

    void favourites()
    {
        storeBytes(folder + "/G/One.pkpreset", "{}");
        const auto store = makeStore();
        store->setBuiltins({Preset{"builtin.one", "B", "One", {}, false, false, {}}});
        // The spy starts after the built-ins are set, so the counts below hold only what
        // setFavorite causes.
        QSignalSpy changed(store.get(), &JsonPresetStore::changed);

        // The current state changes nothing and says nothing.
        QVERIFY(store->setFavorite("user:G/One", false));
        QCOMPARE(changed.size(), 0);

        QVERIFY(store->setFavorite("user:G/One", true));
        QCOMPARE(changed.size(), 1);
        QVERIFY(store->preset("user:G/One").favorite);
        QVERIFY(store->setFavorite("user:G/One", true));
        QCOMPARE(changed.size(), 1);

        QVERIFY(store->setFavorite("builtin.one", true));
        // Favourites are listed in the order they were marked, which here is not the order of the
        // preset list: the user preset comes before the built-in.
        QCOMPARE(store->favorites(), (QStringList{"user:G/One", "builtin.one"}));
        QCOMPARE(QSettings().value("presets/favorites/develop").toStringList(), store->favorites());

        // A new store of the same kind reads them back, built-ins included.
        const auto again = makeStore();
        // Checked before the new store has any built-ins. The stored id "builtin.one" has no
        // preset yet at this point, but it must be kept so that setBuiltins can apply it
        // afterwards.
        QVERIFY(again->preset("user:G/One").favorite);
        again->setBuiltins({Preset{"builtin.one", "B", "One", {}, false, false, {}}});
        QVERIFY(again->preset("builtin.one").favorite);

        QVERIFY(store->setFavorite("builtin.one", false));
        // Three real changes: the user preset on, the built-in on, the built-in off. The two calls
        // that asked for the state already held are not counted.
        QCOMPARE(changed.size(), 3);
        QVERIFY(!store->preset("builtin.one").favorite);
        QCOMPARE(store->favorites(), QStringList{"user:G/One"});

        // Another kind has favourites of its own.
        JsonPresetStore exports(folder, "pkpreset", "export");
        QVERIFY(!exports.preset("user:G/One").favorite);
    }

    void saveWritesIndentedSortedJson()
    {
        const auto store = makeStore();
        QSignalSpy changed(store.get(), &JsonPresetStore::changed);
        // Blanks around the group and the name are trimmed before the id, the file name and the
        // stored text are made, so none of the three carries them.
        const QString id = store->save("  Portraits ", " Soft  ", kSettings);
        QCOMPARE(id, QStringLiteral("user:Portraits/Soft"));
        QCOMPARE(changed.size(), 1);
        const QString path = folder + "/Portraits/Soft.pkpreset";
        QCOMPARE(store->filePath("Portraits", "Soft"), path);
        // The exact bytes matter: four-space indents, keys in sorted order and a newline at the
        // end keep the file readable and give the same text for the same preset.
        QCOMPARE(readBytes(path), QByteArray("{\n"
                                             "    \"group\": \"Portraits\",\n"
                                             "    \"name\": \"Soft\",\n"
                                             "    \"settings\": {\n"
                                             "        \"exposure\": 0.5\n"
                                             "    }\n"
                                             "}\n"));
        const Preset saved = store->preset(id);
        QCOMPARE(saved.settings, kSettings);
        QCOMPARE(saved.path, path);

        // The same group and name again replaces the file.
        QCOMPARE(store->save("Portraits", "Soft", QJsonObject{{"exposure", 1.0}}), id);
        // The replaced preset must not stay in the list beside the new one, hence one entry and
        // not two.
        QCOMPARE(store->presets().size(), 1);
        QCOMPARE(store->preset(id).settings.value("exposure").toDouble(), 1.0);
    }

    void saveWithoutGroupAndWithSanitisedNames()
    {
        const auto store = makeStore();
        QCOMPARE(store->save("", "Plain", kSettings), QStringLiteral("user:/Plain"));
        QVERIFY(QFileInfo::exists(folder + "/Plain.pkpreset"));
        // A '/' in a group makes no subfolder; the stored group keeps it.
        QCOMPARE(store->save("A/B", "x", kSettings), QStringLiteral("user:A/B/x"));
        QVERIFY(QFileInfo::exists(folder + "/A-B/x.pkpreset"));
        QCOMPARE(store->preset("user:A/B/x").group, QStringLiteral("A/B"));
        // Names that could climb out of the folder stay inside it.
        QVERIFY(!store->save("..", "..", kSettings).isEmpty());
        // The slash at the end matters: without it a sibling folder whose name merely begins with
        // "Develop Presets" would pass. Since it is the parent folder that is compared, the group
        // ".." must also have been given a subfolder of its own inside the store.
        QVERIFY(QFileInfo(store->filePath("..", "..")).absolutePath().startsWith(folder + '/'));
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "" << "A preset needs a name.";
        QTest::newRow("name of only spaces") << "   " << "A preset needs a name.";
    }

    void saveRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const auto store = makeStore();
        QSignalSpy changed(store.get(), &JsonPresetStore::changed);
        QVERIFY(store->save("G", name, kSettings).isEmpty());
        QCOMPARE(store->lastError(), message);
        QCOMPARE(changed.size(), 0);
        // The name is checked before anything touches the disk, so a refused save does not leave
        // even an empty store folder behind.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void saveIntoAFolderThatCannotBeMade()
    {
        // A file where the store's folder should be: the folder cannot be made.
        storeBytes(folder, "not a folder");
        const auto store = makeStore();
        QVERIFY(store->save("G", "Name", kSettings).isEmpty());
        // The message names the folder the save needed: the group's folder here, and the store's
        // own folder in the next case, where the group is empty.
        QCOMPARE(store->lastError(), QStringLiteral("The folder %1 could not be created.").arg(folder + "/G"));
        QVERIFY(store->save("", "Name", kSettings).isEmpty());
        QCOMPARE(store->lastError(), QStringLiteral("The folder %1 could not be created.").arg(folder));
        QVERIFY(store->presets().isEmpty());
    }

    void saveOverAFolderOfThePresetsName()
    {
        const auto store = makeStore();
        QVERIFY(QDir().mkpath(folder + "/G/Name.pkpreset"));
        QVERIFY(store->save("G", "Name", kSettings).isEmpty());
        // Only the start is compared, because the reason after the colon comes from the system.
        // QVERIFY2 prints the whole message when the check fails.
        QVERIFY2(store->lastError().startsWith(QString(folder + "/G/Name.pkpreset could not be written: ")),
                 qPrintable(store->lastError()));
        QVERIFY(store->presets().isEmpty());
    }

    // A full disk: the write fails with the system's reason and the preset
    // file it would replace keeps its bytes, with nothing left beside it.
    void fullDiskKeepsTheOldFile_data()
    {
        // Both ways of writing a file run through the same steps. The row decides which file is
        // the target that must survive.
        QTest::addColumn<QString>("action");
        QTest::newRow("save") << "save";
        QTest::newRow("export") << "export";
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, action);
        const QString mount = dir->filePath(QStringLiteral("disk"));
        const pk::test::SmallDisk disk(mount, "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        // The store has to live on the small disk, so the folder is moved there before makeStore
        // reads it.
        folder = mount + QStringLiteral("/Develop Presets");
        const auto store = makeStore();
        // The preset and its export are both written while there is still room, so that each
        // action below has an old file to replace.
        const QString id = store->save("G", "Name", kSettings);
        QVERIFY(!id.isEmpty());
        const QString path = folder + "/G/Name.pkpreset";
        const QString exported = mount + "/Exported.pkpreset";
        QCOMPARE(store->exportPreset(id, exported).code, 0);
        const QString target = action == QLatin1String("save") ? path : exported;
        const QByteArray before = readBytes(target);
        // An empty result here would make the later comparison with the same bytes prove nothing.
        QVERIFY(!before.isEmpty());
        QVERIFY(disk.fill());

        if (action == QLatin1String("save")) {
            // A preset's usual few hundred bytes, which a buffered write would
            // only try to put on the disk when it is committed.
            QJsonObject changed = kSettings;
            changed.insert(QStringLiteral("notes"), QString(200, QLatin1Char('n')));
            QVERIFY(store->save("G", "Name", changed).isEmpty());
        } else {
            const pk::services::OpResult result = store->exportPreset(id, exported);
            // Code 2 reports the failure, and the same text goes to lastError, so a caller may
            // read either.
            QCOMPARE(result.code, 2);
            QCOMPARE(result.message, store->lastError());
        }
        QCOMPARE(store->lastError(),
                 QStringLiteral("%1 could not be written: No space left on device").arg(target));
        QCOMPARE(readBytes(target), before);
        // Hidden files are listed too, so that a temporary file left by the failed write would be
        // seen even if its name began with a dot.
        QCOMPARE(QDir(folder + "/G").entryList(QDir::Files | QDir::Hidden), QStringList{"Name.pkpreset"});
        QCOMPARE(QDir(mount).entryList(QDir::Files), QStringList{"Exported.pkpreset"});
        // Reads the presets from the disk again: the old settings must be in the file and not just
        // in the store's memory.
        store->reload();
        QCOMPARE(store->preset(id).settings, kSettings);
    }

    void namesThatShareAFileDoNotReplaceEachOther()
    {
        const auto store = makeStore();
        // The characters ':' and '?' both become '-' in file names, so "a:b" and "a?b" lead to
        // a-b.pkpreset while their ids stay different. Without a check for the owner of the file,
        // the second save would silently destroy the first preset.
        QCOMPARE(store->save("G", "a:b", kSettings), QStringLiteral("user:G/a:b"));
        const QByteArray first = readBytes(folder + "/G/a-b.pkpreset");
        QVERIFY(store->save("G", "a?b", QJsonObject{{"exposure", 2.0}}).isEmpty());
        QCOMPARE(store->lastError(), QStringLiteral("a-b.pkpreset is already used by the preset \"a:b\"."));
        QCOMPARE(readBytes(folder + "/G/a-b.pkpreset"), first);
        // Saving the first again still replaces its own file.
        QCOMPARE(store->save("G", "a:b", QJsonObject{{"exposure", 3.0}}), QStringLiteral("user:G/a:b"));
        QCOMPARE(store->preset("user:G/a:b").settings.value("exposure").toDouble(), 3.0);

        // The second lands under a name of its own, and both survive.
        QCOMPARE(store->save("G", "a?b 2", kSettings), QStringLiteral("user:G/a?b 2"));
        QCOMPARE(idsOf(store->presets()), (QStringList{"user:G/a:b", "user:G/a?b 2"}));
    }

    void removeDeletesFileAndEmptyFolder()
    {
        const auto store = makeStore();
        const QString a = store->save("G", "A", kSettings);
        const QString b = store->save("G", "B", kSettings);
        QSignalSpy changed(store.get(), &JsonPresetStore::changed);
        QVERIFY(store->remove(a));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!QFileInfo::exists(folder + "/G/A.pkpreset"));
        // The folder stays as long as B is in it.
        QVERIFY(QFileInfo::exists(folder + "/G"));
        QVERIFY(store->remove(b));
        // The last preset of a group takes the group's folder with it.
        QVERIFY(!QFileInfo::exists(folder + "/G"));
        QVERIFY(store->presets().isEmpty());
        // Saving into the group again must make its folder anew, since removing B took it away.
        QCOMPARE(store->save("G", "C", kSettings), QStringLiteral("user:G/C"));
    }

    // The rename rows meet different checks. " B " is trimmed and equals an existing name. "b:c"
    // is a new name, but its file b-c.pkpreset belongs to "b?c", so it gets past the name check
    // and is stopped by the one for the file. For the remove rows newName is not used.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("message");

        QTest::newRow("remove a built-in") << "remove" << "builtin.look" << "" << "Built-in presets cannot be deleted.";
        QTest::newRow("remove an unknown id") << "remove" << "user:G/None" << "" << "No such preset.";
        QTest::newRow("rename a built-in") << "rename" << "builtin.look" << "New"
                                           << "Built-in presets cannot be renamed.";
        QTest::newRow("rename an unknown id") << "rename" << "user:G/None" << "New" << "No such preset.";
        QTest::newRow("rename to spaces") << "rename" << "user:G/A" << "  " << "A preset needs a name.";
        QTest::newRow("rename onto another preset")
            << "rename" << "user:G/A" << " B " << "A preset named \"B\" already exists in this group.";
        QTest::newRow("rename onto another preset's file")
            << "rename" << "user:G/A" << "b:c" << "b-c.pkpreset is already used by the preset \"b?c\".";
    }

    void refusalsChangeNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(QString, newName);
        QFETCH(QString, message);

        const auto store = makeStore();
        store->setBuiltins({Preset{"builtin.look", "Looks", "Look", {}, false, false, {}}});
        QVERIFY(!store->save("G", "A", kSettings).isEmpty());
        QVERIFY(!store->save("G", "B", kSettings).isEmpty());
        // Takes the file b-c.pkpreset, which the last rename row runs into.
        QVERIFY(!store->save("G", "b?c", kSettings).isEmpty());
        const QStringList before = idsOf(store->presets());
        const QByteArray bytes = readBytes(folder + "/G/A.pkpreset");
        QSignalSpy changed(store.get(), &JsonPresetStore::changed);

        const bool ok = operation == "remove" ? store->remove(id) : store->rename(id, newName);
        QVERIFY(!ok);
        QCOMPARE(store->lastError(), message);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(idsOf(store->presets()), before);
        QCOMPARE(readBytes(folder + "/G/A.pkpreset"), bytes);
        // The lists above could agree in memory alone. After reading the folder again they must
        // still agree, which shows that no file was added, lost or renamed.
        store->reload();
        QCOMPARE(idsOf(store->presets()), before);
    }

    // The id contains the name, so a rename changes it. The favourite is stored by id and has to
    // be moved to the new one, or the preset would lose its mark and the old id would stay in the
    // settings.
    void renameMovesTheFileAndKeepsTheFavourite()
    {
        const auto store = makeStore();
        const QString id = store->save("G", "Old", kSettings);
        QVERIFY(store->setFavorite(id, true));
        QVERIFY(store->rename(id, "  New "));
        QVERIFY(!QFileInfo::exists(folder + "/G/Old.pkpreset"));
        QVERIFY(QFileInfo::exists(folder + "/G/New.pkpreset"));
        const Preset renamed = store->preset("user:G/New");
        QCOMPARE(renamed.name, QStringLiteral("New"));
        QCOMPARE(renamed.settings, kSettings);
        QVERIFY(renamed.favorite);
        QCOMPARE(store->favorites(), QStringList{"user:G/New"});
        // Looking up an id that is gone gives a preset with an empty id, which is how a caller can
        // tell that nothing was found.
        QVERIFY(store->preset(id).id.isEmpty());
    }

    void renameOntoTheSameFileKeepsThePreset_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::newRow("names the sanitiser makes one") << "a:b" << "a?b";
        QTest::newRow("trailing dots the sanitiser drops") << "name" << "name...";
    }

    // Old and new name lead to one path here. A rename that writes the new file and then deletes
    // the old one would delete the preset it has just written, so the two paths have to be
    // compared first.
    void renameOntoTheSameFileKeepsThePreset()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        const auto store = makeStore();
        const QString id = store->save("G", oldName, kSettings);
        const QString path = store->preset(id).path;
        // Makes sure the row really is such a case; with two different paths the test would pass
        // without checking it.
        QCOMPARE(store->filePath("G", newName), path);
        QVERIFY(store->rename(id, newName));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(idsOf(store->presets()), QStringList{"user:G/" + newName});
        QCOMPARE(store->preset("user:G/" + newName).settings, kSettings);
    }

    void renameOfAFileThatLivesElsewhere()
    {
        // A preset found two folders deep is written where save puts it.
        storeBytes(folder + "/A/B/Deep.pkpreset", R"({"settings":{"exposure":0.5}})");
        const auto store = makeStore();
        QVERIFY(store->rename("user:A/B/Deep", "Deeper"));
        QVERIFY(!QFileInfo::exists(folder + "/A/B/Deep.pkpreset"));
        const Preset renamed = store->preset("user:A/B/Deeper");
        // The group "A/B" came from the two folders. Once saved, the group becomes the single
        // folder "A-B", so the file moves even though the group itself is unchanged.
        QCOMPARE(renamed.path, folder + "/A-B/Deeper.pkpreset");
        QCOMPARE(renamed.settings, kSettings);
        QCOMPARE(store->presets().size(), 1);
    }

    // The group is taken from the argument, then from the file, then from the fixed "User
    // Presets". Importing is stricter than reading the store's folder: a file with "settings"
    // missing or no object is refused here, while in the folder it is listed with empty settings.
    void importFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");

        QTest::newRow("no group anywhere files under User Presets")
            << QByteArray(R"({"name":"Look","settings":{"exposure":0.5}})") << "" << "user:User Presets/Look" << "";
        QTest::newRow("the file's group")
            << QByteArray(R"({"group":"Mine","name":"Look","settings":{}})") << "" << "user:Mine/Look" << "";
        QTest::newRow("the argument's group wins")
            << QByteArray(R"({"group":"Mine","name":"Look","settings":{}})") << "Theirs" << "user:Theirs/Look"
            << "";
        // The source is shared.look.pkpreset and only its last suffix is dropped, which leaves
        // "shared.look".
        QTest::newRow("no name: the file's base name")
            << QByteArray(R"({"settings":{}})") << "G" << "user:G/shared.look" << "";
        QTest::newRow("settings an array") << QByteArray(R"({"name":"x","settings":[1,2]})") << ""
                                           << "" << "shared.look.pkpreset is not a preset file.";
        QTest::newRow("no settings") << QByteArray(R"({"name":"x"})") << "" << ""
                                     << "shared.look.pkpreset is not a preset file.";
        QTest::newRow("not an object") << QByteArray("[]") << "" << ""
                                       << "shared.look.pkpreset is not a preset file.";
        QTest::newRow("not JSON") << QByteArray("settings") << "" << ""
                                  << "shared.look.pkpreset is not a preset file.";
        QTest::newRow("name of only spaces") << QByteArray(R"({"name":"   ","settings":{}})") << "" << ""
                                             << "A preset needs a name.";
    }

    void importFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, group);
        QFETCH(QString, id);
        QFETCH(QString, message);

        const QString source = dir->filePath("elsewhere/shared.look.pkpreset");
        storeBytes(source, content);
        const auto store = makeStore();
        QCOMPARE(store->importFile(source, group), id);
        // Rows that succeed expect an empty message, so this also checks that a good import leaves
        // no error behind.
        QCOMPARE(store->lastError(), message);
        QCOMPARE(store->presets().size(), id.isEmpty() ? 0 : 1);
        if (!id.isEmpty()) {
            QCOMPARE(store->preset(id).settings,
                     QJsonDocument::fromJson(content).object().value("settings").toObject());
            // Importing copies: the file the user picked must stay where it is.
            QVERIFY(QFileInfo::exists(source));
        }
    }

    // Paths are taken inside the test's temporary folder unless they begin with a slash, so "." is
    // that folder itself. /dev/zero opens and reads without an error but never ends, so an import
    // that tried to read it whole would not return.
    void importUnreadable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << "missing.pkpreset";
        QTest::newRow("a folder") << ".";
        QTest::newRow("a device") << "/dev/zero";
    }

    void importUnreadable()
    {
        QFETCH(QString, path);
        const QString given = path.startsWith('/') ? path : dir->filePath(path);
        const auto store = makeStore();
        QVERIFY(store->importFile(given).isEmpty());
        QCOMPARE(store->lastError(), given + " could not be read.");
    }

    void exportPreset()
    {
        const auto store = makeStore();
        store->setBuiltins({Preset{"builtin.look", "Looks", "Look", kSettings, false, false, {}}});
        // Neither "out" nor "deeper" exists yet; the export has to make both.
        const QString target = dir->filePath("out/deeper/look.pkpreset");
        const pk::services::OpResult result = store->exportPreset("builtin.look", target);
        QCOMPARE(result.code, 0);
        QVERIFY(result.message.isEmpty());

        // What was exported imports again, unchanged.
        const QString id = store->importFile(target);
        // The call names no group, so "Looks" can only come from the exported file. The copy gets
        // a "user:" id and stands beside the built-in.
        QCOMPARE(id, QStringLiteral("user:Looks/Look"));
        QCOMPARE(store->preset(id).settings, kSettings);

        const pk::services::OpResult unknown = store->exportPreset("user:x/y", target);
        QCOMPARE(unknown.code, 2);
        QCOMPARE(unknown.message, QStringLiteral("No such preset."));
        // An unknown id is reported through the result only and leaves lastError empty, unlike the
        // blocked folder below, which sets both.
        QVERIFY(store->lastError().isEmpty());

        // A plain file where the export needs a folder, so the folder cannot be made.
        storeBytes(dir->filePath("blocker"), "file");
        const pk::services::OpResult blocked = store->exportPreset(id, dir->filePath("blocker/look.pkpreset"));
        QCOMPARE(blocked.code, 2);
        QCOMPARE(blocked.message, QStringLiteral("The folder %1 could not be created.").arg(dir->filePath("blocker")));
        QCOMPARE(store->lastError(), blocked.message);
    }

    // Runs once after the last test and deletes the folder with the redirected settings, which no
    // test needs any more.
    void cleanupTestCase()
    {
        settingsDir.reset();
    }
};

PK_TEST_CLASS(PresetStoreFilesTest)

#include "tst_presetstore.moc"
