// The template editor: tokens as boxes and back to text, typed brace groups,
// Backspace over a box, pastes, Return, the Insert menu, the example line and
// painting.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/tokenedit.h"
#include "ui/widgets/tokenobject.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace pk::ui;

namespace {

// Key, label and example text, in that order. The tests rely on the order too: the Insert menu
// lists the tokens in list order, so index 1 there is "seq".
QList<TokenEdit::Token> namingTokens()
{
    // The last token has an empty label, for which its box and its menu entry show the key "name"
    // instead.
    return {{QStringLiteral("date"), QStringLiteral("Date"), QStringLiteral("2024-05-01")},
            {QStringLiteral("seq"), QStringLiteral("Sequence"), QStringLiteral("0001")},
            {QStringLiteral("name"), QString(), QStringLiteral("IMG_1234")}};
}

// A token edit with the naming tokens in one shown, active window.
struct TokenWindow
{
    // Owns the edit and the layout through Qt's parent-child tree, so destroying the struct
    // deletes both and `edit` needs no delete.
    QWidget window;
    TokenEdit *edit = nullptr;
    // Showing and activating a window finish later, in the event loop. A test that types or grabs
    // pixels therefore waits for the window to be active or exposed before it goes on.
    TokenWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TokenEdit(&window);
        edit->setTokens(namingTokens());
        layout->addWidget(edit);
        window.resize(360, 90);
        window.show();
        window.activateWindow();
    }
    // Looks the inner text editor up among the children, since the tests have to send keys to it
    // and not to the surrounding TokenEdit. The result is null if there is no such child.
    QTextEdit *editor() const { return edit->findChild<QTextEdit *>(); }
};

// Same lookup for an edit that stands alone, without a TokenWindow around it.
QTextEdit *editorOf(const TokenEdit &edit)
{
    return edit.findChild<QTextEdit *>();
}

// Returns the whole label text, so expected values have to include the "Example: " prefix.
QString shownExample(const TokenEdit &edit)
{
    return edit.findChild<QLabel *>()->text();
}

// The keys of the token boxes in document order.
QStringList boxKeys(const TokenEdit &edit)
{
    QStringList keys;
    const QTextDocument *document = editorOf(edit)->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Qt joins neighbouring characters of equal format into one fragment. Two adjacent {seq}
        // boxes thus arrive as one fragment holding two replacement characters.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().objectType() != TokenEdit::TokenObjectType)
                continue;
            const QString key = fragment.charFormat().property(TokenEdit::TokenKeyProperty).toString();
            // Counting characters and not fragments gives one key per box: {seq}{seq} yields "seq"
            // twice. An empty key is appended as an empty string, so the box made from {} still
            // counts.
            for (const QChar c : fragment.text()) {
                if (c == QChar::ObjectReplacementCharacter)
                    keys.append(key);
            }
        }
    }
    return keys;
}

// Positions count document characters, where a box is one character: in "a{date}b" position 2 is
// right behind the box.
void placeCursor(QTextEdit *editor, int position)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(position);
    // textCursor() hands out a copy, so the move has no effect on the editor until the cursor is
    // set back.
    editor->setTextCursor(cursor);
}

} // namespace

// Qt Test runs the private slots in turn and calls a slot once per row of its matching _data()
// slot. The tests share no members; what outlives a test is application state, namely the theme
// and the clipboard.
class TestTokenEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void startsEmpty()
    {
        TokenEdit edit;
        QCOMPARE(edit.templateText(), QString());
        QCOMPARE(shownExample(edit), QStringLiteral("Example: (empty)"));
        auto *button = edit.findChild<QToolButton *>();
        // Without a call to setTokens() the button is enabled though its menu is empty. The call
        // with an empty list further down is what disables it.
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Insert"));
        QCOMPARE(button->toolTip(), QStringLiteral("Insert a token at the cursor"));
        QVERIFY(button->menu()->actions().isEmpty());
        QCOMPARE(editorOf(edit)->accessibleName(), QStringLiteral("File name template"));
        // The editor is fixed to a single line: the height of the theme font plus 14 pixels.
        QCOMPARE(editorOf(edit)->height(), QFontMetrics(Theme::font()).height() + 14);
        QVERIFY(edit.findChild<QLabel *>()->property("dim").toBool());
        edit.setTokens({});
        QVERIFY(!button->isEnabled());
    }

    void tokenFormatProperties()
    {
        const QTextCharFormat format = TokenEdit::tokenFormat(QStringLiteral("seq"),
                                                              QStringLiteral("Sequence"));
        // The type and property ids are written out as numbers here, so renumbering the constants
        // in TokenEdit fails this test even where the other tests, which use the constants, would
        // still pass.
        QCOMPARE(format.objectType(), int(QTextFormat::UserObject) + 1);
        QCOMPARE(format.property(QTextFormat::UserProperty + 1).toString(), QStringLiteral("seq"));
        QCOMPARE(format.property(QTextFormat::UserProperty + 2).toString(),
                 QStringLiteral("Sequence"));
        QCOMPARE(format.verticalAlignment(), QTextCharFormat::AlignMiddle);
        // The match is the innermost group: in "x{{a}}" it takes "{a}" and leaves one brace on
        // either side as text.
        const QRegularExpressionMatch match =
            TokenEdit::tokenPattern().match(QStringLiteral("x{{a}}"));
        QCOMPARE(match.captured(1), QStringLiteral("a"));
        // Equal addresses show that the pattern is one shared object returned by reference, not a
        // new expression built on each call.
        QCOMPARE(&TokenEdit::tokenPattern(), &TokenEdit::tokenPattern());
    }

    void templatesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("two known tokens")
            << QStringLiteral("{date}-{seq}") << QStringList{QStringLiteral("date"), QStringLiteral("seq")};
        QTest::newRow("two identical adjacent tokens")
            << QStringLiteral("{seq}{seq}") << QStringList{QStringLiteral("seq"), QStringLiteral("seq")};
        // A key missing from the token list still becomes a box here, because text set by code
        // turns each brace group into one. Typed groups are treated differently, see
        // unknownTypedKeyStaysTextUntilTheNextRebuild().
        QTest::newRow("unknown key is a box too")
            << QStringLiteral("a{nope}b") << QStringList{QStringLiteral("nope")};
        // One box with an empty key, so the expected list holds one empty string and is not an
        // empty list.
        QTest::newRow("empty braces") << QStringLiteral("{}") << QStringList{QString()};
        QTest::newRow("opening brace only") << QStringLiteral("{a") << QStringList();
        QTest::newRow("closing brace only") << QStringLiteral("a}") << QStringList();
        // The outer braces remain plain text around the box, and that is what lets the text come
        // back unchanged.
        QTest::newRow("doubled braces")
            << QStringLiteral("{{a}}") << QStringList{QStringLiteral("a")};
        QTest::newRow("plain text") << QStringLiteral("holiday_") << QStringList();
        QString longTemplate;
        QStringList longBoxes;
        // Each round adds 5 characters of token and 13 letters, so 500 rounds make 9,000
        // characters and 500 boxes.
        for (int i = 0; i < 500; ++i) {
            longTemplate += QStringLiteral("{seq}abcdefghijklm");
            longBoxes.append(QStringLiteral("seq"));
        }
        // Fills up with 1,000 more to reach 10,000. The loop above must stay below that total, or
        // the count passed here would be negative.
        longTemplate += QString(10000 - longTemplate.size(), QLatin1Char('z'));
        QTest::newRow("10,000 characters") << longTemplate << longBoxes;
    }

    void templatesRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, boxes);
        TokenEdit edit;
        edit.setTokens(namingTokens());
        // Watching begins before the text is set, so the zero count at the end proves that a
        // change made by code is silent.
        QSignalSpy spy(&edit, &TokenEdit::templateChanged);
        edit.setTemplateText(text);
        QCOMPARE(edit.templateText(), text);
        QCOMPARE(boxKeys(edit), boxes);
        // Building the boxes leaves the cursor at the start, not behind the inserted text.
        QCOMPARE(editorOf(edit)->textCursor().position(), 0);
        QCOMPARE(editorOf(edit)->document()->blockCount(), 1);
        QCOMPARE(spy.count(), 0);
    }

    void setTemplateTextDropsLineBreaksAndIgnoresTheSameText()
    {
        TokenWindow w;
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        w.edit->setTemplateText(QStringLiteral("{date}\r\n-{seq}\n"));
        QCOMPARE(w.edit->templateText(), QStringLiteral("{date}-{seq}"));
        QCOMPARE(w.editor()->document()->blockCount(), 1);
        // Position 2 lies behind the dash. A rebuild would put the cursor back to 0, so finding it
        // at 2 later shows that nothing was rebuilt.
        placeCursor(w.editor(), 2);
        const QTextDocument *document = w.editor()->document();
        // The revision goes up with changes to the document, which makes it a finer check than
        // comparing the text.
        const int revision = document->revision();
        // The line break sits elsewhere this time, but the text equals the current one once breaks
        // are dropped. The comparison must therefore come after that removal.
        w.edit->setTemplateText(QStringLiteral("{date}-\n{seq}"));
        QCOMPARE(document->revision(), revision);
        QCOMPARE(w.editor()->textCursor().position(), 2);
        QCOMPARE(spy.count(), 0);
    }

    void setTokensRelabelsTheBoxes()
    {
        TokenEdit edit;
        edit.setTemplateText(QStringLiteral("{date}_{name}"));
        const auto labelOf = [&edit](int position) {
            QTextCursor cursor(editorOf(edit)->document());
            // A cursor's charFormat() describes the character before it, so reading the box at
            // `position` needs the cursor one further on.
            cursor.setPosition(position + 1);
            return cursor.charFormat().property(TokenEdit::TokenLabelProperty).toString();
        };
        // No tokens are set yet, so the box falls back to its key as the label.
        QCOMPARE(labelOf(0), QStringLiteral("date"));
        QSignalSpy spy(&edit, &TokenEdit::templateChanged);
        edit.setTokens(namingTokens());
        QCOMPARE(labelOf(0), QStringLiteral("Date"));
        // The document is box, underscore, box, which puts the second box at position 2. Its token
        // has no label, so the key stays visible after the relabelling too.
        QCOMPARE(labelOf(2), QStringLiteral("name"));
        QCOMPARE(edit.templateText(), QStringLiteral("{date}_{name}"));
        const QList<QAction *> actions = edit.findChild<QToolButton *>()->menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Date"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Sequence"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("name"));
        QCOMPARE(spy.count(), 0);
    }

    void typingABraceGroupMakesOneBox()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.editor()->setFocus();
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        QTest::keyClicks(w.editor(), QStringLiteral("{date}"));
        // Six keys give six signals. The closing brace both changes the text and swaps the group
        // for a box, yet it is reported once.
        QCOMPARE(spy.count(), 6);
        const QStringList expected{QStringLiteral("{"), QStringLiteral("{d"), QStringLiteral("{da"),
                                   QStringLiteral("{dat"), QStringLiteral("{date"),
                                   QStringLiteral("{date}")};
        for (int i = 0; i < spy.count(); ++i)
            QCOMPARE(spy.at(i).at(0).toString(), expected.at(i));
        QCOMPARE(boxKeys(*w.edit), QStringList{QStringLiteral("date")});
        // The braces and the key are gone from the document; one replacement character stands for
        // the whole token.
        QCOMPARE(w.editor()->toPlainText(), QString(QChar::ObjectReplacementCharacter));
        QCOMPARE(w.editor()->textCursor().position(), 1);
        // A rebuild starts a fresh undo history: nothing undoes into typed braces.
        QVERIFY(!w.editor()->document()->isUndoAvailable());
        // Text typed after the box is plain text.
        QTest::keyClicks(w.editor(), QStringLiteral("_x"));
        QCOMPARE(w.edit->templateText(), QStringLiteral("{date}_x"));
        QCOMPARE(boxKeys(*w.edit), QStringList{QStringLiteral("date")});
        QCOMPARE(spy.count(), 8);
        QCOMPARE(shownExample(*w.edit), QStringLiteral("Example: 2024-05-01_x"));
    }

    void typedBoxKeepsTheCursorsDistanceFromTheEnd()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTemplateText(QStringLiteral("a-{seq}.b"));
        w.editor()->setFocus();
        placeCursor(w.editor(), 1);
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        QTest::keyClicks(w.editor(), QStringLiteral("{date}"));
        // Before the swap the document has 11 characters and the cursor is at 7, four from the
        // end. Afterwards it has 6 characters, so keeping the distance gives 6 - 4 = 2, while the
        // old position 7 would be past the end.
        QCOMPARE(w.edit->templateText(), QStringLiteral("a{date}-{seq}.b"));
        QCOMPARE(boxKeys(*w.edit), (QStringList{QStringLiteral("date"), QStringLiteral("seq")}));
        // Right after the new box: four characters ("-", box, ".", "b") still follow.
        QCOMPARE(w.editor()->textCursor().position(), 2);
        QCOMPARE(spy.count(), 6);
    }

    void unknownTypedKeyStaysTextUntilTheNextRebuild()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.editor()->setFocus();
        QTest::keyClicks(w.editor(), QStringLiteral("{nope}"));
        QCOMPARE(w.edit->templateText(), QStringLiteral("{nope}"));
        QVERIFY(boxKeys(*w.edit).isEmpty());
        QCOMPARE(shownExample(*w.edit), QStringLiteral("Example: {nope}"));
        // Completing a known key rebuilds the boxes from the whole text, and that also turns the
        // earlier {nope} into a box. Unknown keys alone do not start a rebuild.
        QTest::keyClicks(w.editor(), QStringLiteral("{seq}"));
        QCOMPARE(boxKeys(*w.edit), (QStringList{QStringLiteral("nope"), QStringLiteral("seq")}));
        QCOMPARE(w.edit->templateText(), QStringLiteral("{nope}{seq}"));
        QCOMPARE(shownExample(*w.edit), QStringLiteral("Example: {nope}0001"));
    }

    void backspaceAfterABoxRemovesTheWholeToken()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTemplateText(QStringLiteral("a{date}b"));
        w.editor()->setFocus();
        // The cursor is right behind the box, which is one character, so a single Backspace
        // removes the token without leaving "{date" behind.
        placeCursor(w.editor(), 2);
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        QTest::keyClick(w.editor(), Qt::Key_Backspace);
        QCOMPARE(w.edit->templateText(), QStringLiteral("ab"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("ab"));
    }

    void pastedLineBreakJoinsTheParts()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.editor()->setFocus();
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        // Holds both kinds of line break, "\n" and "\r\n". This replaces the contents of the
        // application's clipboard, so a later test cannot count on what was there before.
        QGuiApplication::clipboard()->setText(QStringLiteral("trip\n{seq}\r\nend"));
        QTest::keyClick(w.editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.editor()->document()->blockCount(), 1);
        QCOMPARE(w.edit->templateText(), QStringLiteral("trip{seq}end"));
        QCOMPARE(boxKeys(*w.edit), QStringList{QStringLiteral("seq")});
        // Dropping the breaks and making the box are part of the same change, so listeners see the
        // finished text once and no state in between.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("trip{seq}end"));
        // characterCount() includes the final block end, so the last cursor position is one less:
        // 4 letters, a box and 3 letters give position 8 of a count of 9.
        QCOMPARE(w.editor()->textCursor().position(), w.editor()->document()->characterCount() - 1);
    }

    void returnNeverAddsALine()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTemplateText(QStringLiteral("ab"));
        w.editor()->setFocus();
        placeCursor(w.editor(), 1);
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        QTest::keyClick(w.editor(), Qt::Key_Return);
        QTest::keyClick(w.editor(), Qt::Key_Enter);
        // In a plain QTextEdit, Shift+Return inserts a line separator inside the block. The block
        // count would miss that, so the template text is compared as well.
        QTest::keyClick(w.editor(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w.editor()->document()->blockCount(), 1);
        QCOMPARE(w.edit->templateText(), QStringLiteral("ab"));
        QCOMPARE(spy.count(), 0);
    }

    void insertMenuPutsATokenAtTheCursor()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTemplateText(QStringLiteral("ab"));
        placeCursor(w.editor(), 1);
        QSignalSpy spy(w.edit, &TokenEdit::templateChanged);
        const QList<QAction *> actions = w.edit->findChild<QToolButton *>()->menu()->actions();
        actions.at(1)->trigger();
        QCOMPARE(w.edit->templateText(), QStringLiteral("a{seq}b"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(w.editor()->textCursor().position(), 2);
        // The test sets no focus itself: triggering the menu entry has to move it to the editor,
        // so that typing can go on behind the new box.
        QTRY_VERIFY(w.editor()->hasFocus());
        QTest::keyClicks(w.editor(), QStringLiteral("_"));
        QCOMPARE(w.edit->templateText(), QStringLiteral("a{seq}_b"));
        QCOMPARE(spy.count(), 2);
    }

    void exampleLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("example");
        QTest::newRow("empty") << QString() << QStringLiteral("Example: (empty)");
        QTest::newRow("unknown key alone") << QStringLiteral("{nope}") << QStringLiteral("Example: {nope}");
        QTest::newRow("known keys") << QStringLiteral("{date}-{seq}_{nope}")
                                    << QStringLiteral("Example: 2024-05-01-0001_{nope}");
        // The first brace has no partner and stays text; only {name} is replaced, by its example
        // IMG_1234.
        QTest::newRow("unbalanced") << QStringLiteral("{{name}") << QStringLiteral("Example: {IMG_1234");
    }

    void exampleLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, example);
        TokenEdit edit;
        // The examples come from the token list, so without this call the known keys would have
        // nothing to be replaced with.
        edit.setTokens(namingTokens());
        edit.setTemplateText(text);
        QCOMPARE(shownExample(edit), example);
    }

    void exampleFunction()
    {
        TokenEdit edit;
        edit.setTokens(namingTokens());
        edit.setTemplateText(QStringLiteral("{seq}"));
        edit.setExampleFunction([](const QString &text) { return QString(text.toUpper() + QStringLiteral(".DNG")); });
        // The function receives the raw template, not the text with examples filled in: "{seq}"
        // becomes "{SEQ}.DNG". Setting it refreshes the line at once, without a text change.
        QCOMPARE(shownExample(edit), QStringLiteral("Example: {SEQ}.DNG"));
        // An empty result shows the same placeholder as an empty template, although the template
        // still holds {seq}.
        edit.setExampleFunction([](const QString &) { return QString(); });
        QCOMPARE(shownExample(edit), QStringLiteral("Example: (empty)"));
        // An empty function brings back the built-in example made from the tokens.
        edit.setExampleFunction({});
        QCOMPARE(shownExample(edit), QStringLiteral("Example: 0001"));
        auto *label = edit.findChild<QLabel *>();
        edit.setExampleVisible(false);
        // The edit itself is not shown here, so isVisible() would be false in both cases.
        // isHidden() tells whether the label was hidden explicitly.
        QVERIFY(label->isHidden());
        edit.setExampleVisible(true);
        QVERIFY(!label->isHidden());
    }

    void boxSizeAndPainting()
    {
        TokenWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        TokenObject object;
        const QTextCharFormat format =
            TokenEdit::tokenFormat(QStringLiteral("seq"), QStringLiteral("Sequence"));
        const QFontMetricsF metrics(Theme::font());
        // Called without a document: the size follows from the label in the format and the theme
        // font. The width is the label's advance plus 14, the height that of the font plus 2.
        const QSizeF size = object.intrinsicSize(nullptr, 0, format);
        QCOMPARE(size.width(), metrics.horizontalAdvance(QStringLiteral("Sequence")) + 14);
        QCOMPARE(size.height(), metrics.height() + 2);

        const QImage before = w.editor()->viewport()->grab().toImage();
        // The box is filled with the selection colour, so the empty editor must be free of it for
        // the later check to mean anything.
        QVERIFY(!pk::test::holdsColor(before, Theme::color(Theme::selection)));
        w.edit->setTemplateText(QStringLiteral("{seq}"));
        const QImage after = w.editor()->viewport()->grab().toImage();
        pk::test::keepScreenshot(w.edit->grab().toImage(), QStringLiteral("tokenedit"),
                                 QStringLiteral("one-token"));
        const QRect box(3, 0, int(size.width()), after.height());
        QVERIFY(pk::test::holdsColor(after, Theme::color(Theme::selection), box));
        // A strip of 20 pixels starting just past the box has to be free of the colour, which
        // catches a box painted too wide.
        QVERIFY(!pk::test::holdsColor(after, Theme::color(Theme::selection),
                                      QRect(box.right() + 4, 0, 20, after.height())));
        QVERIFY(pk::test::holdsColor(after, Theme::color(Theme::selectionText), box, 128, 60));
        // A theme change repaints the box in the new colours.
        Theme::apply(*qApp, true);
        const QImage light = w.editor()->viewport()->grab().toImage();
        // The theme is put back before the check, because a failing QVERIFY leaves the function at
        // once and would keep the light theme for whatever runs next.
        Theme::apply(*qApp, false);
        QVERIFY(pk::test::holdsColor(light, Theme::colorFor(Theme::selection, true), box));
    }
};

PK_TEST_CLASS(TestTokenEdit)
#include "tst_tokenedit.moc"
