// A damaged catalog whose parent links form a loop (folders, keywords,
// collections) must not hang the subtree walks: each finishes with every
// member of the loop counted once.
#include "catalog/catalog.h"
#include "catalog/query.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;

namespace {

// The counter runs on across calls, so photos added to different folders of one fixture never
// share a file name: two added first are p0.jpg and p1.jpg, the next three p2.jpg to p4.jpg.
struct LoopFixture : CatalogFixture
{
    PhotoIds add(qint64 folder, int n)
    {
        QList<PhotoRecord> records;
        for (int i = 0; i < n; ++i) {
            PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("p%1.jpg").arg(counter++);
            records << r;
        }
        return catalog->addPhotos(records);
    }
    int counter = 0;
};

} // namespace

class DamagedTreesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderLoop()
    {
        LoopFixture f;
        QVERIFY(f.catalog);
        const qint64 top = f.catalog->ensureFolder(QStringLiteral("/photos"));
        const qint64 sub = f.catalog->ensureFolder(QStringLiteral("/photos/day"));
        QVERIFY(top > 0 && sub > 0);
        QCOMPARE(f.add(top, 2).size(), 2);
        QCOMPARE(f.add(sub, 3).size(), 3);
        // Bound in order, this writes sub as the parent of top. As top is already the parent of
        // sub, the chain closes into a loop, written straight into the file past the catalog's own
        // calls.
        QVERIFY(RawDb(f.path).exec(QStringLiteral("UPDATE folders SET parent_id = ? WHERE id = ?"), {sub, top}));

        Query query;
        query.kind = SourceKind::Folder;
        query.id = top;
        query.recursive = true;
        // Two photos lie in top and three in sub; a walk that counted top's photos again on coming
        // round would go past 5.
        QCOMPARE(f.catalog->count(query), 5);
        QCOMPARE(f.catalog->query(query).size(), 5);
    }

    void keywordLoop()
    {
        LoopFixture f;
        QVERIFY(f.catalog);
        const qint64 folder = f.addFolder(QStringLiteral("/photos"));
        const PhotoIds photos = f.add(folder, 3);
        const qint64 europe = f.catalog->createKeyword(QStringLiteral("Europe"), 0);
        const qint64 france = f.catalog->createKeyword(QStringLiteral("France"), europe);
        QVERIFY(europe > 0 && france > 0);
        QVERIFY(f.catalog->assignKeyword({photos[0]}, europe));
        QVERIFY(f.catalog->assignKeyword({photos[1], photos[2]}, france));
        // Europe is already the parent of France, so each is now the other's parent.
        QVERIFY(RawDb(f.path).exec(QStringLiteral("UPDATE keywords SET parent_id = ? WHERE id = ?"), {france, europe}));

        // One photo carries Europe and two carry France, so the subtree total is 1 + 2 = 3.
        QCOMPARE(f.catalog->keywordPhotoCount(europe, true), 3);
        Query query;
        query.kind = SourceKind::Keyword;
        query.id = europe;
        query.recursive = true;
        QCOMPARE(f.catalog->count(query), 3);
    }
};

PK_TEST_CLASS(DamagedTreesTest)
#include "tst_damagedtrees.moc"
