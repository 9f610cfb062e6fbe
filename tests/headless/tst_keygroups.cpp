// The fixed key lists and the named key groups built from them.
#include "headless/session/keycase.h"
#include "headless/session/keygroups.h"
#include "services/exportsettings.h"
#include "services/watermark.h"
#include "testmain.h"

#include <QTest>

using namespace pk::headless;

// The checks hold the key lists and the group map to literal text, to each other and to the JSON
// that default export settings and watermarks produce. The groups() rows pin content and order
// together, the size and slice checks pin how the search list is put together, and the round-trip
// rows tie the snake_case keys to the stored camelCase ones. Adding, renaming or moving a key
// therefore means updating the expected text here, and the counts when a list's length changes.
class KeyGroupsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groups_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("keys");

        // Order counts here: the joined text would differ if two keys merely swapped places.
        QTest::newRow("search") << "search"
                                << "source, text, rating, iso, aperture, focal_length, exposure_time, flag, label, "
                                   "keywords, camera, lens, file_name, title, caption, date, file_type, edited, kind, "
                                   "missing, has_gps, aspect, filter, sort, ascending, collapse_stacks, limit, offset";
        QTest::newRow("search.source") << "search.source" << "folder, collection, keyword, recursive";
        QTest::newRow("search.number") << "search.number" << "=, !=, <, <=, >, >=, between";
        QTest::newRow("search.date") << "search.date" << "from, to, on, last_days";
        QTest::newRow("import") << "import"
                                << "paths, recursive, pair_raw_jpeg, mode, destination, subfolder, date_format, "
                                   "custom_subfolder, backup_folder, rename_template, sequence_start, custom_text, "
                                   "develop_settings, keywords, copyright, creator, collection, skip_duplicates, "
                                   "use_sidecars, build_previews";
        QTest::newRow("export, in the JSON object's alphabetical order")
            << "export"
            << "add_to_catalog, bit_depth, color_space, conflict, custom_text, destination, dont_enlarge, dpi, "
               "folder, format, icc_profile, keywords_as_hierarchy, limit_file_size, limit_file_size_kb, metadata, "
               "name_template, post_action, post_application, quality, remove_location, rendering_intent, resize, "
               "resize_height, resize_long_edge, resize_megapixels, resize_percent, resize_width, sequence_start, "
               "sharpen_amount, sharpen_for, subfolder, tiff_compression, watermark";
        QTest::newRow("export.watermark")
            << "export.watermark"
            << "anchor, bold, color, font, image, inset_x, inset_y, italic, kind, opacity, rotation, shadow, size, "
               "text";
        QTest::newRow("metadata") << "metadata"
                                  << "rating, flag, label, title, caption, copyright, creator, capture_time, "
                                     "shift_capture_time";
        QTest::newRow("groups") << "groups"
                                << "all, white_balance, basic_tone, presence, tone_curve, treatment, hsl, "
                                   "color_grading, sharpening, noise_reduction, lens_corrections, transform, crop, "
                                   "effects, calibration, masks, spots";
        // An unknown name yields an empty list from the map's value(), which joins to the empty
        // text expected here.
        QTest::newRow("a name that is no group") << "searches" << "";
        QTest::newRow("group names are case-sensitive") << "Search" << "";
    }
    void groups()
    {
        QFETCH(QString, group);
        QFETCH(QString, keys);
        // Joining the list first lets a failure print both lists as readable text instead of just
        // the first differing entry.
        QCOMPARE(keyGroups().value(group).join(QLatin1String(", ")), keys);
    }

    void searchKeysAreSourceFiltersThenOrderAndPaging()
    {
        QCOMPARE(searchKeys().size(), 28);
        QCOMPARE(searchFilterKeys().size(), 22);
        // Index 0 is "source", so the slice from 1 covers "text" to "filter". The five keys left,
        // "sort" to "offset", complete the total: 1 + 22 + 5 = 28.
        QCOMPARE(searchKeys().mid(1, 22), searchFilterKeys());
        QCOMPARE(metadataKeys().size(), 9);
        QCOMPARE(keyGroups().value(QStringLiteral("metadata")), metadataKeys());
    }

    void exportKeysConvertBackUnchanged_data()
    {
        QTest::addColumn<QString>("camel");
        const QJsonObject settings = pk::services::ExportSettings().toJson();
        // Rows come from the JSON of a default-constructed object, so a key newly written there is
        // tested without an edit here.
        for (auto it = settings.begin(); it != settings.end(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
        const QJsonObject watermark = pk::services::Watermark().toJson();
        // The prefix shows in the test output which of the two objects a key came from; the data
        // column holds the bare key.
        for (auto it = watermark.begin(); it != watermark.end(); ++it)
            QTest::newRow(qPrintable("watermark." + it.key())) << it.key();
    }
    void exportKeysConvertBackUnchanged()
    {
        QFETCH(QString, camel);
        const QString snake = camelToSnake(camel);
        // The tools' keys must lead back to the stored ones without loss, as in "insetX" to
        // "inset_x" to "insetX". A stored key with a leading capital in a run or an underscore of
        // its own could break this.
        QCOMPARE(snakeToCamel(snake), camel);
        // A row does not record which object its key came from, so a match in either list is
        // enough.
        QVERIFY(exportKeys().contains(snake) || watermarkKeys().contains(snake));
        QCOMPARE(snake, snake.toLower());
    }

    void exportGroupsFollowTheStoredForms()
    {
        QCOMPARE(exportKeys().size(), 33);
        QCOMPARE(watermarkKeys().size(), 14);
        // This compares order as well as content, so the list has to follow the sorted order of
        // the JSON object.
        QCOMPARE(exportKeys(), snakeKeys(pk::services::ExportSettings().toJson()));
        // Comparing addresses shows that both calls return a reference to the same list object;
        // equal contents in two separate lists would fail.
        QCOMPARE(&exportKeys(), &exportKeys());
        QCOMPARE(&watermarkKeys(), &watermarkKeys());
    }

    void listsAreBuiltOnce()
    {
        // Callers may hold on to these references between calls, which works as long as the
        // functions keep returning the same object.
        QCOMPARE(&searchKeys(), &searchKeys());
        QCOMPARE(&searchFilterKeys(), &searchFilterKeys());
        QCOMPARE(&searchSourceKeys(), &searchSourceKeys());
        QCOMPARE(&searchNumberKeys(), &searchNumberKeys());
        QCOMPARE(&searchDateKeys(), &searchDateKeys());
        QCOMPARE(&metadataKeys(), &metadataKeys());
        // The map's lists share the fixed lists' data instead of copying it.
        QVERIFY(keyGroups().value(QStringLiteral("search")).constData() == searchKeys().constData());
    }
};

PK_TEST_CLASS(KeyGroupsTest)
#include "tst_keygroups.moc"
