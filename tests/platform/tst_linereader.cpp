// Line reads from a pipe: line ends, a last line without a line feed, NUL
// bytes and lines longer than the reader's buffer.
#include "platform/linereader.h"
#include "testmain.h"

#include <QTest>

#include <thread>

#include <unistd.h>

using pk::platform::LineReader;

namespace {

// Every line the reader gives for `input` written to a pipe and closed.
QList<QByteArray> readAllLines(const QByteArray &input)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {QByteArray("pipe failed")};
    QList<QByteArray> lines;
    // A writer thread: the pipe holds less than the longest input.
    std::thread writer([&] {
        qsizetype done = 0;
        while (done < input.size()) {
            const ssize_t wrote = ::write(ends[1], input.constData() + done, size_t(input.size() - done));
            if (wrote <= 0)
                break;
            done += wrote;
        }
        ::close(ends[1]);
    });
    LineReader reader(ends[0]);
    QByteArray line;
    while (reader.readLine(line))
        lines.append(line);
    writer.join();
    ::close(ends[0]);
    return lines;
}

} // namespace

class LineReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("lines");

        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>();
        QTest::newRow("one line") << QByteArray("a\n") << QList<QByteArray>{"a"};
        QTest::newRow("last line without a line feed")
            << QByteArray("a\nb") << QList<QByteArray>{"a", "b"};
        QTest::newRow("carriage returns stay") << QByteArray("a\r\n\r\n") << QList<QByteArray>{"a\r", "\r"};
        QTest::newRow("empty lines count") << QByteArray("\n\nx\n") << QList<QByteArray>{"", "", "x"};
        QTest::newRow("NUL bytes stay") << QByteArray("a\0b\n", 4) << QList<QByteArray>{QByteArray("a\0b", 3)};
        const QByteArray big(300000, 'x');
        QTest::newRow("lines longer than the buffer")
            << (big + "\n" + big + "y") << QList<QByteArray>{big, big + "y"};
    }

    void lines()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(readAllLines(input), lines);
    }
};

PK_TEST_CLASS(LineReaderTest)

#include "tst_linereader.moc"
