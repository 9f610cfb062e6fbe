// Caps Lock read from a keyboard-LED tree laid out as the kernel's.
#include "platform/capslock.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes "<root>/<led>/brightness" with content.
void writeLed(const QString &root, const QString &led, const QByteArray &content)
{
    // A failing QVERIFY returns from this helper only, so the calling test still runs its next
    // line. mkpath also creates missing parents and accepts a folder that is already there.
    QVERIFY(QDir(root).mkpath(led));
    QFile file(root + QLatin1Char('/') + led + QStringLiteral("/brightness"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when it leaves scope, so the content has reached the file system before
    // the caller reads the tree.
    file.write(content);
}

} // namespace

class TestCapsLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheLeds_data()
    {
        // leds and values run in parallel: values[i] is written into leds[i]. Both lists of a row
        // need the same length, because the loop is bounded by leds alone.
        QTest::addColumn<QStringList>("leds");
        QTest::addColumn<QList<QByteArray>>("values");
        QTest::addColumn<bool>("on");

        QTest::newRow("one keyboard, lock on") << QStringList{QStringLiteral("input3::capslock")}
                                               << QList<QByteArray>{"1\n"} << true;
        QTest::newRow("one keyboard, lock off") << QStringList{QStringLiteral("input3::capslock")}
                                                << QList<QByteArray>{"0\n"} << false;
        // One lit lock among several is enough, and 255 shows that "on" is not tied to the value
        // 1.
        QTest::newRow("second keyboard on")
            << QStringList{QStringLiteral("input3::capslock"), QStringLiteral("input9::capslock")}
            << QList<QByteArray>{"0\n", "255\n"} << true;
        // The value is the same "1" as in the first row, so only the LED's name can turn the
        // result to off.
        QTest::newRow("num lock does not count") << QStringList{QStringLiteral("input3::numlock")}
                                                 << QList<QByteArray>{"1\n"} << false;
        QTest::newRow("no number") << QStringList{QStringLiteral("input3::capslock")}
                                   << QList<QByteArray>{"bright"} << false;
        QTest::newRow("empty file") << QStringList{QStringLiteral("input3::capslock")} << QList<QByteArray>{""}
                                    << false;
        // Here the root folder exists but is empty, unlike the absent root in
        // aMissingTreeReadsOff.
        QTest::newRow("no leds") << QStringList{} << QList<QByteArray>{} << false;
    }

    void readsTheLeds()
    {
        QFETCH(QStringList, leds);
        QFETCH(QList<QByteArray>, values);
        QFETCH(bool, on);
        QTemporaryDir dir;
        for (qsizetype i = 0; i < leds.size(); ++i)
            writeLed(dir.path(), leds[i], values[i]);
        QCOMPARE(pk::platform::capsLockOn(dir.path()), on);
    }

    void aMissingTreeReadsOff()
    {
        QTemporaryDir dir;
        // filePath only builds the name and creates nothing.
        QCOMPARE(pk::platform::capsLockOn(dir.filePath(QStringLiteral("absent"))), false);
    }

    void anUnreadableLedIsSkipped()
    {
        QTemporaryDir dir;
        writeLed(dir.path(), QStringLiteral("input1::capslock"), "1\n");
        QFile brightness(dir.filePath(QStringLiteral("input1::capslock/brightness")));
        // Only the write permission is left, so opening the file for reading fails for an ordinary
        // user.
        QVERIFY(brightness.setPermissions(QFileDevice::WriteOwner));
        // A user such as root can read it regardless, and the expectation below would then not
        // hold.
        if (brightness.open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
        QCOMPARE(pk::platform::capsLockOn(dir.path()), false);
        // The unreadable LED stays in place while a readable one joins it, so a result of true
        // shows that the search went on past the first.
        writeLed(dir.path(), QStringLiteral("input2::capslock"), "1\n");
        QCOMPARE(pk::platform::capsLockOn(dir.path()), true);
    }
};

PK_TEST_CLASS(TestCapsLock)

#include "tst_capslock.moc"
