// The memory budget that bounds the photos an export holds at once: what
// fits goes ahead, the rest waits for releases in the order it asked, a
// reservation larger than the budget runs alone, and a stopped wait gives up
// its place.
#include "services/memorybudget.h"
#include "testmain.h"

#include <QTest>

#include <atomic>
#include <thread>

using pk::services::MemoryBudget;

namespace {

// One reservation asked for on its own thread; done and granted say how it
// ended, order the place in which it was granted among others.
class Reservation
{
public:
    Reservation(MemoryBudget &budget, quint64 bytes, std::atomic_int *grants = nullptr,
                std::atomic_bool *stop = nullptr)
        : m_thread([this, &budget, bytes, grants, stop] {
              const bool ok = budget.acquire(bytes, [stop] { return stop && stop->load(); });
              if (ok && grants)
                  order = grants->fetch_add(1);
              granted = ok;
              done = true;
          })
    {
    }
    ~Reservation() { m_thread.join(); }

    std::atomic_bool done{false};
    std::atomic_bool granted{false};
    std::atomic_int order{-1};

private:
    std::thread m_thread;
};

} // namespace

class MemoryBudgetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grantsWhatFits_data()
    {
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<quint64>("held");
        QTest::addColumn<quint64>("asked");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("fits exactly") << quint64(100) << quint64(60) << quint64(40) << true;
        QTest::newRow("one byte over waits") << quint64(100) << quint64(60) << quint64(41) << false;
        QTest::newRow("larger than the budget runs alone") << quint64(100) << quint64(0) << quint64(250) << true;
        QTest::newRow("larger than the budget waits for the rest") << quint64(100) << quint64(10) << quint64(250)
                                                                    << false;
        QTest::newRow("nothing asked always fits") << quint64(100) << quint64(100) << quint64(0) << true;
    }
    // A reservation that does not fit waits until the held bytes are given
    // back, and then holds its own.
    void grantsWhatFits()
    {
        QFETCH(quint64, limit);
        QFETCH(quint64, held);
        QFETCH(quint64, asked);
        QFETCH(bool, atOnce);
        MemoryBudget budget(limit);
        if (held > 0)
            QVERIFY(budget.acquire(held));
        {
            Reservation r(budget, asked);
            if (atOnce) {
                QTRY_VERIFY(r.done.load());
                QCOMPARE(budget.held(), held + asked);
            } else {
                QTRY_COMPARE(budget.waiting(), 1);
                QVERIFY(!r.done.load());
                QCOMPARE(budget.held(), held);
                budget.release(held);
                QTRY_VERIFY(r.done.load());
                QVERIFY(r.granted.load());
                QCOMPARE(budget.held(), asked);
            }
        }
        QCOMPARE(budget.waiting(), 0);
    }

    // A small reservation that would fit waits behind an earlier large one,
    // so the large one is never passed over; both are granted in the order
    // they asked once the bytes come back. Given back so that the large one
    // then fits only if it goes first: had the small one gone ahead, the
    // large one would still wait.
    void grantsInOrder()
    {
        MemoryBudget budget(100);
        QVERIFY(budget.acquire(90));
        Reservation large(budget, 50);
        QTRY_COMPARE(budget.waiting(), 1);
        Reservation small(budget, 5);
        QTRY_COMPARE(budget.waiting(), 2);
        QVERIFY(!small.done.load());
        QCOMPARE(budget.held(), quint64(90));

        budget.release(40);
        QTRY_VERIFY(large.done.load());
        QTRY_COMPARE(budget.waiting(), 1);
        QVERIFY(!small.done.load());
        QCOMPARE(budget.held(), quint64(100));

        budget.release(50);
        QTRY_VERIFY(small.done.load());
        QCOMPARE(budget.held(), quint64(55));
    }

    // A wait that is stopped reserves nothing and gives up its place: the
    // one behind it goes ahead when it fits.
    void stoppedWaitGivesUp()
    {
        MemoryBudget budget(100);
        QVERIFY(budget.acquire(95));
        std::atomic_bool stop{false};
        std::atomic_int grants{0};
        Reservation stopped(budget, 50, &grants, &stop);
        QTRY_COMPARE(budget.waiting(), 1);
        Reservation behind(budget, 5, &grants);
        QTRY_COMPARE(budget.waiting(), 2);
        QVERIFY(!behind.done.load());

        stop = true;
        QTRY_VERIFY(stopped.done.load());
        QVERIFY(!stopped.granted.load());
        QTRY_VERIFY(behind.done.load());
        QVERIFY(behind.granted.load());
        QCOMPARE(budget.held(), quint64(100));
        QCOMPARE(budget.waiting(), 0);
    }
};

PK_TEST_CLASS(MemoryBudgetTest)
#include "tst_memorybudget.moc"
