// The hand-off to the separate editor with a real catalog, the render
// service and the TIFF writer, fake editors written as shell scripts and
// started as real processes, and inotify through QFileSystemWatcher.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "dngwriter.h"
#include "filebytes.h"
#include "services/externaleditor.h"
#include "services/filehelpers.h"
#include "services/metadataservice.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "taskend.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::test::readBytes;
using pk::test::writeBytes;

namespace {

// Compared word for word in refusals(), so a change to the wording shown to users has to be made
// here as well.
const QString kNotFound =
    QStringLiteral("Pelkamor Vantrel was not found. Install it, or choose its location in Preferences.");

// An executable shell script at path.
bool writeScript(const QString &path, const QString &body)
{
    // The script is written first and made executable afterwards, because the permissions are read
    // back from the file and widened. If the write fails, && stops before the file is touched
    // again and the caller gets false.
    return writeBytes(path, ("#!/bin/sh\n" + body).toUtf8())
        && QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// The first directory's value of a SHORT tag of a TIFF file (the first value
// of a list); -1 when absent.
int tiffTag(const QByteArray &bytes, quint16 wanted)
{
    // A TIFF header is eight bytes long: the byte order mark, the number 42 and the offset of the
    // first directory. Anything shorter has no directory to look in.
    if (bytes.size() < 8)
        return -1;
    // "II" marks little-endian numbers. Every other start is read as big-endian, without checking
    // for "MM", because the tests only pass files that the application has just written.
    const bool little = bytes.startsWith("II");
    // Reads outside the file give 0 instead of failing. A damaged directory offset therefore leads
    // to an entry count of 0, and the whole lookup ends in -1.
    const auto u16 = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 2 > bytes.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    const auto u32 = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > bytes.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    // The offset of the first directory stands at byte 4. The directory starts with a two-byte
    // entry count, and the entries follow directly after it.
    const qsizetype ifd = u32(4);
    const quint32 count = u16(ifd);
    for (quint32 i = 0; i < count; ++i) {
        // Each entry takes 12 bytes: tag (2), type (2), number of values (4) and the value or its
        // offset (4). With a directory at 8, entry 0 starts at 10 and entry 1 at 22.
        const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
        if (u16(entry) != wanted)
            continue;
        // The four value bytes hold two SHORTs at most. Bits per sample of an RGB image has three
        // values, six bytes, so entry + 8 holds an offset and the first value is read from there.
        // A width of 96 has one value and is read in place. The type field is not looked at, so
        // this works for SHORT tags only.
        const quint32 values = u32(entry + 4);
        // SHORT values fit in the entry up to two; more sit at the offset.
        return int(values <= 2 ? u16(entry + 8) : u16(u32(entry + 8)));
    }
    return -1;
}

// A complete set of services around a new catalog in a temporary folder. The tests add photos with
// addDng(), addJpeg() or addRecord(), choose a fake editor through the settings, call editIn() and
// collect the outcome with waitForEdit(). Photos lie in photos/, the scripts in bin/, and
// editor.log beside them shows which files an editor was really given.
struct EditorFixture
{
    // Declared first and so destroyed last: the catalog file and the photos stay on disk until
    // every service that uses them is gone.
    QTemporaryDir dir;
    // The services hold plain pointers to the catalog and to each other, so the members stand in
    // the order in which they depend on one another.
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<RenderService> renderer;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<PreviewCache> previews;
    std::unique_ptr<ExternalEditor> editor;
    qint64 folder = 0;

    EditorFixture()
    {
        // A constructor cannot fail a test, so it returns early and leaves editor null. Tests
        // therefore check valid() before they use anything else.
        catalog = Catalog::create(dir.filePath(QStringLiteral("test.pkcat")));
        if (!catalog)
            return;
        folder = catalog->ensureFolder(path(QStringLiteral("photos")));
        renderer = std::make_unique<RenderService>(catalog.get());
        tasks = std::make_unique<TaskManager>();
        previews = std::make_unique<PreviewCache>(catalog.get(), renderer.get(), tasks.get());
        editor = std::make_unique<ExternalEditor>(catalog.get(), renderer.get(), previews.get(), tasks.get());
    }
    // Everything is shut down before anything is destroyed, beginning with the editor, which uses
    // the renderer and the preview cache. The same order holds for the resets. Tasks, catalog and
    // folder follow through the normal destruction of the members.
    ~EditorFixture()
    {
        if (editor)
            editor->shutdown();
        if (previews)
            previews->shutdown();
        if (renderer)
            renderer->shutdown();
        editor.reset();
        previews.reset();
        renderer.reset();
        // Fake editors stop waiting when their folder is gone.
    }

    bool valid() const { return editor != nullptr; }
    QString path(const QString &relative) const { return dir.filePath(relative); }

    // Adds a catalog row for photos/name, whether or not the file exists. Without a file the row
    // keeps only the values set here, which is how refusals() gets a photo whose file is missing.
    // Rating, flag and label are set to values that are easy to recognise, so that a test can see
    // them arrive on the edited copy.
    PhotoId addRecord(const QString &name, bool raw)
    {
        PhotoRecord record;
        record.folderId = folder;
        record.fileName = name;
        record.fileType = QFileInfo(name).suffix().toLower();
        record.isRaw = raw;
        record.rating = 4;
        record.flag = pk::catalog::Flag::Picked;
        record.label = QStringLiteral("Red");
        const QString file = path(QStringLiteral("photos/") + name);
        // readFile() gets the whole record to fill in. Whatever it writes there, the folder,
        // rating, flag and label are set again below, so the tests can rely on 4, Picked and Red.
        if (QFileInfo(file).isFile())
            MetadataService::readFile(file, &record, nullptr, nullptr, nullptr, false);
        record.folderId = folder;
        record.rating = 4;
        record.flag = pk::catalog::Flag::Picked;
        record.label = QStringLiteral("Red");
        return catalog->addPhoto(record);
    }

    PhotoId addDng(const QString &name, int width = 96, int height = 64)
    {
        pk::test::DngSpec spec;
        spec.width = width;
        spec.height = height;
        // Red rises from left to right and blue from top to bottom over a constant green. For a
        // width of 96, red runs from 0.2 to 0.2 + 0.5 * 95 / 96, about 0.69, so no channel reaches
        // full scale.
        spec.fill([&](int x, int y) {
            return std::array<double, 3>{0.2 + 0.5 * x / width, 0.35, 0.2 + 0.5 * y / height};
        });
        QDir().mkpath(path(QStringLiteral("photos")));
        // A failed write returns 0, the value the tests take for no photo, instead of adding a row
        // without a file.
        if (!pk::test::writeDng(path(QStringLiteral("photos/") + name), spec))
            return 0;
        return addRecord(name, true);
    }

    // One flat colour is enough, since the tests look at which file is handed over and not at its
    // pixels. The size differs from the default DNG, 80 by 60 against 96 by 64.
    PhotoId addJpeg(const QString &name)
    {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QDir().mkpath(path(QStringLiteral("photos")));
        if (!image.save(path(QStringLiteral("photos/") + name), "JPG", 90))
            return 0;
        return addRecord(name, false);
    }

    // A fake editor that appends the file it gets to editor.log.
    QString loggingEditor()
    {
        const QString script = path(QStringLiteral("bin/vantrel-log"));
        // arg() replaces only %1, the path of the log; the %s stays for the shell's printf.
        // Appending keeps one line for each start, so a second start would show up in the log.
        writeScript(script, QStringLiteral("printf '%s\\n' \"$1\" >> '%1'\n").arg(path(QStringLiteral("editor.log"))));
        return script;
    }

    // A fake editor that logs the file, waits for the file "go" beside the
    // log, then saves three times as many editors do: a new file written
    // beside the old one and renamed over it. It gives up after a minute or
    // when its folder is gone.
    QString savingEditor()
    {
        const QString script = path(QStringLiteral("bin/vantrel-save"));
        // The loop looks for "go" every 0.05 s and gives up after 1200 rounds, which makes the
        // minute. Each round of saving copies the file as it is by then and adds seven bytes such
        // as "saved 1", so three saves make it 21 bytes longer. "saved" is created last, and its
        // presence tells the test that no more saves will come.
        writeScript(script, QStringLiteral("dir='%1'\n"
                                           "printf '%s\\n' \"$1\" >> \"$dir/editor.log\"\n"
                                           "n=0\n"
                                           "while [ ! -e \"$dir/go\" ]; do\n"
                                           "  [ -d \"$dir\" ] || exit 0\n"
                                           "  n=$((n + 1)); [ $n -gt 1200 ] && exit 1\n"
                                           "  sleep 0.05\n"
                                           "done\n"
                                           "for i in 1 2 3; do\n"
                                           "  cp \"$1\" \"$1.saving\" && printf 'saved %s' $i >> \"$1.saving\""
                                           " && mv -f \"$1.saving\" \"$1\"\n"
                                           "done\n"
                                           "touch \"$dir/saved\"\n")
                                .arg(dir.path()));
        return script;
    }

    // The signal may have arrived before this call, and waiting for another one would then run
    // into the timeout, so the spy is looked at first. The result is taken out of the spy, which
    // lets a second call wait for the next edit. A timeout gives a default-built result.
    EditInResult waitForEdit(QSignalSpy &spy) const
    {
        if (spy.isEmpty() && !spy.wait(pk::test::kWaitMs))
            return {};
        return spy.takeFirst().at(0).value<EditInResult>();
    }

    // A save of the file by renaming a new one over it, as the test's own
    // stand-in for the editor's next save.
    static bool saveByRename(const QString &file, const QByteArray &extra)
    {
        // The new content is the old content plus extra, so the size changes with every save.
        // rename(2) puts a different file under the same name; a watch tied to the old file sees
        // it disappear, which is the case the service has to survive.
        QByteArray bytes = readBytes(file);
        bytes.append(extra);
        const QString temporary = file + QStringLiteral(".next");
        return writeBytes(temporary, bytes) && std::rename(QFile::encodeName(temporary).constData(),
                                                           QFile::encodeName(file).constData()) == 0;
    }
};

} // namespace

// Each test builds its own EditorFixture, so catalogs, tasks and files are not shared between
// tests. What they do share is process-wide, namely the settings and PATH, and init() puts both
// back before every test and every data row.
class TestExternalEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    // PATH as it was at the start. The tests that replace it rely on init() to bring it back, even
    // when they fail halfway.
    QByteArray m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Sends the settings to a temporary folder, so that the tests neither read nor change
        // those of the user who runs them. This has to happen before the first QSettings object is
        // made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        m_path = qgetenv("PATH");
    }
    void init()
    {
        // Removing the group name removes every key below it, including the editor's path and the
        // colour space.
        QSettings().remove(QStringLiteral("externalEditor"));
        qputenv("PATH", m_path);
    }
    void cleanupTestCase()
    {
        QSettings().remove(QStringLiteral("externalEditor"));
        qputenv("PATH", m_path);
    }

    // A name in "existing" that ends in a slash is created as a folder, any other as a file.
    void handOffPath_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first copy") << QStringList() << "IMG_0042.CR3" << "IMG_0042-Edit.tif";
        QTest::newRow("second copy") << QStringList{"IMG_0042-Edit.tif"} << "IMG_0042.CR3" << "IMG_0042-Edit-2.tif";
        QTest::newRow("gap is not refilled past a taken number")
            << QStringList{"IMG_0042-Edit.tif", "IMG_0042-Edit-2.tif"} << "IMG_0042.CR3" << "IMG_0042-Edit-3.tif";
        // Only the last suffix is cut off: a.b.NEF gives a.b-Edit.tif, not a-Edit.tif.
        QTest::newRow("complete base name keeps inner dots") << QStringList() << "a.b.NEF" << "a.b-Edit.tif";
        QTest::newRow("a folder of that name counts as taken") << QStringList{"x-Edit.tif/"} << "x.jpg" << "x-Edit-2.tif";
    }
    void handOffPath()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, photo);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &name : existing) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(dir.filePath(name)));
            else
                QVERIFY(writeBytes(dir.filePath(name), "x"));
        }
        // The photo itself is never created, so the answer has to come from its name and from what
        // already lies beside it. With IMG_0042-Edit.tif and IMG_0042-Edit-2.tif present, the next
        // free name is IMG_0042-Edit-3.tif.
        QCOMPARE(ExternalEditor::handOffPath(dir.filePath(photo)), dir.filePath(expected));
    }

    // "stored" is what goes into the settings and "read" is what colorSpace() makes of it. An
    // invalid QVariant means that nothing is stored at all.
    void settings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("unset") << QVariant() << "prophoto";
        QTest::newRow("srgb") << QVariant(QStringLiteral("srgb")) << "srgb";
        QTest::newRow("adobergb reads prophoto") << QVariant(QStringLiteral("adobergb")) << "prophoto";
        QTest::newRow("only the exact text") << QVariant(QStringLiteral("SRGB")) << "prophoto";
        QTest::newRow("prophoto") << QVariant(QStringLiteral("prophoto")) << "prophoto";
    }
    void settings()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, read);
        if (stored.isValid())
            ExternalEditor::setColorSpace(stored.toString());
        QCOMPARE(ExternalEditor::colorSpace(), read);
        // Unknown text is kept as it was stored and replaced only on reading: "adobergb" stays in
        // the settings while colorSpace() answers "prophoto".
        if (stored.isValid())
            QCOMPARE(QSettings().value(QStringLiteral("externalEditor/colorSpace")), stored);
    }

    void locateEditor()
    {
        QTemporaryDir dir;
        const QString onPath = dir.filePath(QStringLiteral("path/PelkamorVantrel"));
        const QString configured = dir.filePath(QStringLiteral("elsewhere/vantrel"));
        QVERIFY(writeScript(onPath, QStringLiteral("exit 0\n")));
        QVERIFY(writeScript(configured, QStringLiteral("exit 0\n")));
        // PATH names only a folder that does not exist, so an editor installed on the machine
        // cannot turn up in the next check.
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("empty"))));

        QCOMPARE(ExternalEditor::locateEditor(), QString());
        // The test's folder goes in front of the normal PATH, so its script wins over an installed
        // program of the same name.
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("path"))) + ":" + m_path);
        QCOMPARE(ExternalEditor::locateEditor(), onPath);
        // The setting comes first, as stored.
        ExternalEditor::setEditorPath(dir.path() + QStringLiteral("/elsewhere/../elsewhere/vantrel"));
        QCOMPARE(ExternalEditor::locateEditor(), dir.path() + QStringLiteral("/elsewhere/../elsewhere/vantrel"));
        // A setting naming nothing is passed over.
        ExternalEditor::setEditorPath(dir.filePath(QStringLiteral("gone")));
        QCOMPARE(ExternalEditor::locateEditor(), onPath);
        // An empty path removes the setting.
        ExternalEditor::setEditorPath(configured);
        ExternalEditor::setEditorPath(QString());
        // The key has to be gone, not merely empty, and the search then falls back to PATH.
        QVERIFY(!QSettings().contains(QStringLiteral("externalEditor/path")));
        QCOMPARE(ExternalEditor::locateEditor(), onPath);
    }

    void refusals()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        // No editor can be found from here on, so every refusal up to the setEditorPath() call is
        // given while the editor is missing too.
        qputenv("PATH", QFile::encodeName(f.path(QStringLiteral("nothing-here"))));
        const PhotoId photo = f.addJpeg(QStringLiteral("a.jpg"));
        const PhotoId gone = f.addRecord(QStringLiteral("gone.jpg"), false);

        QCOMPARE(f.editor->editorPath(), QString());
        OpResult result = f.editor->editIn(photo, {});
        QCOMPARE(result.code, 2);
        QCOMPARE(result.message, kNotFound);
        // With no editor available either, these calls still complain about the photo: the photo
        // is checked before the editor is looked for. Only the valid photo above gets as far as
        // the message about the editor.
        QCOMPARE(f.editor->editIn(4711, {}).message, QStringLiteral("The photo is not in the catalog."));
        QCOMPARE(f.editor->editIn(gone, {}).message, QStringLiteral("gone.jpg is missing."));
        // A refusal comes back directly from editIn() and leaves no task behind.
        QVERIFY(f.tasks->tasks().isEmpty());

        // With a working editor and a valid photo, the shutdown is the only reason left for a
        // refusal.
        ExternalEditor::setEditorPath(f.loggingEditor());
        f.editor->shutdown();
        result = f.editor->editIn(photo, {});
        QCOMPARE(result.code, 2);
        QCOMPARE(result.taskId, quint64(0));
        QCOMPARE(result.message, QStringLiteral("The catalog is being closed."));
    }

    // A raw photo is rendered to a TIFF in both modes. Only an unadjusted JPEG handed over with
    // mode 1 is treated differently, see unadjustedJpegWithModeOneHandsOverItself().
    void rawHandedOverTwiceMakesNumberedTiffs_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("mode 0") << 0;
        QTest::newRow("mode 1") << 1;
    }
    void rawHandedOverTwiceMakesNumberedTiffs()
    {
        QFETCH(int, mode);
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        const PhotoId raw = f.addDng(QStringLiteral("IMG_0042.dng"));
        QVERIFY(raw != 0);
        const qint64 keyword = f.catalog->ensureKeywordPath(QStringLiteral("Places|Beach"));
        QVERIFY(f.catalog->assignKeyword({raw}, keyword));
        // Counted after the keyword has been assigned, so that the later comparison with steps + 1
        // covers the hand-off alone.
        const int steps = f.catalog->undoStack()->count();

        // The spies are made before editIn(), so no signal can slip past them, however quickly the
        // work ends.
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        EditInOptions options;
        options.mode = mode;
        const OpResult first = f.editor->editIn(raw, options);
        QCOMPARE(first.code, 0);
        const EditInResult one = f.waitForEdit(spy);
        QCOMPARE(one.error, QString());
        QCOMPARE(one.taskId, first.taskId);
        QCOMPARE(one.photo, raw);
        QVERIFY(one.started);
        QCOMPARE(one.file, f.path(QStringLiteral("photos/IMG_0042-Edit.tif")));
        QVERIFY(one.editedPhoto != 0 && one.editedPhoto != raw);

        const QByteArray tiff = readBytes(one.file);
        // Without options for it, the copy has 16 bits per sample.
        QCOMPARE(tiffTag(tiff, 258), 16); // bits per sample
        // Both numbers stand for Deflate in TIFF: 8 is the official value and 32946 the older one
        // that some writers still use.
        const int compression = tiffTag(tiff, 259);
        QVERIFY2(compression == 8 || compression == 32946, QByteArray::number(compression));
        QCOMPARE(tiffTag(tiff, 256), 96);
        QCOMPARE(tiffTag(tiff, 257), 64);

        // The copy joined the catalog in one step, on top of a stack with its source.
        const PhotoRecord copy = f.catalog->photo(one.editedPhoto);
        QCOMPARE(copy.fileName, QStringLiteral("IMG_0042-Edit.tif"));
        QCOMPARE(copy.folderId, f.folder);
        QCOMPARE(copy.width, 96);
        QCOMPARE(copy.rating, 4);
        QCOMPARE(flagValue(copy.flag), 1);
        QCOMPARE(copy.label, QStringLiteral("Red"));
        QVERIFY(copy.stackId != 0);
        // The order matters: the copy comes first, which makes it the top of the stack, and the
        // raw photo lies below it.
        QCOMPARE(f.catalog->stackMembers(copy.stackId), (PhotoIds{one.editedPhoto, raw}));
        // Adding the copy, carrying over its keywords and stacking it make up a single undo step,
        // so one undo takes back the whole hand-off.
        QCOMPARE(f.catalog->undoStack()->count(), steps + 1);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Edit In"));
        QCOMPARE(MetadataService::keywordsForFile(f.catalog.get(), one.editedPhoto, false),
                 QStringList{"Places|Beach"});
        // The end of the task and the editor's log line are not tied to editFinished, so both are
        // polled instead of being checked at once.
        QTRY_COMPARE(pk::test::taskEndState(ended, first.taskId), TaskState::Succeeded);

        // The launcher got the file.
        QTRY_COMPARE(readBytes(f.path(QStringLiteral("editor.log"))), (one.file + "\n").toUtf8());

        const OpResult second = f.editor->editIn(raw, options);
        QCOMPARE(second.code, 0);
        const EditInResult two = f.waitForEdit(spy);
        QCOMPARE(two.error, QString());
        // The first copy is still on disk, so the second hand-off must take the next number and
        // must not overwrite work already done in the editor.
        QCOMPARE(two.file, f.path(QStringLiteral("photos/IMG_0042-Edit-2.tif")));
        QCOMPARE(tiffTag(readBytes(two.file), 258), 16);
        QVERIFY(two.editedPhoto != one.editedPhoto);
    }

    void eightBitCopyWhenAsked()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        const PhotoId jpeg = f.addJpeg(QStringLiteral("b.jpg"));
        EditInOptions options;
        // Each option differs from what the raw test sees without it: 8 bits instead of 16, no
        // compression instead of Deflate, and no stack.
        options.bitDepth = 8;
        options.compression = QStringLiteral("none");
        options.stack = false;
        options.colorSpace = QStringLiteral("srgb");
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QCOMPARE(f.editor->editIn(jpeg, options).code, 0);
        const EditInResult result = f.waitForEdit(spy);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.file, f.path(QStringLiteral("photos/b-Edit.tif")));
        const QByteArray tiff = readBytes(result.file);
        QCOMPARE(tiffTag(tiff, 258), 8);
        // Compression 1 is TIFF's value for uncompressed data.
        QCOMPARE(tiffTag(tiff, 259), 1);
        QCOMPARE(f.catalog->photo(result.editedPhoto).stackId, qint64(0));
    }

    void unadjustedJpegWithModeOneHandsOverItself()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        const PhotoId jpeg = f.addJpeg(QStringLiteral("c.jpg"));
        // A virtual copy has no file of its own, so handing it over must lead to the file of its
        // master. The result names both: photo is the copy that was asked for, editedPhoto the
        // master whose file is opened.
        const PhotoId copy = f.catalog->createVirtualCopy(jpeg, QString());
        const int photos = f.catalog->photoCount();
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy changed(f.editor.get(), &ExternalEditor::editedFileChanged);
        EditInOptions options;
        options.mode = 1;
        QCOMPARE(f.editor->editIn(copy, options).code, 0);
        const EditInResult result = f.waitForEdit(spy);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.photo, copy);
        QCOMPARE(result.editedPhoto, jpeg);
        QCOMPARE(result.file, f.path(QStringLiteral("photos/c.jpg")));
        QVERIFY(result.started);
        // No new row and no TIFF: the editor gets the original JPEG and will save over it.
        QCOMPARE(f.catalog->photoCount(), photos);
        QVERIFY(QDir(f.path(QStringLiteral("photos"))).entryList({QStringLiteral("*.tif")}).isEmpty());
        QTRY_COMPARE(readBytes(f.path(QStringLiteral("editor.log"))), (result.file + "\n").toUtf8());

        // Watched under the master's id.
        QVERIFY(EditorFixture::saveByRename(result.file, QByteArray(64, 'z')));
        QVERIFY(changed.wait(pk::test::kWaitMs));
        QCOMPARE(changed.first().at(0).value<PhotoId>(), jpeg);

        // With mode 0 the same JPEG is rendered to a copy.
        options.mode = 0;
        QCOMPARE(f.editor->editIn(jpeg, options).code, 0);
        const EditInResult rendered = f.waitForEdit(spy);
        QCOMPARE(rendered.file, f.path(QStringLiteral("photos/c-Edit.tif")));
        QVERIFY(rendered.editedPhoto != jpeg);
    }

    void adjustedJpegIsRenderedWhateverTheMode()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        const PhotoId jpeg = f.addJpeg(QStringLiteral("d.jpg"));
        // Any develop setting that differs from the defaults will do. A plain hand-off of the file
        // would lose the adjustment, so mode 1 is overruled and a rendered copy is made.
        pk::develop::DevelopSettings settings = pk::develop::DevelopSettings::defaults(false);
        settings.exposure = 0.5;
        QVERIFY(f.catalog->setDevelopSettings({jpeg}, pk::develop::settingsBlob(settings),
                                               QString::fromLatin1(settings.hash()), true, QStringLiteral("Exposure")));
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        EditInOptions options;
        options.mode = 1;
        QCOMPARE(f.editor->editIn(jpeg, options).code, 0);
        QCOMPARE(f.waitForEdit(spy).file, f.path(QStringLiteral("photos/d-Edit.tif")));
    }

    void editorThatDoesNotStartStillWatches()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        // The file exists but is not executable. It passes as the configured editor and fails only
        // when it is started, which gives a different message from the one for an editor that is
        // not found.
        const QString notExecutable = f.path(QStringLiteral("bin/not-a-program"));
        QVERIFY(writeBytes(notExecutable, "just text\n"));
        ExternalEditor::setEditorPath(notExecutable);
        const PhotoId jpeg = f.addJpeg(QStringLiteral("e.jpg"));
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        QSignalSpy changed(f.editor.get(), &ExternalEditor::editedFileChanged);
        EditInOptions options;
        options.mode = 1;
        const OpResult started = f.editor->editIn(jpeg, options);
        const EditInResult result = f.waitForEdit(spy);
        // The result carries an error and a file at the same time. The user may open the file by
        // hand, so it is watched although the start failed and the task ends as Failed.
        QCOMPARE(result.error, QStringLiteral("Pelkamor Vantrel could not be started."));
        QVERIFY(!result.started);
        QCOMPARE(result.editedPhoto, jpeg);
        QTRY_COMPARE(pk::test::taskEndState(ended, started.taskId), TaskState::Failed);
        QVERIFY(EditorFixture::saveByRename(result.file, "more"));
        QVERIFY(changed.wait(pk::test::kWaitMs));
        QCOMPARE(changed.first().at(0).value<PhotoId>(), jpeg);
    }

    void cancelledDuringTheRender()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        // Large enough that the render is still under way when the cancel comes.
        const PhotoId raw = f.addDng(QStringLiteral("big.dng"), 3000, 2000);
        QVERIFY(raw != 0);
        const int photos = f.catalog->photoCount();
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        const OpResult started = f.editor->editIn(raw, {});
        QCOMPARE(started.code, 0);
        // Requested before the event loop runs again, so no result of the render can have been
        // delivered yet.
        f.tasks->requestCancel(started.taskId);
        const EditInResult result = f.waitForEdit(spy);
        // A cancelled edit still reports through editFinished, with an error and with file and
        // editedPhoto left empty. Compare shutdownDropsQueuedCopies(), where no signal comes at
        // all.
        QCOMPARE(result.error, QStringLiteral("Cancelled."));
        QVERIFY(result.file.isEmpty());
        QCOMPARE(result.editedPhoto, PhotoId(0));
        QVERIFY(!result.started);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("photos/big-Edit.tif"))));
        QCOMPARE(f.catalog->photoCount(), photos);
        // A cancel by the user ends the task as Failed, while a shutdown ends it as Cancelled.
        QTRY_COMPARE(pk::test::taskEndState(ended, started.taskId), TaskState::Failed);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("editor.log"))));
    }

    void undecodablePhotoFails()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        // The file exists, so the hand-off is accepted, and the failure shows only when the
        // picture is decoded.
        QVERIFY(writeBytes(f.path(QStringLiteral("photos/broken.jpg")), "not a jpeg at all"));
        const PhotoId broken = f.addRecord(QStringLiteral("broken.jpg"), false);
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        const OpResult started = f.editor->editIn(broken, {});
        const EditInResult result = f.waitForEdit(spy);
        QVERIFY(!result.error.isEmpty());
        // The error text comes from the decoder and is not fixed here; it only has to differ from
        // the one for a cancelled edit.
        QVERIFY(result.error != QStringLiteral("Cancelled."));
        QVERIFY(result.file.isEmpty());
        QTRY_COMPARE(pk::test::taskEndState(ended, started.taskId), TaskState::Failed);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("editor.log"))));
    }

    void editorSavesByRenameAreOneReloadAndStayWatched()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.savingEditor());
        const PhotoId raw = f.addDng(QStringLiteral("IMG_0042.dng"));
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy changed(f.editor.get(), &ExternalEditor::editedFileChanged);
        QSignalSpy invalidated(f.previews.get(), &PreviewCache::thumbnailsInvalidated);
        QCOMPARE(f.editor->editIn(raw, {}).code, 0);
        const EditInResult result = f.waitForEdit(spy);
        QCOMPARE(result.error, QString());
        // The fake editor is still waiting for "go", so this is the size of the copy as the
        // application wrote it.
        const qint64 before = QFileInfo(result.file).size();

        // Let the editor save, three times in a burst.
        QElapsedTimer clock;
        // Started before "go" is written, so the time measured can only be longer than the real
        // delay. 800 ms less 5 % gives the 760 ms below.
        clock.start();
        QVERIFY(writeBytes(f.path(QStringLiteral("go")), ""));
        QVERIFY(changed.wait(pk::test::kWaitMs));
        // The reload waits 800 ms after the last report on a coarse timer,
        // which may fire up to 5 % early; the editor's first save can follow
        // "go" within a few milliseconds.
        QVERIFY(clock.elapsed() >= 760);
        // Once "saved" exists all three saves are done, so the single signal counted next stands
        // for the whole burst and not just for its first save.
        QTRY_VERIFY(QFileInfo::exists(f.path(QStringLiteral("saved"))));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<PhotoId>(), result.editedPhoto);
        const PhotoRecord record = f.catalog->photo(result.editedPhoto);
        const qint64 after = QFileInfo(result.file).size();
        QVERIFY(after > before);
        // The catalog has to describe the file after the last save. A reload in the middle of the
        // burst would leave an older size and fingerprint.
        QCOMPARE(record.fileSize, after);
        QCOMPARE(record.fingerprint, fingerprintHex(result.file));
        QVERIFY(invalidated.size() >= 1);
        QCOMPARE(invalidated.last().at(0).value<PhotoIds>(), PhotoIds{result.editedPhoto});
        // Nothing more comes of that burst.
        QVERIFY(!changed.wait(1500));

        // Replaced by a rename, the file is still watched.
        changed.clear();
        QVERIFY(EditorFixture::saveByRename(result.file, "again"));
        QVERIFY(changed.wait(pk::test::kWaitMs));
        QCOMPARE(f.catalog->photo(result.editedPhoto).fileSize, QFileInfo(result.file).size());

        // Removing the new photo stops the watching.
        changed.clear();
        // The file stays in place and is replaced once more, so the silence can only come from the
        // photo having left the catalog.
        QVERIFY(f.catalog->removePhotos({result.editedPhoto}));
        QVERIFY(EditorFixture::saveByRename(result.file, "after removal"));
        QVERIFY(!changed.wait(1500));
    }

    void shutdownDropsQueuedCopies()
    {
        EditorFixture f;
        QVERIFY(f.valid());
        ExternalEditor::setEditorPath(f.loggingEditor());
        const PhotoId raw = f.addDng(QStringLiteral("IMG_1.dng"), 1200, 800);
        QSignalSpy spy(f.editor.get(), &ExternalEditor::editFinished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        // Both calls return before the event loop runs, so neither copy has been finished when
        // shutdown() comes.
        const OpResult first = f.editor->editIn(raw, {});
        const OpResult second = f.editor->editIn(raw, {});
        QCOMPARE(first.code, 0);
        QCOMPARE(second.code, 0);
        f.editor->shutdown();
        QTRY_VERIFY(pk::test::taskEndState(ended, first.taskId) == TaskState::Cancelled);
        QTRY_VERIFY(pk::test::taskEndState(ended, second.taskId) == TaskState::Cancelled);
        // Delivers whatever is still queued, so that an empty spy really means no editFinished was
        // sent.
        QCoreApplication::processEvents();
        QVERIFY(spy.isEmpty());
        // Only the raw photo is left: neither of the dropped copies reached the catalog.
        QCOMPARE(f.catalog->photoCount(), 1);
    }
};

PK_TEST_CLASS(TestExternalEditor)
#include "tst_externaleditor.moc"
