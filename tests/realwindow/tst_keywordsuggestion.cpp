// A keyword suggestion clicked with the real mouse while a word is half
// typed in the Keywording panel's field: the suggestion, from the
// "Keyword Suggestions" buttons or from the completion popup, completes
// what is typed. The photo gets the suggested keyword alone and the catalog
// file holds no keyword made of the half-typed word.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "services/workspace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// A photo's keywords as the catalog file holds them, in name order, read
// over a connection of the test's own.
QString keywordNamesInFile(CatalogWindow &w, int row)
{
    const QString fileName = w->workspace()->catalog()->photo(w.ids().at(row)).fileName;
    return pk::test::photoColumn(w.catalogPath(), fileName,
                                 QStringLiteral("(SELECT group_concat(name, ',') FROM (SELECT k.name AS name "
                                                "FROM photo_keywords p JOIN keywords k ON k.id = p.keyword_id "
                                                "WHERE p.photo_id = photos.id ORDER BY k.name))"))
        .toString();
}

// How many keywords of that name the catalog file holds.
int keywordsNamed(CatalogWindow &w, const QString &name)
{
    const QString fileName = w->workspace()->catalog()->photo(w.ids().at(0)).fileName;
    return pk::test::photoColumn(w.catalogPath(), fileName,
                                 QStringLiteral("(SELECT count(*) FROM keywords WHERE name = '%1')").arg(name))
        .toInt();
}

QPushButton *suggestionButton(CatalogWindow &w, const QString &keyword)
{
    for (int i = 0; i < 9; ++i) {
        auto *button = w.real().find<QPushButton>(QStringLiteral("keywordSuggestion%1").arg(i));
        if (button && button->isVisible() && button->property("keyword").toString() == keyword)
            return button;
    }
    return nullptr;
}

} // namespace

class TestKeywordSuggestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aClickedSuggestionCompletesTheTypedWord_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::newRow("a suggestion button, the popup closed by a click on it")
            << QStringLiteral("button, the popup closed by a click");
        QTest::newRow("a suggestion button, the popup closed with Escape")
            << QStringLiteral("button, the popup closed with Escape");
        QTest::newRow("the completion popup") << QStringLiteral("popup");
    }
    void aClickedSuggestionCompletesTheTypedWord()
    {
        QFETCH(QString, surface);
        CatalogWindow w(3, 0);
        QVERIFY(w.isValid());
        // The first photo carries "sea"; the second carries "sea" and
        // "pendb", which is suggested for the first.
        pk::catalog::Catalog *catalog = w->workspace()->catalog();
        const qint64 sea = catalog->createKeyword(QStringLiteral("sea"), 0);
        const qint64 pendb = catalog->createKeyword(QStringLiteral("pendb"), 0);
        QVERIFY(sea != 0 && pendb != 0);
        QVERIFY(catalog->assignKeyword({w.ids().at(0), w.ids().at(1)}, sea));
        QVERIFY(catalog->assignKeyword({w.ids().at(1)}, pendb));
        QVERIFY(w.selectRow(1));
        QVERIFY(w.selectRow(0));
        QCOMPARE(keywordNamesInFile(w, 0), QStringLiteral("sea"));

        auto *tags = w.real().find<QWidget>(QStringLiteral("keywordTags"));
        QVERIFY(tags);
        pk::test::scrollTo(tags);
        QTRY_VERIFY(tags->isVisible());
        QTRY_VERIFY(suggestionButton(w, QStringLiteral("pendb")));
        QVERIFY(xinput::click(tags));
        QTRY_VERIFY(tags->isAncestorOf(QApplication::focusWidget()));
        auto *input = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(input);
        QVERIFY(xinput::type(QStringLiteral("pe")));
        QTRY_COMPARE(input->text(), QStringLiteral("pe"));
        QAbstractItemView *popup = input->completer()->popup();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(pk::test::settle(w.real().window()));
        pk::test::keepScreen(QStringLiteral("keyword-suggestion-typed"));

        if (surface == QLatin1String("popup")) {
            const QModelIndex candidate = input->completer()->completionModel()->index(0, 0);
            QCOMPARE(candidate.data().toString(), QStringLiteral("pendb"));
            QVERIFY(xinput::click(popup->viewport(), popup->visualRect(candidate).center()));
        } else {
            QPushButton *button = suggestionButton(w, QStringLiteral("pendb"));
            QVERIFY(button);
            // The popup goes first: with Escape, or with a click outside it,
            // which only closes it.
            if (surface == QLatin1String("button, the popup closed with Escape"))
                QVERIFY(xinput::key(QStringLiteral("Escape")));
            else
                QVERIFY(xinput::click(button));
            QTRY_VERIFY(!popup->isVisible());
            QVERIFY(pk::test::settle(w.real().window()));
            QCOMPARE(input->text(), QStringLiteral("pe"));
            QVERIFY(xinput::click(button));
            QVERIFY(pk::test::settle(w.real().window()));
        }
        // The typed word leaves the field as the suggestion is taken.
        QTRY_VERIFY(input->text().isEmpty());
        QVERIFY(pk::test::settle(w.real().window()));
        QTRY_COMPARE(keywordNamesInFile(w, 0), QStringLiteral("pendb,sea"));
        QCOMPARE(keywordsNamed(w, QStringLiteral("pe")), 0);
        QCOMPARE(keywordNamesInFile(w, 1), QStringLiteral("pendb,sea"));
        QCOMPARE(keywordNamesInFile(w, 2), QString());
        QVERIFY(!popup->isVisible());
        // The typing goes on in the field.
        QVERIFY(input->hasFocus());
    }
};

PK_TEST_CLASS(TestKeywordSuggestion)
#include "tst_keywordsuggestion.moc"
