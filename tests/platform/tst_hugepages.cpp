// The huge-page advice reaches the kernel for blocks that start on a page and
// for blocks that start inside one, as blocks from malloc do.
#include "mappingflags.h"
#include "platform/hugepages.h"
#include "testmain.h"

#include <QFile>
#include <QTest>

#include <sys/mman.h>

using pk::test::mappingFlags;

// Maps fresh memory, advises a block inside it and compares the kernel's flags for the block's
// middle before and after the call.
class HugePagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholePagesInsideTheBlockAreAdvised_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("block on a page") << 0;
        QTest::newRow("block 16 bytes into a page, as malloc gives") << 16;
        QTest::newRow("block one byte before a page") << 4095;
    }
    void wholePagesInsideTheBlockAreAdvised()
    {
        QFETCH(int, offset);
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no transparent huge pages");
        const std::size_t bytes = 4 * pk::platform::kHugePageSize;
        void *mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(mapping != MAP_FAILED);
        char *block = static_cast<char *>(mapping) + offset;
        const QByteArray before = mappingFlags(block + bytes / 2);
        // The block also stops 16 bytes short of the mapping's end, so its last page is only
        // partly covered. With offset 16 it runs from mapping + 16 to mapping + bytes - 16, while
        // madvise accepts only a start on a page.
        pk::platform::adviseHugePages(block, bytes - std::size_t(offset) - 16);
        const QByteArray after = mappingFlags(block + bytes / 2);
        ::munmap(mapping, bytes);
        // The checks wait until after the unmap, because a failing QVERIFY2 returns at once and
        // would leave the mapping behind.
        QVERIFY2(!before.isEmpty(), "the mapping's flags cannot be read");
        QVERIFY2(!before.contains(" hg"), before.constData());
        QVERIFY2(after.contains(" hg"), after.constData());
    }
};

PK_TEST_CLASS(HugePagesTest)
#include "tst_hugepages.moc"
