// Text fields of the real window that edit or filter photos, driven by real
// keys and clicks: keyword text typed and left goes to the photo it was
// typed for, never to the next one; Tab and Shift+Tab from the Keywording
// field, the filter bar's search, the keyword filter, a Develop slider's
// value editor and a mask's value editor keep the keys in a text field, so
// digits and letters typed after them rate, flag and label nothing.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/photogridview.h"
#include "ui/widgets/typingkeyguard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// A photo's keywords as the catalog file holds them, read over a connection
// of the test's own.
QString keywordsInFile(CatalogWindow &w, int row)
{
    const QString fileName = w->workspace()->catalog()->photo(w.ids().at(row)).fileName;
    return pk::test::photoColumn(w.catalogPath(), fileName,
                                 QStringLiteral("(SELECT group_concat(k.name, ',') FROM photo_keywords p "
                                                "JOIN keywords k ON k.id = p.keyword_id "
                                                "WHERE p.photo_id = photos.id)"))
        .toString();
}

// Rating, flag and label of every photo, as the catalog file holds them.
QStringList marksInFile(CatalogWindow &w)
{
    QStringList marks;
    for (qint64 id : w.ids()) {
        const QString fileName = w->workspace()->catalog()->photo(id).fileName;
        marks << QStringLiteral("%1 %2 %3")
                     .arg(pk::test::photoColumn(w.catalogPath(), fileName, QStringLiteral("rating")).toInt())
                     .arg(pk::test::photoColumn(w.catalogPath(), fileName, QStringLiteral("flag")).toInt())
                     .arg(pk::test::photoColumn(w.catalogPath(), fileName, QStringLiteral("label")).toString());
    }
    return marks;
}

QString developInFile(CatalogWindow &w, int row)
{
    const QString fileName = w->workspace()->catalog()->photo(w.ids().at(row)).fileName;
    return pk::test::photoColumn(w.catalogPath(), fileName,
                                 QStringLiteral("(SELECT settings FROM photo_develop WHERE photo_id = photos.id)"))
        .toString();
}

bool focusIsATextField()
{
    return pk::ui::TypingKeyGuard::isTextInput(QApplication::focusWidget());
}

// Clicks the value of a slider row and waits for its editor to have the focus.
QLineEdit *openValueEditor(QWidget *row)
{
    if (!xinput::click(row, QPoint(row->width() - 12, row->height() / 2)))
        return nullptr;
    QLineEdit *editor = nullptr;
    if (!QTest::qWaitFor([&] { return (editor = row->findChild<QLineEdit *>()) != nullptr && editor->hasFocus(); },
                         pk::test::kWaitMs))
        return nullptr;
    return editor;
}

} // namespace

class TestFieldFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedKeywordStaysWithItsPhoto_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("another photo clicked in the grid") << "libraryGrid";
        QTest::newRow("another photo clicked in the filmstrip") << "filmstripView";
    }
    void typedKeywordStaysWithItsPhoto()
    {
        // "strayword" typed for the first photo (no Return), the second
        // photo clicked, the field clicked again and Return pressed.
        QFETCH(QString, view);
        CatalogWindow w(3, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        auto *tags = w.real().find<QWidget>(QStringLiteral("keywordTags"));
        QVERIFY(tags);
        pk::test::scrollTo(tags);
        // The field takes input once the panel has shown the selected photo.
        QTRY_VERIFY(tags->isVisible() && tags->isEnabled());
        QVERIFY(xinput::click(tags));
        QTRY_VERIFY(tags->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(xinput::type(QStringLiteral("strayword")));
        auto *input = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(input);
        QTRY_COMPARE(input->text(), QStringLiteral("strayword"));

        auto *photos = w.real().find<pk::ui::PhotoGridView>(view);
        QVERIFY(photos);
        QTRY_VERIFY(photos->isVisible());
        QVERIFY(xinput::click(photos->viewport(), photos->cellRect(1).center()));
        QTRY_COMPARE(w->workspace()->selectionModel()->selectedIds(), QList<qint64>{w.ids().at(1)});
        QVERIFY(xinput::click(tags));
        QTRY_VERIFY(input->hasFocus());
        QVERIFY(xinput::key(QStringLiteral("Return")));
        QVERIFY(pk::test::settle(w.real().window()));

        QTRY_COMPARE(keywordsInFile(w, 0), QStringLiteral("strayword"));
        QCOMPARE(keywordsInFile(w, 1), QString());
        QCOMPARE(keywordsInFile(w, 2), QString());
        QVERIFY(input->text().isEmpty());
    }

    void tabKeepsTheKeysInTheField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("tabs");
        QTest::newRow("keywording, Tab") << "keywordTags" << "harbour" << "Tab" << 1;
        QTest::newRow("keywording, three Shift+Tabs") << "keywordTags" << "harbour" << "shift+Tab" << 3;
        QTest::newRow("filter bar search, Tab") << "filterSearch" << "IMG" << "Tab" << 1;
        QTest::newRow("filter bar search, three Tabs") << "filterSearch" << "IMG" << "Tab" << 3;
        QTest::newRow("keyword filter, Tab") << "keywordFilter" << "har" << "Tab" << 1;
    }
    void tabKeepsTheKeysInTheField()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, tab);
        QFETCH(int, tabs);
        CatalogWindow w(3, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        // Two photos selected, so that the keyword goes to both.
        QVERIFY(xinput::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
        QVERIFY(xinput::click(w.grid()->viewport(), w.grid()->cellRect(1).center()));
        QVERIFY(xinput::xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        QTRY_COMPARE(w->workspace()->selectionModel()->selectedIds().size(), 2);
        const QStringList before = marksInFile(w);

        if (field == QLatin1String("filterSearch")) {
            QVERIFY(xinput::key(QStringLiteral("ctrl+f")));
        } else {
            auto *target = w.real().find<QWidget>(field);
            QVERIFY(target);
            pk::test::scrollTo(target);
            QTRY_VERIFY(target->isVisible());
            QVERIFY(xinput::click(target));
        }
        auto *target = w.real().find<QWidget>(field);
        QVERIFY(target);
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        edit->selectAll();
        QVERIFY(xinput::type(typed));
        QTRY_COMPARE(edit->text(), typed);
        for (int i = 0; i < tabs; ++i)
            QVERIFY(xinput::key(tab));
        // Shortcut keys of the Library: 3 rates, 7 labels, P and X flag.
        QVERIFY(xinput::type(QStringLiteral("37px")));
        QVERIFY(pk::test::settle(w.real().window()));

        QCOMPARE(marksInFile(w), before);
        QVERIFY(edit->hasFocus());
        QVERIFY(focusIsATextField());
        QTRY_VERIFY(edit->text().endsWith(QLatin1String("37px")));
        if (field == QLatin1String("keywordTags")) {
            // Tab added what was typed, as Return does.
            QTRY_COMPARE(keywordsInFile(w, 0), typed);
            QCOMPARE(keywordsInFile(w, 1), typed);
            QCOMPARE(keywordsInFile(w, 2), QString());
        }
        QCOMPARE(w->currentModule()->id(), QStringLiteral("library"));
        QVERIFY(w->isPanelExpanded(2));
        QVERIFY(w->isPanelExpanded(3));
    }

    void tabKeepsTheKeysInAValueEditor_data()
    {
        QTest::addColumn<bool>("mask");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Contrast") << false << "slider.basic.contrast" << "15" << "3p" << "\"contrast\":15";
        QTest::newRow("mask Exposure") << true << "slider.mask.exposure" << "-1.5" << "7" << "\"exposure\":-1.5";
    }
    void tabKeepsTheKeysInAValueEditor()
    {
        QFETCH(bool, mask);
        QFETCH(QString, slider);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(QString, stored);
        CatalogWindow w(2, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        // A yellow label first, for 7 to take away.
        QVERIFY(xinput::key(QStringLiteral("7")));
        QTRY_COMPARE(w->workspace()->catalog()->photo(w.ids().at(0)).label, QStringLiteral("yellow"));
        const QStringList before = marksInFile(w);
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        QVERIFY(pk::test::settle(w.real().window()));

        if (mask) {
            // A new linear gradient drawn across the photo.
            QVERIFY(xinput::key(QStringLiteral("shift+m")));
            auto *view = w.real().find<QWidget>(QStringLiteral("develop.afterView"));
            QVERIFY(view);
            QTRY_VERIFY(view->isVisible());
            QVERIFY(pk::test::settle(w.real().window()));
            const QPoint from = view->mapToGlobal(QPoint(view->width() * 2 / 5, view->height() / 2));
            const QPoint to = view->mapToGlobal(QPoint(view->width() * 3 / 5, view->height() / 2));
            QStringList drag{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                             QStringLiteral("mousedown"), QStringLiteral("1")};
            for (int step = 1; step <= 8; ++step) {
                drag << QStringLiteral("mousemove") << QString::number(from.x() + (to.x() - from.x()) * step / 8)
                     << QString::number(from.y());
            }
            drag << QStringLiteral("mouseup") << QStringLiteral("1");
            QVERIFY(xinput::xdotool(drag));
            QTRY_VERIFY(developInFile(w, 0).contains(QLatin1String("\"masks\":[{")));
        }
        QWidget *row = nullptr;
        QTRY_VERIFY((row = w.real().find<QWidget>(slider)) != nullptr && row->isVisible() && row->isEnabled());
        pk::test::scrollTo(row);
        // Watched: an editor that Tab closed goes away.
        QPointer<QLineEdit> editor = openValueEditor(row);
        QVERIFY(editor);
        editor->selectAll();
        QVERIFY(xinput::type(typed));
        QTRY_COMPARE(editor->text(), typed);
        QVERIFY(xinput::key(QStringLiteral("Tab")));
        QVERIFY(xinput::type(after));
        QVERIFY(pk::test::settle(w.real().window()));

        // The value is stored, as Return stores it; the keys after Tab went
        // into the editor, not to the rating, flag and label shortcuts.
        QTRY_VERIFY2(developInFile(w, 0).contains(stored), qPrintable(developInFile(w, 0)));
        QCOMPARE(marksInFile(w), before);
        QVERIFY(editor && editor->hasFocus());
        QCOMPARE(editor->text(), after);
        QCOMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        QVERIFY(xinput::key(QStringLiteral("Escape")));
        QVERIFY(pk::test::settle(w.real().window()));
        QVERIFY(developInFile(w, 0).contains(stored));
    }
};

PK_TEST_CLASS(TestFieldFocus)
#include "tst_fieldfocus.moc"
