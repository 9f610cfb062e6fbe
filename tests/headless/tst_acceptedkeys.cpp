// The tools' accepted-key table: names, order and the keys of each tool.
#include "headless/session/acceptedkeys.h"
#include "testmain.h"

#include <QSet>
#include <QTest>

using namespace pk::headless;

// Pins the table that maps each tool name to the argument keys it accepts. The tests read it
// straight from toolNames() and acceptedKeys(), with no session or catalog, and share no state, so
// they can run in any order. Chosen tools have their keys spelled out in full, while the last test
// sweeps over the whole list of names.
class AcceptedKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolNamesInTableOrder()
    {
        const QStringList &names = toolNames();
        QCOMPARE(names.size(), 26);
        QCOMPARE(names.first(), QStringLiteral("catalog_info"));
        QCOMPARE(names.last(), QStringLiteral("batch"));
        // A set drops repeats, so 26 entries here as well as in the list means that no name occurs
        // twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 26);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("keys");

        // An empty key list joins to an empty text, which is also what a name outside the table is
        // expected to give.
        QTest::newRow("no arguments") << "catalog_info" << "";
        QTest::newRow("path") << "open_catalog" << "path";
        QTest::newRow("search group, then detail")
            << "search_photos"
            << "source, text, rating, iso, aperture, focal_length, exposure_time, flag, label, keywords, camera, "
               "lens, file_name, title, caption, date, file_type, edited, kind, missing, has_gps, aspect, filter, "
               "sort, ascending, collapse_stacks, limit, offset, detail";
        QTest::newRow("photos, then metadata group")
            << "set_metadata"
            << "photos, rating, flag, label, title, caption, copyright, creator, capture_time, shift_capture_time";
        QTest::newRow("import group") << "import_photos"
                                      << "paths, recursive, pair_raw_jpeg, mode, destination, subfolder, "
                                         "date_format, custom_subfolder, backup_folder, rename_template, "
                                         "sequence_start, custom_text, develop_settings, keywords, copyright, "
                                         "creator, collection, skip_duplicates, use_sidecars, build_previews";
        QTest::newRow("render") << "render_image"
                                << "photo, settings, max_size, region, format, quality, before_after";
        QTest::newRow("undo") << "undo" << "steps";
        QTest::newRow("batch") << "batch" << "operations, name";
        QTest::newRow("names are case-sensitive") << "Catalog_Info" << "";
        QTest::newRow("unknown tool") << "nope" << "";
        QTest::newRow("empty name") << "" << "";
    }

    void keys()
    {
        QFETCH(QString, tool);
        QFETCH(QString, keys);
        // Joining the list compares the keys, their number and their order in one step.
        QCOMPARE(acceptedKeys(tool).join(QStringLiteral(", ")), keys);
    }

    void everyToolButCatalogInfoTakesKeys()
    {
        // Compares two booleans, so it fails both when catalog_info gains a key and when another
        // listed tool has none.
        for (const QString &name : toolNames())
            QCOMPARE(acceptedKeys(name).isEmpty(), name == QStringLiteral("catalog_info"));
    }
};

PK_TEST_CLASS(AcceptedKeysTest)
#include "tst_acceptedkeys.moc"
