// Every tool that takes "photos" given a raw filter whose parts have the
// wrong JSON type, a search whose text key is blank, or a keyword path with
// a blank level: each call is refused with the key's message, and neither
// the catalog file nor any file beside it changes. Such a filter used to
// read as "no rules", a blank text as no condition and an empty keyword name
// as every keyword, so remove_photos removed every photo (or every one with
// a keyword).
#include "catalog/catalog.h"
#include "headless/mcp/toolresult.h"
#include "organisefixture.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace pk::headless;

namespace {

const QString kRefusedFilterMessage = QStringLiteral(
    "\"filter\" is not a valid catalog filter: {\"match\": \"all\" | \"any\" | \"none\", \"rules\": [{\"field\", "
    "\"op\", \"value\"}], \"groups\": [...]} with the field and op names listed in the instructions.");

// Malformed filters, each of which matched every photo when its part of the
// wrong type read as empty.
const QList<std::pair<const char *, const char *>> &malformedFilters()
{
    static const QList<std::pair<const char *, const char *>> filters = {
        {"one rule written as an object", R"({"rules":{"field":"rating","op":"equals","value":5}})"},
        {"rules written as text", R"({"rules":"rating >= 5"})"},
        {"rules that are null", R"({"match":"any","rules":null})"},
        {"groups written as one object",
         R"({"match":"any","groups":{"rules":[{"field":"rating","op":"equals","value":5}]}})"},
        {"a sub-group written as text",
         R"({"match":"any","rules":[{"field":"rating","op":"equals","value":5}],"groups":["rating >= 4"]})"},
        {"a sub-group whose rules are an object",
         R"({"match":"none","groups":[{"rules":{"field":"rating","op":"equals","value":5}}]})"},
        {"a rule value that is an object", R"({"rules":[{"field":"title","op":"contains","value":{"text":"x"}}]})"},
        {"a rule value that is null", R"({"rules":[{"field":"file_name","op":"contains","value":null}]})"},
    };
    return filters;
}

// Search specs whose one text key is blank, each of which matched every
// photo when the blank text read as no condition, and the refusal of each.
const QList<std::pair<const char *, const char *>> &blankTexts()
{
    static const QList<std::pair<const char *, const char *>> specs = {
        {R"({"file_name": ""})", R"("file_name" must be the text to look for, not blank.)"},
        {R"({"text": "   "})", R"("text" must be the text to look for, not blank.)"},
        {R"({"camera": ""})", R"("camera" must be the text to look for, not blank.)"},
        {R"({"lens": " "})", R"("lens" must be the text to look for, not blank.)"},
        {R"({"title": ""})", R"("title" must be the text to look for, not blank.)"},
        {R"({"caption": "\t"})", R"("caption" must be the text to look for, not blank.)"},
        {R"({"rating": {">=": 0}, "file_name": "", "source": "all"})",
         R"("file_name" must be the text to look for, not blank.)"},
    };
    return specs;
}

const QString kBlankLevelMessage = QStringLiteral("\"keywords\" must be a list of keyword names, e.g. [\"owl\"].");

// Search specs whose keyword path has a blank level. By their last level
// the first four named every photo with a keyword, the others the photos
// with "kept", which every photo here carries. Refused by every tool,
// search_photos included: such a path names no keyword.
const QList<const char *> &blankKeywordLevels()
{
    static const QList<const char *> specs = {
        R"({"keywords": "nope|"})", R"({"keywords": "|"})",      R"({"keywords": "||"})",
        R"({"keywords": ["a| "]})", R"({"keywords": "|kept"})", R"({"keywords": ["kept", "x||kept"]})",
    };
    return specs;
}

// Raw filters that test for a keyword named by the empty text, which no
// keyword is, so they name no photo. The empty text used to match every
// keyword without synonyms.
const QList<const char *> &emptyKeywordFilters()
{
    static const QList<const char *> filters = {
        R"({"filter": {"rules": [{"field": "keywords", "op": "equals", "value": ""}]}})",
        R"({"filter": {"match": "none", "rules": [{"field": "keywords", "op": "not_equals", "value": ""}]}})",
    };
    return filters;
}

// Every tool that takes "photos", with arguments that would change
// something; %1 stands for the photos argument.
const QList<std::pair<const char *, const char *>> &photoTools()
{
    static const QList<std::pair<const char *, const char *>> tools = {
        {"remove_photos", R"({"photos": %1})"},
        {"set_metadata", R"({"photos": %1, "rating": 5, "title": "widened", "label": "red"})"},
        {"set_develop_settings", R"({"photos": %1, "settings": {"exposure": 1.5}})"},
        {"auto_tone", R"({"photos": %1})"},
        {"apply_preset", R"({"photos": %1, "preset": "Bright"})"},
        {"copy_settings", R"({"from": "%2", "photos": %1})"},
        {"keywords", R"({"action": "add", "photos": %1, "keywords": ["widened"]})"},
        {"keywords", R"({"action": "set", "photos": %1, "keywords": ["widened"]})"},
        {"keywords", R"({"action": "remove", "photos": %1, "keywords": ["kept"]})"},
        {"collections", R"({"action": "add", "collection": "Empty album", "photos": %1})"},
        {"collections", R"({"action": "remove", "collection": "Full album", "photos": %1})"},
        {"collections", R"({"action": "create", "name": "New album", "photos": %1})"},
        {"export_photos", R"({"photos": %1, "spec": {"folder": "%3"}})"},
        {"virtual_copy", R"({"photos": %1})"},
        {"stack", R"({"action": "stack", "photos": %1})"},
        {"stack", R"({"action": "remove", "photos": %1})"},
        {"write_metadata", R"({"photos": %1})"},
        {"batch", R"({"operations": [{"tool": "remove_photos", "arguments": {"photos": %1}}]})"},
        {"search_photos", R"(%1)"},
    };
    return tools;
}

// Every row of every table of a catalog file, read on a connection of its
// own, as one text.
QString catalogDump(const QString &path)
{
    const QString name = QStringLiteral("dump-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            return QStringLiteral("cannot open");
        QSqlQuery tables(db);
        tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList names;
        while (tables.next())
            names.append(tables.value(0).toString());
        for (const QString &table : std::as_const(names)) {
            QSqlQuery rows(db);
            rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
            while (rows.next()) {
                QStringList values;
                for (int i = 0; i < rows.record().count(); ++i)
                    values.append(rows.value(i).toString());
                lines.append(table + QLatin1Char('|') + values.join(QLatin1Char('|')));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return lines.join(QLatin1Char('\n'));
}

// Path, size and content hash of every file under the folder but the
// catalog's own files.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String(".pkcat")))
            continue;
        QFile file(path);
        const QByteArray hash = file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
            : QByteArray("unreadable");
        files.append(path + QLatin1Char(' ') + QString::fromLatin1(hash));
    }
    files.sort();
    return files;
}

} // namespace

class MalformedFilterTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<pk::test::SessionEnvironment> environment;
    std::unique_ptr<pk::test::SessionSetup> setup;
    pk::catalog::PhotoIds photos;
    QString exportFolder;

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
        setup = std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("malformed"), 0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        photos = pk::test::importFiles(*setup, setup->folder + QStringLiteral("/pictures"),
                                       {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        QCOMPARE(photos.size(), 3);
        exportFolder = setup->folder + QStringLiteral("/exported");
        QVERIFY(QDir().mkpath(exportFolder));

        // Something for every tool to change: a rating on one photo,
        // develop settings, a keyword on all, an album with them, a stack,
        // and a develop preset.
        const QString ids = pk::test::idList(photos);
        const auto must = [this](const char *tool, const QString &arguments) {
            const pk::test::Answer answer = pk::test::callTool(*setup, QLatin1String(tool), arguments);
            if (answer.error)
                qWarning("%s: %s", tool, qPrintable(answer.text));
            return !answer.error;
        };
        QVERIFY(must("set_metadata", QStringLiteral("{\"photos\": %1, \"rating\": 5}").arg(photos.first())));
        QVERIFY(must("set_develop_settings",
                     QStringLiteral("{\"photos\": %1, \"settings\": {\"contrast\": 20}}").arg(photos.first())));
        QVERIFY(must("keywords", QStringLiteral("{\"action\": \"add\", \"photos\": %1, \"keywords\": [\"kept\"]}").arg(ids)));
        QVERIFY(must("collections", QStringLiteral("{\"action\": \"create\", \"name\": \"Empty album\"}")));
        QVERIFY(must("collections", QStringLiteral("{\"action\": \"create\", \"name\": \"Full album\", \"photos\": %1}")
                                        .arg(ids)));
        QVERIFY(must("stack", QStringLiteral("{\"action\": \"stack\", \"photos\": %1}")
                                  .arg(pk::test::idList(photos.mid(1)))));
        pk::services::JsonPresetStore *store = setup->session.workspace()->presetStore()->developPresets();
        QVERIFY(!store->save(QStringLiteral("Mine"), QStringLiteral("Bright"),
                             pk::test::jsonObject(QStringLiteral("{\"exposure\": 1}")))
                     .isEmpty());
    }

    void cleanupTestCase()
    {
        setup.reset();
        environment.reset();
    }

    void refusedAndNothingChanges_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QMap<QString, int> uses;
        for (const auto &[tool, arguments] : photoTools()) {
            const int use = ++uses[QLatin1String(tool)];
            const char *pattern = arguments;
            const auto withSpec = [this, pattern](const QString &spec) {
                QString text = QString::fromLatin1(pattern);
                return text.replace(QLatin1String("%1"), spec)
                    .replace(QLatin1String("%2"), QString::number(photos.first()))
                    .replace(QLatin1String("%3"), exportFolder);
            };
            for (const auto &[name, filter] : malformedFilters()) {
                const QString spec = QStringLiteral("{\"filter\": %1}").arg(QLatin1String(filter));
                QTest::addRow("%s (%d), %s", tool, use, name)
                    << QString::fromLatin1(tool) << withSpec(spec) << kRefusedFilterMessage;
            }
            for (const char *spec : blankKeywordLevels()) {
                QTest::addRow("%s (%d), %s", tool, use, spec)
                    << QString::fromLatin1(tool) << withSpec(QLatin1String(spec)) << kBlankLevelMessage;
            }
            // A search reads a blank text as no condition and finds every
            // photo, which is what it was asked; only a selection refuses.
            if (qstrcmp(tool, "search_photos") == 0)
                continue;
            for (const auto &[spec, message] : blankTexts()) {
                QTest::addRow("%s (%d), %s", tool, use, spec)
                    << QString::fromLatin1(tool) << withSpec(QLatin1String(spec)) << QString::fromLatin1(message);
            }
            for (const char *spec : emptyKeywordFilters()) {
                QTest::addRow("%s (%d), %s", tool, use, spec)
                    << QString::fromLatin1(tool) << withSpec(QLatin1String(spec))
                    << QStringLiteral("No photo matches the search.");
            }
        }
    }

    void refusedAndNothingChanges()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        const QString catalogBefore = catalogDump(setup->catalogPath);
        const QStringList filesBefore = filesUnder(setup->folder);
        QVERIFY(catalogBefore.contains(QLatin1String("photos|")));

        const pk::test::Answer answer = pk::test::callTool(*setup, tool, arguments);
        QVERIFY2(answer.error, qPrintable(answer.text));
        // A batch says which step failed and that nothing was changed.
        if (tool == QLatin1String("batch"))
            QCOMPARE(answer.text, QStringLiteral("Step 1 (remove_photos) failed, so nothing was changed: ") + message);
        else
            QCOMPARE(answer.text, message);

        QCOMPARE(catalogDump(setup->catalogPath), catalogBefore);
        QCOMPARE(filesUnder(setup->folder), filesBefore);
        QCOMPARE(setup->catalog()->photoCount(), 3);
    }
};

PK_TEST_CLASS(MalformedFilterTest)
#include "tst_malformedfilter.moc"
