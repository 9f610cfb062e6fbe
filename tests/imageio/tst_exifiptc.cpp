// IPTC-IIM records: the fields of record 2, keyword de-duplication, creators,
// junk before datasets, extended lengths and truncation.
#include "imageio/formats/iptc.h"
#include "imageio/imagemetadata.h"

#include "testmain.h"

#include <QTest>

using namespace pk::imageio;
using namespace pk::imageio::detail;

namespace {

// Builds one dataset: the marker 0x1C, record, number, a 2-byte length with the high byte first,
// then the data. The data must stay below 32768 bytes, as the top bit of the length marks the
// extended form.
QByteArray dataset(int record, int number, const QByteArray &data)
{
    QByteArray out;
    out += char(0x1C);
    out += char(record);
    out += char(number);
    out += char((data.size() >> 8) & 0xFF);
    out += char(data.size() & 0xFF);
    return out + data;
}

} // namespace

// The tests hand byte strings built here to readIptc() and compare the fields of the record it
// fills.
class IptcReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void records_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QStringList>("keywords");

        QTest::newRow("all five fields")
            << dataset(2, 5, "Title") + dataset(2, 120, "Caption") + dataset(2, 116, "(c) Me")
                   + dataset(2, 80, "Me") + dataset(2, 25, "sea")
            << "Title" << "Caption" << "(c) Me" << "Me" << QStringList{"sea"};
        // A repeated keyword is dropped and the first occurrence keeps its place.
        QTest::newRow("duplicate keywords sea, sun, sea give sea, sun")
            << dataset(2, 25, "sea") + dataset(2, 25, "sun") + dataset(2, 25, "sea") << "" << ""
            << "" << "" << QStringList{"sea", "sun"};
        QTest::newRow("two By-line datasets are joined")
            << dataset(2, 80, "A") + dataset(2, 80, "B") << "" << "" << "" << "A, B" << QStringList();
        // Unlike creators, which are joined, a later title replaces the earlier one.
        QTest::newRow("last single value wins")
            << dataset(2, 5, "First") + dataset(2, 5, "Second") << "Second" << "" << "" << ""
            << QStringList();
        // The explicit length is needed because the junk starts with a zero byte, which would
        // otherwise end the string at once.
        QTest::newRow("junk before the first marker is skipped")
            << QByteArray("\x00\x01junk", 6) + dataset(2, 5, "Found") << "Found" << "" << "" << ""
            << QStringList();
        QTest::newRow("record 1 and other datasets are passed over")
            << dataset(1, 90, "\x1b%G") + dataset(2, 0, "\x00\x04") + dataset(2, 101, "Country")
                   + dataset(2, 5, "T")
            << "T" << "" << "" << "" << QStringList();
        // A value of spaces counts as empty, for keywords too, so the list gets no blank entry.
        QTest::newRow("empty and blank values are not used")
            << dataset(2, 5, "") + dataset(2, 120, "   ") + dataset(2, 25, " ") << "" << "" << ""
            << "" << QStringList();
        // The byte 0xE9 at the end of the text is not valid UTF-8, so the expected letter can only
        // come from reading it as Latin-1.
        QTest::newRow("Latin-1 text") << dataset(2, 5, "Caf\xe9") << QStringLiteral("Caf\u00e9")
                                      << "" << "" << "" << QStringList();
        // In 0x80 0x04 the top bit marks an extended length and the rest says that 4 length bytes
        // follow. These hold 3, the size of "Ext", so the total is 5 + 4 + 3 = 12 bytes.
        QTest::newRow("extended length of 4 bytes")
            << QByteArray("\x1c\x02\x05\x80\x04\x00\x00\x00\x03" "Ext", 12) << "Ext" << "" << ""
            << "" << QStringList();
        // A length field of 5 bytes is not accepted even though its value is just 3. The caption
        // after it must stay empty, which shows that the walk ends instead of searching for the
        // next marker.
        QTest::newRow("extended length of 5 bytes stops the walk")
            << QByteArray("\x1c\x02\x05\x80\x05\x00\x00\x00\x00\x03" "Ext", 13)
                   + dataset(2, 120, "After")
            << "" << "" << "" << "" << QStringList();
        // The header announces 0x50 = 80 bytes but only 5 follow. The partial caption is not used,
        // while the title read before it is kept.
        QTest::newRow("dataset running past the end stops the walk")
            << dataset(2, 5, "Kept") + QByteArray("\x1c\x02\x78\x00\x50short", 10) << "Kept" << ""
            << "" << "" << QStringList();
        // A dataset header alone takes five bytes.
        QTest::newRow("fewer than five bytes read nothing") << QByteArray("\x1c\x02\x05\x00", 4)
                                                            << "" << "" << "" << ""
                                                            << QStringList();
    }

    void records()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QFETCH(QString, rights);
        QFETCH(QString, creator);
        QFETCH(QStringList, keywords);
        // The record starts empty, so an empty expected value means that the reader set nothing.
        ImageMetadata md;
        readIptc(bytes, md);
        QCOMPARE(md.title, title);
        QCOMPARE(md.description, caption);
        QCOMPARE(md.rights, rights);
        QCOMPARE(md.creator, creator);
        QCOMPARE(md.keywords, keywords);
    }

    // The reader works on a record that may already hold values from elsewhere. A field without a
    // dataset must keep its value, and an absent keyword dataset must not clear the list.
    void foundValuesReplaceOnlyTheirFields()
    {
        ImageMetadata md;
        md.title = QStringLiteral("Old title");
        md.description = QStringLiteral("Old caption");
        md.keywords = {QStringLiteral("old")};
        readIptc(dataset(2, 120, "New caption"), md);
        QCOMPARE(md.title, QStringLiteral("Old title"));
        QCOMPARE(md.description, QStringLiteral("New caption"));
        QCOMPARE(md.keywords, QStringList{QStringLiteral("old")});
    }

    void walkIsBoundedOnLongJunk()
    {
        // 300,000 bytes without a marker, then a dataset: the step limit ends
        // the walk before the dataset is reached.
        QByteArray bytes(300000, 'x');
        // The dataset itself is well formed, so the title can stay empty only because the walk
        // ended early. A few junk bytes, as in the row above, are still skipped.
        bytes += dataset(2, 5, "Late");
        ImageMetadata md;
        readIptc(bytes, md);
        QVERIFY(md.title.isEmpty());
    }
};

PK_TEST_CLASS(IptcReaderTest)
#include "tst_exifiptc.moc"
