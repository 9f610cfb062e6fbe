// The trigram indexes of the searched photo and keyword text: their query
// text, their staying in step through every write (adds, each searched
// field, removal, undo and redo, plain SQLite writers), their building when
// a file of the older format is opened, and text rules that select exactly
// the photos they select without the indexes.
#include "catalog/catalog.h"
#include "catalog/rulesql.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QFile>
#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;

namespace {

// The photos whose indexed text holds every piece of text, read from the
// index alone.
PhotoIds indexed(RawDb &raw, const QString &table, const QString &text)
{
    PhotoIds ids;
    // SQLite cannot bind a table name as a parameter, so arg() puts it in at both places, while
    // the text is bound. With the table's own name on the left of MATCH, all its columns are
    // searched.
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? ORDER BY rowid").arg(table);
    // The pieces are joined with AND and may lie anywhere in the row, so a hit means that every
    // piece occurs, not that they stand together. The callers pass texts of three characters or
    // more, because a shorter one has no pieces to ask for.
    for (const QVariantList &row : raw.rows(sql, {trigramQuery(text)}))
        ids.append(row.first().toLongLong());
    return ids;
}

// Counts the rows listed as changed but not yet taken into the index. The triggers add to this
// list and the catalog's own writes empty it, so 0 means the index speaks for the whole table.
int staleRows(RawDb &raw, const QString &table)
{
    return raw.value(QStringLiteral("SELECT COUNT(*) FROM %1_stale").arg(table)).toInt();
}

// Searches through the catalog, unlike indexed(), so the answer has to be right even while rows
// are still listed as stale. The sort by order of adding lets callers compare against a plain list
// of ids.
PhotoIds anyText(const Catalog &catalog, const QString &text, FilterOp op = FilterOp::Contains)
{
    Query query;
    query.sort = SortKey::AddedOrder;
    query.filter.addRule(FilterField::AnyText, op, text);
    return catalog.query(query);
}

// Gives all photos the same camera and lens, so that a later change to one of them shows up as the
// other still answering for the old text. Nothing is stored until the caller adds the record.
PhotoRecord record(qint64 folder, const QString &fileName)
{
    PhotoRecord photo;
    photo.folderId = folder;
    photo.fileName = fileName;
    photo.cameraMake = QStringLiteral("Canon");
    photo.cameraModel = QStringLiteral("EOS R5");
    photo.lens = QStringLiteral("RF24-70mm");
    return photo;
}

} // namespace

// Most tests make a catalog file of their own and look at it twice, through the catalog and
// through a plain SQLite connection. The comparison with and without indexes instead shares one
// pair of files among all its data rows.
class TextIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trigramQueryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A text of n characters has n - 2 overlapping pieces, here 5 - 2 = 3.
        QTest::newRow("three pieces of beach") << "beach" << "\"bea\" AND \"eac\" AND \"ach\"";
        QTest::newRow("three characters are one piece") << "dog" << "\"dog\"";
        QTest::newRow("two characters have none") << "do" << "";
        QTest::newRow("empty text has none") << "" << "";
        // Both windows of the text, characters 1 to 3 and 2 to 4, are "aaa", so one of them is
        // dropped.
        QTest::newRow("a piece met twice is asked once") << "aaaa" << "\"aaa\"";
        // Each piece is a quoted string in the query, where a quote is written as two. The windows
        // a"b and "bc both hold the one quote of the text, so it is doubled in each.
        QTest::newRow("quotes are doubled") << "a\"bc" << "\"a\"\"b\" AND \"\"\"bc\"";
        QTest::newRow("wildcards are plain characters") << "5%_x" << "\"5%_\" AND \"%_x\"";
        // The QString holds four code units but only three characters, so there is one piece, not
        // two that cut the pair in half. The literal is split before the b because the hex escape
        // would otherwise take it in as another digit.
        QTest::newRow("a surrogate pair is one character")
            << QString::fromUtf8("a\xF0\x9F\x93\xB7" "b") << QString::fromUtf8("\"a\xF0\x9F\x93\xB7" "b\"");
        // The "abc" after the lone surrogate would make a piece by itself, yet the whole text
        // gives an empty query: one such unit turns the index off for the text.
        QTest::newRow("an unpaired surrogate is left to the comparisons")
            << QString(QChar(0xD83D)) + QStringLiteral("abc") << "";
        QTest::newRow("a NUL is left to the comparisons")
            << QStringLiteral("ab") + QChar(0) + QStringLiteral("c") << "";
    }

    void trigramQueryText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(trigramQuery(text), expected);
    }

    void atMost64PiecesAreAsked()
    {
        QString text;
        // Letters and numbers alternate as a0b1c2 and so on, 10 groups of two characters and 90 of
        // three. That makes 290 characters and 288 windows, and the 90 windows of a letter with
        // its two digits already differ from each other, so the limit is surely passed.
        for (int i = 0; i < 100; ++i)
            text += QChar(u'a' + i % 26) + QString::number(i);
        const QString query = trigramQuery(text);
        // 64 pieces are joined by 63 ANDs. Leaving pieces out can only let more rows through,
        // never lose one that holds the whole text.
        QCOMPARE(query.count(QStringLiteral(" AND ")), 63);
        // The pieces kept are those from the start of the text, in their order.
        QVERIFY(query.startsWith(QStringLiteral("\"a0b\" AND \"0b1\"")));
    }

    // Each write of a searched photo field leaves the index answering for
    // the new text and no longer for the old, with nothing left stale once
    // the write is committed; undo and redo do the same.
    void photoIndexFollowsEveryWrite()
    {
        CatalogFixture f;
        QVERIFY2(f.catalog, qPrintable(f.createError));
        Catalog &catalog = *f.catalog;
        const qint64 folder = f.addFolder(QStringLiteral("/shots"));
        const PhotoId one = catalog.addPhoto(record(folder, QStringLiteral("IMG_0001.JPG")));
        const PhotoId two = catalog.addPhoto(record(folder, QStringLiteral("IMG_0002.JPG")));
        QVERIFY(one && two);
        // A second connection sees only what is committed, so each check below also shows that the
        // index was updated in the same transaction as the row or before the call returned.
        RawDb raw(f.path);
        const QString table = QStringLiteral("photos_text");
        // Both names share the pieces img, mg_, g_0, _00 and 000; only 002 tells them apart, so
        // this fails if a single piece is missing or asked wrongly.
        QCOMPARE(indexed(raw, table, QStringLiteral("img_0002")), (PhotoIds{two}));
        QCOMPARE(indexed(raw, table, QStringLiteral("eos r5")), (PhotoIds{one, two}));
        QCOMPARE(staleRows(raw, table), 0);

        // Title and caption are set on different photos, so a hit on the wrong row cannot pass
        // unnoticed.
        QVERIFY(catalog.setTitle({one}, QStringLiteral("Harbour at dawn")));
        QCOMPARE(indexed(raw, table, QStringLiteral("harbour")), (PhotoIds{one}));
        QVERIFY(catalog.setCaption({two}, QStringLiteral("Gulls over the pier")));
        QCOMPARE(indexed(raw, table, QStringLiteral("gulls")), (PhotoIds{two}));

        // The record is read back first and only camera and lens are replaced, so the write
        // carries the photo's other values along unchanged.
        PhotoRecord rewritten = catalog.photo(two);
        rewritten.cameraMake = QStringLiteral("Nikon");
        rewritten.cameraModel = QStringLiteral("Z 8");
        rewritten.lens = QStringLiteral("NIKKOR Z 24-120mm");
        QVERIFY(catalog.updatePhoto(rewritten));
        QCOMPARE(indexed(raw, table, QStringLiteral("nikon")), (PhotoIds{two}));
        // Exactly three characters, the shortest text the index can answer, with the space counted
        // as one of them.
        QCOMPARE(indexed(raw, table, QStringLiteral("z 8")), (PhotoIds{two}));
        QCOMPARE(indexed(raw, table, QStringLiteral("nikkor")), (PhotoIds{two}));
        // Both photos answered to this before the rewrite. Now only the first may, which shows
        // that the old text of the second was taken out and not merely joined by the new.
        QCOMPARE(indexed(raw, table, QStringLiteral("eos r5")), (PhotoIds{one}));
        QCOMPARE(indexed(raw, table, QStringLiteral("rf24")), (PhotoIds{one}));

        // The folder stays the same, so this move is a change of file name alone.
        QVERIFY(catalog.movePhoto(one, folder, QStringLiteral("Renamed.JPG")));
        QCOMPARE(indexed(raw, table, QStringLiteral("renamed")), (PhotoIds{one}));
        // The second photo, still IMG_0002.JPG, has most of these pieces but not 001, so nothing
        // is left to match once the first is renamed.
        QCOMPARE(indexed(raw, table, QStringLiteral("img_0001")), PhotoIds());
        QCOMPARE(staleRows(raw, table), 0);

        // Undo and redo of the caption, then of a removal.
        QVERIFY(catalog.setCaption({two}, QStringLiteral("Fog")));
        // The caption was replaced, not emptied, so the old pieces have to go although the row
        // stays.
        QCOMPARE(indexed(raw, table, QStringLiteral("gulls")), PhotoIds());
        QVERIFY(catalog.undoStack()->undo());
        QCOMPARE(indexed(raw, table, QStringLiteral("gulls")), (PhotoIds{two}));
        QVERIFY(catalog.undoStack()->redo());
        QCOMPARE(indexed(raw, table, QStringLiteral("gulls")), PhotoIds());
        // The removed row must leave the index too; a leftover entry would still give out the id
        // of a photo that no longer exists.
        QVERIFY(catalog.removePhotos({two}));
        QCOMPARE(indexed(raw, table, QStringLiteral("nikon")), PhotoIds());
        // Undo puts the row back under its old id, and the index has to answer for text that no
        // call has set anew.
        QVERIFY(catalog.undoStack()->undo());
        QCOMPARE(indexed(raw, table, QStringLiteral("nikon")), (PhotoIds{two}));
        // The catalog's own search is asked as well, since it could go wrong even where the index
        // is right.
        QCOMPARE(anyText(catalog, QStringLiteral("NIKKOR")), (PhotoIds{two}));
        QVERIFY(catalog.undoStack()->redo());
        QCOMPARE(indexed(raw, table, QStringLiteral("nikon")), PhotoIds());
        QCOMPARE(anyText(catalog, QStringLiteral("NIKKOR")), PhotoIds());
        QCOMPARE(staleRows(raw, table), 0);
    }

    void keywordIndexFollowsEveryWrite()
    {
        CatalogFixture f;
        QVERIFY2(f.catalog, qPrintable(f.createError));
        Catalog &catalog = *f.catalog;
        const qint64 folder = f.addFolder(QStringLiteral("/shots"));
        const PhotoId photo = catalog.addPhoto(record(folder, QStringLiteral("a.jpg")));
        const qint64 animals = catalog.createKeyword(QStringLiteral("Animals"), 0);
        const qint64 heron = catalog.createKeyword(QStringLiteral("Heron"), animals);
        QVERIFY(photo && animals && heron);
        // The keyword index holds keyword ids, while a search returns photos. This assignment is
        // the link by which a match on the keyword's text leads to the photo.
        QVERIFY(catalog.assignKeyword({photo}, heron));
        RawDb raw(f.path);
        const QString table = QStringLiteral("keywords_text");
        // PhotoIds serves here only as a list of row ids; the values are those of keywords.
        QCOMPARE(indexed(raw, table, QStringLiteral("heron")), (PhotoIds{heron}));

        QVERIFY(catalog.renameKeyword(heron, QStringLiteral("Grey heron")));
        QCOMPARE(indexed(raw, table, QStringLiteral("grey")), (PhotoIds{heron}));
        // Synonyms are searched like the name: the next two checks find the keyword in the index
        // and then its photo through the catalog.
        QVERIFY(catalog.setKeywordSynonyms(heron, {QStringLiteral("Ardea cinerea")}));
        QCOMPARE(indexed(raw, table, QStringLiteral("ardea")), (PhotoIds{heron}));
        QCOMPARE(anyText(catalog, QStringLiteral("cinerea")), (PhotoIds{photo}));
        // Takes back the synonyms only. The rename before it stays, which the search for "grey
        // her" at the end relies on.
        QVERIFY(catalog.undoStack()->undo());
        QCOMPARE(indexed(raw, table, QStringLiteral("ardea")), PhotoIds());
        QCOMPARE(anyText(catalog, QStringLiteral("cinerea")), PhotoIds());
        QVERIFY(catalog.deleteKeyword(heron));
        QCOMPARE(indexed(raw, table, QStringLiteral("heron")), PhotoIds());
        // Undo has to restore the assignment along with the keyword, or the search below would
        // find the keyword's text but no photo.
        QVERIFY(catalog.undoStack()->undo());
        QCOMPARE(indexed(raw, table, QStringLiteral("heron")), (PhotoIds{heron}));
        // The text runs across the space in "Grey heron" and differs in case, so it is matched as
        // a piece of the name and not word by word.
        QCOMPARE(anyText(catalog, QStringLiteral("grey her")), (PhotoIds{photo}));
        QCOMPARE(staleRows(raw, table), 0);
    }

    // A plain SQLite connection writes past the catalog: the triggers list
    // the rows, searches find them at once, and the next write of the
    // catalog takes them into the index.
    void rowsWrittenPastTheCatalogAreFound()
    {
        CatalogFixture f;
        QVERIFY2(f.catalog, qPrintable(f.createError));
        Catalog &catalog = *f.catalog;
        const qint64 folder = f.addFolder(QStringLiteral("/shots"));
        const PhotoId first = catalog.addPhoto(record(folder, QStringLiteral("first.jpg")));
        RawDb raw(f.path);
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO photos(folder_id, file_name) VALUES(?, 'outside.jpg')"), {folder}));
        const PhotoId outside = raw.value(QStringLiteral("SELECT MAX(id) FROM photos")).toLongLong();
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET title = 'Written outside' WHERE id = ?"), {first}));
        // One row inserted and one updated make two entries.
        QCOMPARE(staleRows(raw, QStringLiteral("photos_text")), 2);
        // The first photo matches by its new title and the other by its file name. Neither text is
        // in the index yet, so the search has to read the listed rows themselves.
        QCOMPARE(anyText(catalog, QStringLiteral("outside")), (PhotoIds{first, outside}));
        // The opposite rule needs the listed rows just as much: if they were left out of the
        // match, both photos would be returned here as not containing the text.
        QCOMPARE(anyText(catalog, QStringLiteral("outside"), FilterOp::NotContains), PhotoIds());

        // The caption touches only the first photo, yet this write also has to take in the row
        // inserted from outside, which the checks below show.
        QVERIFY(catalog.setCaption({first}, QStringLiteral("x")));
        QCOMPARE(staleRows(raw, QStringLiteral("photos_text")), 0);
        QCOMPARE(indexed(raw, QStringLiteral("photos_text"), QStringLiteral("outside")), (PhotoIds{first, outside}));
        QCOMPARE(anyText(catalog, QStringLiteral("outside")), (PhotoIds{first, outside}));
    }

    // A file of format 101 gets its indexes, filled from its rows, when it is
    // opened for writing.
    void openingFormat101BuildsTheIndexes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Old.pkcat"));
        QVERIFY(Catalog::create(path));
        {
            // The block closes this connection before the catalog opens the file.
            RawDb raw(path);
            // Turns a new file back into one of format 101. The triggers go before the rows are
            // inserted, as they would otherwise write to tables already dropped. The later
            // statements name ids as 1, which is what the first row of an empty table gets.
            for (const char *statement :
                 {"DROP TRIGGER photos_text_insert", "DROP TRIGGER photos_text_delete", "DROP TRIGGER photos_text_update",
                  "DROP TRIGGER keywords_text_insert", "DROP TRIGGER keywords_text_delete",
                  "DROP TRIGGER keywords_text_update", "DROP TABLE photos_text", "DROP TABLE photos_text_stale",
                  "DROP TABLE keywords_text",
                  "DROP TABLE keywords_text_stale", "DROP INDEX photos_rating", "DROP INDEX photos_capture",
                  "CREATE INDEX photos_capture ON photos(capture_time)",
                  "UPDATE meta SET value = '101' WHERE key = 'schema_version'",
                  "INSERT INTO folders(name, path) VALUES('f', '/f')",
                  "INSERT INTO photos(folder_id, file_name, lens) VALUES(1, 'a.jpg', 'Summicron')",
                  "INSERT INTO keywords(parent_id, name) VALUES(0, 'Lighthouse')",
                  "INSERT INTO photo_keywords(photo_id, keyword_id) VALUES(1, 1)"})
                QVERIFY2(raw.exec(QString::fromLatin1(statement)), qPrintable(raw.error()));
            // Makes sure that no table or trigger of the indexes is left, so that whatever is
            // found later was built by opening the file.
            QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_text%'")).toInt(),
                     0);
        }
        {
            // Opening for reading only cannot add the indexes, so both searches have to be
            // answered from the photo and keyword tables alone.
            auto readOnly = Catalog::openReadOnly(path);
            QVERIFY(readOnly);
            QCOMPARE(anyText(*readOnly, QStringLiteral("summicron")), (PhotoIds{1}));
            QCOMPARE(anyText(*readOnly, QStringLiteral("lighthouse")), (PhotoIds{1}));
        }
        auto catalog = Catalog::open(path);
        QVERIFY(catalog);
        RawDb raw(path);
        // The file goes from 101 to the current format in a single opening.
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
                 QStringLiteral("103"));
        QCOMPARE(indexed(raw, QStringLiteral("photos_text"), QStringLiteral("summicron")), (PhotoIds{1}));
        QCOMPARE(indexed(raw, QStringLiteral("keywords_text"), QStringLiteral("lighthouse")), (PhotoIds{1}));
        QCOMPARE(anyText(*catalog, QStringLiteral("SUMMI")), (PhotoIds{1}));
        // These letters lie in the middle of "Lighthouse", so the match needs neither the start
        // nor the end of a word.
        QCOMPARE(anyText(*catalog, QStringLiteral("ghthou")), (PhotoIds{1}));
    }

    // Every text rule selects the same photos through the indexes as a
    // read-only copy of the file without them does: case is folded for
    // ASCII letters only, wildcards and quotes are plain, texts shorter
    // than a piece and words of Contains All read the tables.
    void sameSelectionWithAndWithoutIndexes_data()
    {
        // Field and operator travel as plain numbers and are cast back to their enums in the test.
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        const QList<std::pair<const char *, FilterField>> fields = {
            {"any text", FilterField::AnyText}, {"file name", FilterField::FileName},
            {"title", FilterField::Title},      {"caption", FilterField::Caption},
            {"keywords", FilterField::Keywords}, {"camera", FilterField::Camera},
            {"lens", FilterField::Lens},
        };
        const QList<std::pair<const char *, FilterOp>> ops = {
            {"contains", FilterOp::Contains},       {"contains all", FilterOp::ContainsAll},
            {"doesn't contain", FilterOp::NotContains}, {"starts with", FilterOp::StartsWith},
            {"equals", FilterOp::Equals},           {"not equal", FilterOp::NotEquals},
        };
        // The list aims at the borders: "be" is too short for a piece, "ach" is exactly one, "50%"
        // and "_00" hold LIKE wildcards, and the two spellings of "École" differ only in a letter
        // outside ASCII. With 7 fields and 6 operators, these 17 texts make 714 data rows.
        const QStringList texts = {
            QStringLiteral("beach"),       QStringLiteral("BEACH"),     QStringLiteral("Title 1"),
            QStringLiteral("img_00012"),   QStringLiteral("eos"),       QStringLiteral("ach"),
            QStringLiteral("be"),          QStringLiteral("dog beach"), QStringLiteral("f2.8"),
            QStringLiteral("50%"),         QStringLiteral("_00"),       QStringLiteral("\"quoted\""),
            QString::fromUtf8("\xC3\x89" "cole"), QString::fromUtf8("\xC3\xA9" "cole"),
            QStringLiteral("river\nbea"),  QStringLiteral("beachgy"),   QStringLiteral("A dog by the beach"),
        };
        for (const auto &[fieldName, field] : fields) {
            for (const auto &[opName, op] : ops) {
                // The line break is written out as \n in the row's name, so that the name stays on
                // one line; the text under test keeps the real one.
                for (const QString &text : texts)
                    QTest::addRow("%s %s \"%s\"", fieldName, opName,
                                  qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n"))))
                        << int(field) << int(op) << text;
            }
        }
    }

    void sameSelectionWithAndWithoutIndexes()
    {
        QFETCH(int, field);
        QFETCH(int, op);
        QFETCH(QString, text);
        std::unique_ptr<Catalog> &indexedCatalog = m_indexed;
        std::unique_ptr<Catalog> &plainCatalog = m_plain;
        // The first data row to run builds both files and the later ones reuse them, since
        // generating 3000 photos for every row would take far too long.
        if (!indexedCatalog) {
            const QTemporaryDir &dir = m_dir;
            const QString path = dir.filePath(QStringLiteral("Indexed.pkcat"));
            const pk::test::GeneratedLibrary generated = pk::test::generateLibrary(path, 3000);
            QVERIFY2(generated.ok, qPrintable(generated.error));
            {
                pk::test::CatalogFiller fill(path);
                // Names with non-ASCII letters in both cases, wildcards and quotes.
                for (const char *name : {"\xC3\x89" "COLE.jpg", "\xC3\xA9" "cole 50% off", "a \"quoted\" title",
                                         "f2.8_00 Title 12"}) {
                    const QString text = QString::fromUtf8(name);
                    // toUpper() also changes letters outside ASCII, which the rules do not fold.
                    // The title "école 50% off" thus gets the caption "ÉCOLE 50% OFF": a caption
                    // rule for "École" finds it and one for "école" must not.
                    fill.photo(1, {{QStringLiteral("file_name"), text},
                                   {QStringLiteral("title"), text},
                                   {QStringLiteral("caption"), text.toUpper()}});
                }
                QVERIFY2(fill.ok(), qPrintable(fill.error()));
            }
            const QString plainPath = dir.filePath(QStringLiteral("Plain.pkcat"));
            // Copying the finished file gives both catalogs the same rows under the same ids, so
            // their results can be compared directly.
            QVERIFY(QFile::copy(path, plainPath));
            {
                RawDb raw(plainPath);
                // Only the index tables are dropped; the photos and keywords stay as they were.
                for (const char *statement : {"DROP TABLE photos_text", "DROP TABLE keywords_text"})
                    QVERIFY2(raw.exec(QString::fromLatin1(statement)), qPrintable(raw.error()));
            }
            indexedCatalog = Catalog::open(path);
            plainCatalog = Catalog::openReadOnly(plainPath);
            QVERIFY(indexedCatalog && plainCatalog);
            RawDb raw(path);
            // Rows still listed as stale would be read from the table, and the comparison would
            // then say less about the index.
            QCOMPARE(staleRows(raw, QStringLiteral("photos_text")), 0);
        }
        Query query;
        query.sort = SortKey::AddedOrder;
        query.filter.addRule(FilterField(field), FilterOp(op), text);
        const PhotoIds expected = plainCatalog->query(query);
        // Both queries are checked for errors, because two failed ones could otherwise agree with
        // each other.
        QVERIFY2(plainCatalog->lastError().isEmpty(), qPrintable(plainCatalog->lastError()));
        const PhotoIds found = indexedCatalog->query(query);
        QVERIFY2(indexedCatalog->lastError().isEmpty(), qPrintable(indexedCatalog->lastError()));
        QCOMPARE(found, expected);
        // Counting is a call of its own and has to agree with the list, also for the rules that
        // the index can only narrow down.
        QCOMPARE(indexedCatalog->count(query), int(expected.size()));
    }

    // Qt Test calls this once after the last test. It closes both catalogs while the directory
    // with their files still exists.
    void cleanupTestCase()
    {
        m_indexed.reset();
        m_plain.reset();
    }

private:
    // The generated catalog with its indexes and a read-only copy without.
    QTemporaryDir m_dir;
    // Declared after the directory, so that even without the cleanup the catalogs are destroyed
    // before it.
    std::unique_ptr<Catalog> m_indexed;
    std::unique_ptr<Catalog> m_plain;
};

PK_TEST_CLASS(TextIndexTest)
#include "tst_textindex.moc"
