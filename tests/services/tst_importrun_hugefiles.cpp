// An import of photos of gigabytes: three TIFFs made 2.5 GB long by a hole
// after their image (sparse files, which cost no disk) are scanned and
// imported together with the title and develop settings of their XMP, while
// the process's resident peak grows by far less than one file.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "imageio/imagemetadata.h"
#include "services/importservice.h"
#include "residentmemory.h"
#include "testmain.h"
#include "tst_importrun_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

using namespace pk::services;

// Named, not anonymous: the area's files share one unit in unity builds.
namespace importhuge {

constexpr qint64 kApparentSize = 2'500'000'000;

// A 64 x 48 TIFF titled `title` whose XMP carries an exposure of 0.5, made
// kApparentSize long by a hole after it.
bool writeHugeTiff(const QString &path, const QString &title)
{
    pk::image::ImageBuffer buffer(64, 48);
    for (int y = 0; y < 48; ++y) {
        float *row = buffer.row(y);
        for (int i = 0; i < 64 * 3; ++i)
            row[i] = float(i % 5) / 5.0f;
    }
    pk::imageio::EncodeOptions options;
    options.format = QStringLiteral("tiff");
    options.metadata.title = title;
    options.developSettings = QJsonObject{{QStringLiteral("exposure"), 0.5}};
    const QByteArray bytes = pk::imageio::encodeImage(buffer, options);
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.resize(kApparentSize);
}

} // namespace importhuge

class TestImportHugeFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeHugeTiffsTogether()
    {
        pk::test::ImportTree tree;
        QVERIFY(tree.dir.isValid());
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("in"))));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(importhuge::writeHugeTiff(tree.path(QStringLiteral("in/huge%1.tif").arg(i)), QStringLiteral("Huge %1").arg(i)));

        QVERIFY(pk::test::resetResidentPeak());
        const qint64 residentBefore = pk::test::statusBytes("VmRSS");
        QVERIFY(residentBefore > 0);
        const QList<ImportCandidate> candidates = tree.scan({QStringLiteral("in")});
        const ImportReport report = tree.run(candidates, ImportOptions{});
        const qint64 grown = pk::test::statusBytes("VmHWM") - residentBefore;

        QCOMPARE(candidates.size(), 3);
        QCOMPARE(pk::test::failureMessages(report), QStringList());
        QCOMPARE(report.photos.size(), 3);
        QStringList titles;
        for (const pk::catalog::PhotoId id : report.photos) {
            const pk::catalog::PhotoRecord record = tree.catalog->photo(id);
            titles.append(record.title);
            QCOMPARE(record.width, 64);
            QVERIFY(record.hasAdjustments);
            QCOMPARE(QJsonDocument::fromJson(record.developSettings).object().value(QStringLiteral("exposure")).toDouble(),
                     0.5);
        }
        titles.sort();
        QCOMPARE(titles, QStringList({QStringLiteral("Huge 1"), QStringLiteral("Huge 2"), QStringLiteral("Huge 3")}));
        // Each file read whole took its 2.5 GB; the import needs the few
        // blocks that hold each file's metadata.
        QVERIFY2(grown < (qint64(256) << 20),
                 qPrintable(QStringLiteral("resident peak grew by %1 MiB").arg(grown >> 20)));
    }
};

PK_TEST_CLASS(TestImportHugeFiles)
#include "tst_importrun_hugefiles.moc"
