// Faulting in a fresh block together: every 4 KiB page is touched with a zero
// at its start and nothing else is written, whatever the block's length; and
// the call returns while every pool thread is busy, leaving no helper queued.
#include "image/faultin.h"
#include "testmain.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <cstddef>
#include <vector>

class TestFaultIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void touchesEachPageStartOnly_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::newRow("one page") << qsizetype(4096);
        QTest::newRow("part of a page") << qsizetype(100);
        QTest::newRow("whole huge pages") << qsizetype(6) * 2 * 1024 * 1024;
        QTest::newRow("ragged end") << qsizetype(5) * 2 * 1024 * 1024 + 3 * 4096 + 17;
    }
    void touchesEachPageStartOnly()
    {
        QFETCH(qsizetype, bytes);
        std::vector<unsigned char> block(std::size_t(bytes), 0xa5);
        pk::image::faultInTogether(block.data(), block.size());
        for (std::size_t at = 0; at < block.size(); ++at) {
            const unsigned char expected = at % 4096 == 0 ? 0 : 0xa5;
            if (block[at] != expected)
                QFAIL(qPrintable(QStringLiteral("byte %1 is %2").arg(at).arg(block[at])));
        }
    }

    // With every pool thread held, no helper can start: the caller touches
    // the whole block itself and takes its helpers back off the queue, so
    // none runs later against the caller's finished frame.
    void returnsWhileThePoolIsBusy()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore holding(0);
        QSemaphore release(0);
        for (int i = 0; i < threads; ++i) {
            pool->start([&] {
                holding.release(1);
                release.acquire(1);
            });
        }
        QVERIFY(holding.tryAcquire(threads, 10000));
        std::vector<unsigned char> block(std::size_t(8) * 2 * 1024 * 1024, 0xa5);
        pk::image::faultInTogether(block.data(), block.size());
        release.release(threads);
        QVERIFY(pool->waitForDone(10000));
        for (std::size_t at = 0; at < block.size(); at += 4096)
            QCOMPARE(block[at], static_cast<unsigned char>(0));
        QCOMPARE(block[1], static_cast<unsigned char>(0xa5));
    }
};

PK_TEST_CLASS(TestFaultIn)
#include "tst_faultin.moc"
