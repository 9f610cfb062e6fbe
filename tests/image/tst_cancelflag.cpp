// The cancel flag: null never cancels, a set flag is seen at once, also from
// another thread while the work runs.
#include "image/cancelflag.h"
#include "image/parallelrows.h"
#include "testmain.h"

#include <QTest>

#include <atomic>

using pk::image::CancelFlag;
using pk::image::isCancelled;

class CancelFlagTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void states_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("set");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("no flag is never cancelled") << false << false << false;
        QTest::newRow("a clear flag is not cancelled") << true << false << false;
        QTest::newRow("a set flag is cancelled") << true << true << true;
    }

    void states()
    {
        QFETCH(bool, given);
        QFETCH(bool, set);
        QFETCH(bool, cancelled);
        std::atomic_bool flag{set};
        const CancelFlag cancel = given ? &flag : nullptr;
        QCOMPARE(isCancelled(cancel), cancelled);
    }

    // Rows that check the flag stop once one of them sets it: the rows of a
    // chunk after the setting row never run.
    void setWhileRowsRun()
    {
        std::atomic_bool flag{false};
        const CancelFlag cancel = &flag;
        std::atomic<int> ran{0};
        pk::image::parallelForRows(1, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                (void)y;
                for (int row = 0; row < 100; ++row) {
                    if (isCancelled(cancel))
                        return;
                    ran.fetch_add(1);
                    if (row == 9)
                        flag.store(true);
                }
            }
        });
        QCOMPARE(ran.load(), 10);
    }
};

PK_TEST_CLASS(CancelFlagTest)
#include "tst_cancelflag.moc"
