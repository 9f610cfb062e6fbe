// Line reads from a pipe: line ends, a last line without a line feed, NUL
// bytes, lines longer than the reader's buffer, and lines over a limit,
// which are skipped whole.
#include "platform/linereader.h"
#include "testmain.h"

#include <QTest>

#include <thread>

#include <unistd.h>

using pk::platform::LineReader;

namespace {

// Every line the reader gives for `input` written to a pipe and closed;
// with a limit, "<too long>" stands for each line the reader skipped.
QList<QByteArray> readAllLines(const QByteArray &input, qsizetype maxLength = -2)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {QByteArray("pipe failed")};
    QList<QByteArray> lines;
    // A writer thread: the pipe holds less than the longest input.
    std::thread writer([&] {
        qsizetype done = 0;
        while (done < input.size()) {
            // A write may take only part of what is left, so done advances by the count taken and
            // the next round starts there.
            const ssize_t wrote = ::write(ends[1], input.constData() + done, size_t(input.size() - done));
            if (wrote <= 0)
                break;
            done += wrote;
        }
        ::close(ends[1]);
    });
    // The reader meets the end of input only because the writer closes ends[1] when it is through;
    // with that end still open, the last read would wait forever.
    LineReader reader(ends[0]);
    QByteArray line;
    // -2 selects the overload without a limit. -1 goes to the limited overload instead, where the
    // "no limit" row expects the whole line back.
    if (maxLength == -2) {
        while (reader.readLine(line))
            lines.append(line);
    } else {
        for (;;) {
            const LineReader::Status status = reader.readLine(line, maxLength);
            if (status == LineReader::Status::End)
                break;
            lines.append(status == LineReader::Status::TooLong ? QByteArray("<too long>") : line);
            // A skipped line must leave the caller's buffer empty. If it does not, this extra
            // entry makes the list differ from the expected one.
            if (status == LineReader::Status::TooLong && !line.isEmpty())
                lines.append("<line not emptied>");
        }
    }
    // The read end stays open until the writer has finished, since writing to a pipe without a
    // reader raises SIGPIPE.
    writer.join();
    ::close(ends[0]);
    return lines;
}

} // namespace

// Each table row goes through readAllLines, the rows of lines() without a limit and those of
// limitedLines() with one.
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
        // Only the line feed is taken off, so the second line is a lone carriage return and not an
        // empty line.
        QTest::newRow("carriage returns stay") << QByteArray("a\r\n\r\n") << QList<QByteArray>{"a\r", "\r"};
        QTest::newRow("empty lines count") << QByteArray("\n\nx\n") << QList<QByteArray>{"", "", "x"};
        // The lengths 4 and 3 are given because a QByteArray built from a plain literal would stop
        // at the NUL.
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

    void limitedLines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<QList<QByteArray>>("lines");

        QTest::newRow("a line at the limit") << QByteArray("abcd\nx\n") << qsizetype(4)
                                             << QList<QByteArray>{"abcd", "x"};
        QTest::newRow("one byte over, then the next line")
            << QByteArray("abcde\nx\n") << qsizetype(4) << QList<QByteArray>{"<too long>", "x"};
        QTest::newRow("the line feed does not count") << QByteArray("abcd\n") << qsizetype(4)
                                                      << QList<QByteArray>{"abcd"};
        // With the carriage return the line has 5 bytes, one over the limit of 4.
        QTest::newRow("a carriage return counts") << QByteArray("abcd\r\n") << qsizetype(4)
                                                  << QList<QByteArray>{"<too long>"};
        // The end of input closes an overlong line just as a line feed does: it is reported once
        // as too long, and the next call reports the end.
        QTest::newRow("a last line over the limit without a line feed")
            << QByteArray("ok\nabcdefgh") << qsizetype(4) << QList<QByteArray>{"ok", "<too long>"};
        // The lines are "", "a" and "". One byte is already over a limit of 0, while an empty line
        // still fits.
        QTest::newRow("limit 0 keeps empty lines") << QByteArray("\na\n\n") << qsizetype(0)
                                                   << QList<QByteArray>{"", "<too long>", ""};
        const QByteArray big(300000, 'x');
        QTest::newRow("a line over the limit across many buffers, then more lines")
            << (big + "\n" + "next\n" + big + "\nlast") << qsizetype(1000)
            << QList<QByteArray>{"<too long>", "next", "<too long>", "last"};
        // The second line has 300000 + 1 bytes, which is exactly the limit.
        QTest::newRow("lines longer than the buffer within the limit")
            << (big + "\n" + big + "y") << qsizetype(300001) << QList<QByteArray>{big, big + "y"};
        QTest::newRow("no limit") << (big + "\n") << qsizetype(-1) << QList<QByteArray>{big};
    }

    void limitedLines()
    {
        QFETCH(QByteArray, input);
        QFETCH(qsizetype, maxLength);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(readAllLines(input, maxLength), lines);
    }
};

PK_TEST_CLASS(LineReaderTest)

#include "tst_linereader.moc"
