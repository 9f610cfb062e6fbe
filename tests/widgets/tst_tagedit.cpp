// The keyword editor: typing with separators, pasting, Return, Backspace,
// closing chips, setTags, completion, suggestions chosen while a word is
// typed, size hints and painting.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/tagedit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace pk::ui;

namespace {

// A tag editor above a second focusable widget in one shown, active window.
struct TagWindow
{
    // Held by value and parent of both widgets below, so they are deleted with it and the pointers
    // last as long as the struct.
    QWidget window;
    TagEdit *edit = nullptr;
    QLineEdit *other = nullptr;
    // The constructor only asks for activation. A test that needs focus or real geometry waits for
    // the window itself before going on.
    TagWindow(int width = 320)
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TagEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The stretch takes the spare height, so the editor is not pulled taller than its rows
        // need.
        layout->addStretch(1);
        window.resize(width, 240);
        window.show();
        window.activateWindow();
    }
};

// Lists the chips in the order of the editor's child objects, which the tests rely on when they
// pick a chip by index. The test is isHidden, not isVisible: a chip in an editor that was never
// shown is not visible but not hidden either, and must count. A chip hidden while it waits for
// deletion is left out.
QList<TagChip *> chipsOf(const TagEdit &edit)
{
    QList<TagChip *> shown;
    const QList<TagChip *> all = edit.findChildren<TagChip *>();
    for (TagChip *chip : all) {
        if (!chip->isHidden())
            shown.append(chip);
    }
    return shown;
}

// Reads the texts from the chip widgets and not from tags(), so a test can check that the list and
// what is on screen agree.
QStringList chipTexts(const TagEdit &edit)
{
    QStringList texts;
    for (const TagChip *chip : chipsOf(edit))
        texts.append(chip->tag());
    return texts;
}

} // namespace

// Drives the keyword editor mostly through real key, mouse and clipboard input and checks four
// things together: the tag list, the chips, the text left in the input and the signals sent. Tests
// that need focus build a TagWindow and wait until it is active; those on sizes or setTags use a
// bare editor that is never shown. Checks poll where the editor or the layout may finish its work
// in a later turn of the event loop.
class TestTagEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Chip widths are measured with Theme::font and painted colours are looked up in the theme, so
    // it must be applied before the first editor is made.
    void initTestCase() { Theme::apply(*qApp, false); }

    void startsEmpty()
    {
        TagEdit edit;
        QVERIFY(edit.tags().isEmpty());
        QVERIFY(chipsOf(edit).isEmpty());
        QCOMPARE(edit.input()->text(), QString());
        QCOMPARE(edit.input()->accessibleName(), QStringLiteral("Add keyword"));
        // With the input as focus proxy, giving the editor the focus puts the cursor in the input.
        QCOMPARE(edit.focusProxy(), edit.input());
        edit.setPlaceholderText(QStringLiteral("Add keywords"));
        QCOMPARE(edit.input()->placeholderText(), QStringLiteral("Add keywords"));
        QCOMPARE(edit.minimumSizeHint(), QSize(96, 26));
        QVERIFY(edit.hasHeightForWidth());
        // One row with just the input already needs the minimum height of 26.
        QVERIFY(edit.heightForWidth(300) >= 26);
        QCOMPARE(edit.sizeHint().width(), 160);
    }

    void typing_data()
    {
        // Each row sets the tags in "before", types "typed" key by key, then expects "after" as
        // the tags, "added" as the list in the one signal and "left" as the text still in the
        // input.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("left");

        QTest::newRow("a word and a comma") << QStringList() << QStringLiteral("owl,")
                                            << QStringList{QStringLiteral("owl")}
                                            << QStringList{QStringLiteral("owl")} << QString();
        // Only the text up to the separator is committed; "he" is a new word and stays in the
        // input.
        QTest::newRow("semicolon then more") << QStringList() << QStringLiteral("owl;he")
                                             << QStringList{QStringLiteral("owl")}
                                             << QStringList{QStringLiteral("owl")}
                                             << QStringLiteral("he");
        // Typed text has its inner runs of blanks cut to one, unlike text given to setTags, which
        // keeps them.
        QTest::newRow("inner blanks collapse")
            << QStringList() << QStringLiteral("big   bird,")
            << QStringList{QStringLiteral("big bird")} << QStringList{QStringLiteral("big bird")}
            << QString();
        // Tags are compared without regard to case. The tag keeps its first spelling, no signal is
        // sent, and the typed duplicate is still cleared from the input.
        QTest::newRow("another case of a tag adds nothing")
            << QStringList{QStringLiteral("owl")} << QStringLiteral("Owl,")
            << QStringList{QStringLiteral("owl")} << QStringList() << QString();
        // Each separator finds an empty part before it, which is dropped without a tag or a
        // signal.
        QTest::newRow("separators only")
            << QStringList() << QStringLiteral(",;,") << QStringList() << QStringList()
            << QString();
    }

    void typing()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(QStringList, added);
        QFETCH(QString, left);
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTags(before);
        // Attached after setTags, so the spies see only what the typing causes.
        QSignalSpy addedSpy(w.edit, &TagEdit::tagsAdded);
        QSignalSpy removedSpy(w.edit, &TagEdit::tagRemoved);
        QTest::keyClicks(w.edit->input(), typed);
        QCOMPARE(w.edit->tags(), after);
        QCOMPARE(chipTexts(*w.edit), after);
        QCOMPARE(w.edit->input()->text(), left);
        // A commit that adds nothing must send no signal at all, not one with an empty list.
        QCOMPARE(addedSpy.count(), added.isEmpty() ? 0 : 1);
        if (!added.isEmpty())
            QCOMPARE(addedSpy.at(0).at(0).toStringList(), added);
        QCOMPARE(removedSpy.count(), 0);
    }

    void returnCommitsTheInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("a word") << QStringLiteral("heron") << QStringList{QStringLiteral("heron")};
        // Outer blanks go and inner runs become one, so "  big   bird " is committed as "big
        // bird".
        QTest::newRow("two blanks inside")
            << QStringLiteral("  big   bird ") << QStringList{QStringLiteral("big bird")};
        // Nothing is left after trimming, so Return clears the input but adds no tag and sends no
        // signal.
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList();
    }

    void returnCommitsTheInput()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QSignalSpy addedSpy(w.edit, &TagEdit::tagsAdded);
        QTest::keyClicks(w.edit->input(), typed);
        // Blanks are no separators: until Return comes the text stays exactly as typed, outer
        // blanks included.
        QCOMPARE(w.edit->input()->text(), typed);
        QTest::keyClick(w.edit->input(), Qt::Key_Return);
        QCOMPARE(w.edit->tags(), after);
        QCOMPARE(w.edit->input()->text(), QString());
        QCOMPARE(addedSpy.count(), after.isEmpty() ? 0 : 1);
        // The public commit does the same for text typed but not committed.
        w.edit->input()->setText(QStringLiteral("kite"));
        w.edit->commitText();
        // setText alone commits nothing; "kite" becomes a tag through commitText, behind any tag
        // the row has already added.
        QCOMPARE(w.edit->tags(), after + QStringList{QStringLiteral("kite")});
        // One signal more than after Return: the blanks row goes from 0 to 1, the others from 1 to
        // 2.
        QCOMPARE(addedSpy.count(), after.isEmpty() ? 1 : 2);
    }

    void pasteCommitsAllButTheLastPart()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The paste key is meant for the input, so it gets the focus before the clipboard is used.
        w.edit->input()->setFocus();
        QSignalSpy addedSpy(w.edit, &TagEdit::tagsAdded);
        QGuiApplication::clipboard()->setText(QStringLiteral("a, b;c"));
        QTest::keyClick(w.edit->input(), Qt::Key_V, Qt::ControlModifier);
        // The pasted text splits into "a", " b" and "c". The first two are trimmed and added,
        // while the last has no separator after it and may still be typed on.
        QCOMPARE(w.edit->tags(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(w.edit->input()->text(), QStringLiteral("c"));
        // Both tags arrive in one signal, so a listener handles a paste as one change.
        QCOMPARE(addedSpy.count(), 1);
        QCOMPARE(addedSpy.at(0).at(0).toStringList(),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // A paste of separators and blanks only adds nothing and leaves nothing.
        w.edit->input()->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral(" ,\n; "));
        QTest::keyClick(w.edit->input(), Qt::Key_V, Qt::ControlModifier);
        // Still the two tags of the first paste.
        QCOMPARE(w.edit->tags().size(), 2);
        QCOMPARE(w.edit->input()->text(), QString());
        QCOMPARE(addedSpy.count(), 1);
    }

    void setTagsCleansAndStaysQuiet()
    {
        TagEdit edit;
        QSignalSpy addedSpy(&edit, &TagEdit::tagsAdded);
        QSignalSpy removedSpy(&edit, &TagEdit::tagRemoved);
        // The list is trimmed, empty entries are dropped and the first spelling of a duplicate
        // wins: " x ", "X" and an empty string leave just "x".
        edit.setTags({QStringLiteral(" x "), QStringLiteral("X"), QString()});
        QCOMPARE(edit.tags(), QStringList{QStringLiteral("x")});
        edit.setTags({QStringLiteral("big   bird"), QStringLiteral("owl")});
        // Inner blanks are kept as given.
        QCOMPARE(edit.tags(), (QStringList{QStringLiteral("big   bird"), QStringLiteral("owl")}));
        const QList<TagChip *> chips = chipsOf(edit);
        QCOMPARE(chips.size(), 2);
        // The same list does not rebuild the chips.
        edit.setTags({QStringLiteral("big   bird"), QStringLiteral("owl")});
        // The lists hold pointers, so equality means that the very same chip objects are still
        // there, not new ones with equal texts.
        QCOMPARE(chipsOf(edit), chips);
        edit.setTags({QStringLiteral(",;"), QStringLiteral("  ")});
        // setTags takes each entry whole: ",;" is no separator here but a tag, while the entry of
        // blanks is trimmed to nothing and dropped.
        QCOMPARE(edit.tags(), QStringList{QStringLiteral(",;")});
        edit.setTags({});
        QVERIFY(edit.tags().isEmpty());
        // Checked after all the calls above: changes made in code send neither signal, only those
        // made by the user do.
        QCOMPARE(addedSpy.count(), 0);
        QCOMPARE(removedSpy.count(), 0);
    }

    void setTagsKeepsTheTypedText()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QTest::keyClicks(w.edit->input(), QStringLiteral("par"));
        w.edit->setTags({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(w.edit->input()->text(), QStringLiteral("par"));
        // The typing goes on where it stopped: "par" and "rot" make one word, which is added
        // behind the tags set in between.
        QTest::keyClicks(w.edit->input(), QStringLiteral("rot,"));
        QCOMPARE(w.edit->tags(),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("parrot")}));
    }

    void backspaceInTheEmptyInputRemovesTheLastChip()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QSignalSpy removedSpy(w.edit, &TagEdit::tagRemoved);
        // Without tags Backspace does nothing special.
        QTest::keyClick(w.edit->input(), Qt::Key_Backspace);
        QCOMPARE(removedSpy.count(), 0);
        w.edit->setTags({QStringLiteral("owl"), QStringLiteral("heron")});
        // One letter, so that the next Backspace empties the input. That one must not remove a
        // chip as well; only a Backspace that finds the input already empty does.
        QTest::keyClicks(w.edit->input(), QStringLiteral("k"));
        // With text, Backspace edits the text.
        QTest::keyClick(w.edit->input(), Qt::Key_Backspace);
        QCOMPARE(w.edit->tags().size(), 2);
        QCOMPARE(removedSpy.count(), 0);
        QTest::keyClick(w.edit->input(), Qt::Key_Backspace);
        QCOMPARE(w.edit->tags(), QStringList{QStringLiteral("owl")});
        QCOMPARE(chipTexts(*w.edit), QStringList{QStringLiteral("owl")});
        QCOMPARE(removedSpy.count(), 1);
        // The signal carries the removed keyword itself, since it is no longer in tags() to look
        // up.
        QCOMPARE(removedSpy.at(0).at(0).toString(), QStringLiteral("heron"));
        // The focus stays in the input, so several chips can be removed by pressing the key again.
        QTRY_VERIFY(w.edit->input()->hasFocus());
    }

    void clickOnTheCloseMarkRemovesTheChip()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTags({QStringLiteral("owl"), QStringLiteral("heron")});
        QSignalSpy removedSpy(w.edit, &TagEdit::tagRemoved);
        // The clicks below need a laid out chip, so this waits until the first one is on screen.
        QTRY_VERIFY(chipsOf(*w.edit).size() == 2 && chipsOf(*w.edit).at(0)->isVisible());
        TagChip *chip = chipsOf(*w.edit).at(0);
        QCOMPARE(chip->size(), chip->sizeHint());
        // A click on the text does not remove the chip.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(8, chip->height() / 2));
        QCOMPARE(removedSpy.count(), 0);
        // Turns null when the chip is deleted, so the test can watch for that without touching a
        // dead pointer.
        QPointer<TagChip> guard(chip);
        // closeBox is in the chip's own coordinates, as mouseClick wants them.
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->closeBox().center());
        QCOMPARE(removedSpy.count(), 1);
        QCOMPARE(removedSpy.at(0).at(0).toString(), QStringLiteral("owl"));
        QCOMPARE(w.edit->tags(), QStringList{QStringLiteral("heron")});
        // Polled, because the chip need not be destroyed yet when the click on it returns.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(chipTexts(*w.edit), QStringList{QStringLiteral("heron")});
    }

    void deleteOnAFocusedChipRemovesIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }

    void deleteOnAFocusedChipRemovesIt()
    {
        QFETCH(int, key);
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTags({QStringLiteral("owl"), QStringLiteral("heron")});
        QSignalSpy removedSpy(w.edit, &TagEdit::tagRemoved);
        // The second chip, "heron". Removing it must leave "owl" alone and name the right keyword
        // in the signal.
        TagChip *chip = chipsOf(*w.edit).at(1);
        // Chips are reached by Tab and take no focus from a click.
        QCOMPARE(chip->focusPolicy(), Qt::TabFocus);
        // The key event is sent straight to the chip, so the test need not move the focus there
        // first.
        QTest::keyClick(chip, Qt::Key(key));
        QCOMPARE(removedSpy.count(), 1);
        QCOMPARE(removedSpy.at(0).at(0).toString(), QStringLiteral("heron"));
        // The chip that took the key goes away, and the focus is handed to the input instead of
        // being lost.
        QTRY_VERIFY(w.edit->input()->hasFocus());
    }

    void pressOnTheFrameFocusesTheInput()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The focus starts elsewhere, so that its arrival in the input can only come from the
        // press.
        w.other->setFocus();
        QTRY_VERIFY(w.other->hasFocus());
        // One pixel in from the corner lies on the editor itself, outside the input and any chip.
        QTest::mouseClick(w.edit, Qt::LeftButton, {}, QPoint(1, 1));
        QTRY_VERIFY(w.edit->input()->hasFocus());
    }

    void longKeywordChipIsCapped()
    {
        TagEdit edit;
        const QString keyword(300, QLatin1Char('w'));
        edit.setTags({keyword});
        TagChip *chip = chipsOf(edit).at(0);
        // Makes sure the keyword really is wider than the cap in the applied font; otherwise the
        // next check would prove nothing.
        QVERIFY(QFontMetrics(Theme::font()).horizontalAdvance(keyword) > 180);
        // The text part is capped at 180 and 27 pixels come on top: 180 + 27 = 207. The short
        // keyword below shows the same 27 without the cap.
        QCOMPARE(chip->sizeHint(), QSize(207, 20));
        QCOMPARE(chip->minimumSizeHint(), QSize(38, 20));
        // The chip can't show the whole keyword, so the tooltip and the accessible name carry it
        // in full.
        QCOMPARE(chip->toolTip(), keyword);
        QCOMPARE(chip->accessibleName(), keyword);
        edit.setTags({QStringLiteral("owl")});
        const int advance = QFontMetrics(Theme::font()).horizontalAdvance(QStringLiteral("owl"));
        QCOMPARE(chipsOf(edit).at(0)->sizeHint(), QSize(advance + 27, 20));
    }

    void manyChipsWrapIntoRows()
    {
        TagWindow w(200);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Taken while there are no tags, so it is the height of a single row holding just the
        // input.
        const int oneRow = w.edit->heightForWidth(200);
        QStringList many;
        for (int i = 0; i < 30; ++i)
            many.append(QStringLiteral("keyword%1").arg(i));
        w.edit->setTags(many);
        // A chip is 20 high, so this asks for more than three further rows at the same width.
        QVERIFY(w.edit->heightForWidth(200) > oneRow + 3 * 20);
        // The layout follows the new height hint in a later turn, so the real height is polled. It
        // must hold all the rows at the width the editor was given.
        QTRY_VERIFY(w.edit->height() >= w.edit->heightForWidth(w.edit->width()));
        // The input comes last, after every chip.
        const QList<TagChip *> chips = chipsOf(*w.edit);
        // The input stands in the last chip's row or, when no room is left there, in one below it.
        QTRY_VERIFY(w.edit->input()->y() >= chips.last()->y());
        // bottom() is the last pixel row inside the input, so less than the height means that it
        // is not cut off.
        QVERIFY(w.edit->input()->geometry().bottom() < w.edit->height());
    }

    void completionFromTheProvider()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QStringList asked;
        // Writes down each question, so the test can see when the provider is asked and with what
        // text.
        w.edit->setCompletionProvider([&asked](const QString &typed) {
            asked.append(typed);
            if (typed.startsWith(QLatin1String("none")))
                return QStringList();
            QStringList many;
            // A long list, to show that all candidates reach the popup: 5000 numbered ones and the
            // one below make 5001.
            for (int i = 0; i < 5000; ++i)
                many.append(typed + QString::number(i));
            // The typed text stands at the end of this candidate, so it is offered only because
            // the completer matches anywhere in the text.
            many.append(QStringLiteral("Great ") + typed);
            return many;
        });
        QSignalSpy addedSpy(w.edit, &TagEdit::tagsAdded);
        QCompleter *completer = w.edit->input()->completer();
        QVERIFY(completer);
        QCOMPARE(completer->filterMode(), Qt::MatchContains);
        QCOMPARE(completer->caseSensitivity(), Qt::CaseInsensitive);
        // Text set in code asks nothing.
        w.edit->input()->setText(QStringLiteral("ow"));
        // QLineEdit reports setText as a change but not as an edit by the user, and only typing
        // may ask the provider.
        QVERIFY(asked.isEmpty());
        w.edit->input()->clear();
        // The provider gets the typed text trimmed.
        QTest::keyClicks(w.edit->input(), QStringLiteral(" o"));
        QCOMPARE(asked.last(), QStringLiteral("o"));
        w.edit->input()->clear();
        QTest::keyClicks(w.edit->input(), QStringLiteral("ow"));
        QCOMPARE(asked.last(), QStringLiteral("ow"));
        QCOMPARE(completer->completionModel()->rowCount(), 5001);
        QTRY_VERIFY(completer->popup()->isVisible());
        // Choosing a candidate adds it.
        QAbstractItemView *popup = completer->popup();
        // Rows count from 0, so the last of 5001 is 5000.
        const QModelIndex last = completer->completionModel()->index(5000, 0);
        QCOMPARE(last.data().toString(), QStringLiteral("Great ow"));
        popup->setCurrentIndex(last);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(w.edit->tags(), QStringList{QStringLiteral("Great ow")});
        // One signal in all: the "ow" typed before the choice must not be added beside "Great ow".
        QCOMPARE(addedSpy.count(), 1);
        // Polled, since the input may be cleared only after the choice has been handled.
        QTRY_COMPARE(w.edit->input()->text(), QString());
        QVERIFY(!popup->isVisible());
        // A click on a candidate adds it.
        QTest::keyClicks(w.edit->input(), QStringLiteral("her"));
        QTRY_VERIFY(popup->isVisible());
        const QModelIndex first = completer->completionModel()->index(0, 0);
        QCOMPARE(first.data().toString(), QStringLiteral("her0"));
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the popup.
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(first).center());
        QCOMPARE(w.edit->tags(), (QStringList{QStringLiteral("Great ow"), QStringLiteral("her0")}));
        QCOMPARE(addedSpy.count(), 2);
        QTRY_COMPARE(w.edit->input()->text(), QString());
        // Return with the popup open and nothing highlighted adds the typed text once.
        QTest::keyClicks(w.edit->input(), QStringLiteral("ow"));
        QTRY_VERIFY(popup->isVisible());
        // Without a highlighted row Return has no candidate to choose, so it must fall back to the
        // typed text.
        QVERIFY(!popup->currentIndex().isValid());
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(w.edit->tags(), (QStringList{QStringLiteral("Great ow"), QStringLiteral("her0"),
                                              QStringLiteral("ow")}));
        // The popup and the input could both act on the one Return; a single new signal shows that
        // only one commit took place.
        QCOMPARE(addedSpy.count(), 3);
        QTRY_COMPARE(w.edit->input()->text(), QString());
        // A provider with nothing to offer.
        QTest::keyClicks(w.edit->input(), QStringLiteral("none"));
        QCOMPARE(asked.last(), QStringLiteral("none"));
        // The shorter beginnings "n", "no" and "non" still got candidates. With the whole word the
        // list becomes empty and the popup must close.
        QCOMPARE(completer->completionModel()->rowCount(), 0);
        QVERIFY(!popup->isVisible());
    }

    // A word half typed, then a suggestion chosen: in the completion popup
    // or on a suggestion button beside the field, whose owner adds the
    // keyword it offers. The button takes the focus on a click, or leaves
    // it to the panel around it, as a scrolled panel column does. A real
    // mouse presses, the event loop turns, then it releases. Leaving the
    // field otherwise still adds what was typed.
    void aChosenSuggestionCompletesTheTypedWord_data()
    {
        // "surface" is where the suggestion is offered and "choice" how it is taken. "added" is
        // what the editor itself adds, "chosenOnTheButton" what the button's owner is told, and
        // "stays" whether the input keeps the focus.
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("chosenOnTheButton");
        QTest::addColumn<bool>("stays");
        const QStringList pendb{QStringLiteral("pendb")};
        const QStringList pe{QStringLiteral("pe")};
        // In the popup rows the editor adds the candidate itself, and the typed "pe" must not
        // become a tag beside it.
        QTest::newRow("popup, a click") << "popup" << "click" << pendb << QStringList() << true;
        QTest::newRow("popup, pressed, released a turn later")
            << "popup" << "press, turn, release" << pendb << QStringList() << true;
        QTest::newRow("popup, Down and Return") << "popup" << "Down, Return" << pendb << QStringList() << true;
        QTest::newRow("popup, Down and Enter") << "popup" << "Down, Enter" << pendb << QStringList() << true;
        // In the clicked button rows the editor adds nothing: the typed "pe" is dropped, since the
        // click stands for the whole keyword, and adding that is left to the owner.
        QTest::newRow("button, a click") << "button" << "click" << QStringList() << pendb << true;
        QTest::newRow("button, pressed, released a turn later")
            << "button" << "press, turn, release" << QStringList() << pendb << true;
        QTest::newRow("button in a panel that takes the focus, a click")
            << "button in panel" << "click" << QStringList() << pendb << true;
        QTest::newRow("button in a panel that takes the focus, pressed, released a turn later")
            << "button in panel" << "press, turn, release" << QStringList() << pendb << true;
        // Released outside, the button is not clicked and nothing is chosen. The press has still
        // taken the focus from the field, so "pe" is added as on any other way out.
        QTest::newRow("button, pressed, released off it")
            << "button" << "press, turn, release off it" << pe << QStringList() << false;
        // Tab leaves the field before anything is chosen, so "pe" is added first. Space then
        // clicks the button as a separate step, and the focus stays on the button.
        QTest::newRow("button, reached by Tab, Space") << "button" << "Tab, Space" << pe << pendb << false;
    }
    void aChosenSuggestionCompletesTheTypedWord()
    {
        QFETCH(QString, surface);
        QFETCH(QString, choice);
        QFETCH(QStringList, added);
        QFETCH(QStringList, chosenOnTheButton);
        QFETCH(bool, stays);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new TagEdit(&window);
        auto *panel = new QWidget(&window);
        auto *panelLayout = new QVBoxLayout(panel);
        auto *button = new QPushButton(QStringLiteral("pendb"), panel);
        panelLayout->addWidget(button);
        if (surface == QLatin1String("button in panel")) {
            // A button without a focus policy passes the click's focus on to the nearest parent
            // that accepts it, here the panel. The editor then sees the focus go to a widget that
            // is not the button it was told about.
            panel->setFocusPolicy(Qt::ClickFocus);
            button->setFocusPolicy(Qt::NoFocus);
        }
        layout->addWidget(edit);
        layout->addWidget(panel);
        layout->addStretch(1);
        window.resize(320, 240);
        // The popup is a window of its own, and the offscreen platform's
        // activation follows it; the rows of the button go without one.
        if (surface == QLatin1String("popup")) {
            // For "pe" the filter lets both words through with "pendb" first, so row 0 is the
            // expected candidate.
            edit->setCompletionProvider([](const QString &typed) {
                return QStringList{QStringLiteral("pendb"), QStringLiteral("pelican")}.filter(typed);
            });
        }
        // Tells the editor that a press on this button is a choice and not just a way out of the
        // field.
        edit->addSuggestionButton(button);
        QStringList chosen;
        // Plays the owner but only notes the click and adds no tag, so tags() shows what the
        // editor does on its own.
        connect(button, &QPushButton::clicked, &window, [&chosen] { chosen << QStringLiteral("pendb"); });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QSignalSpy addedSpy(edit, &TagEdit::tagsAdded);
        QLineEdit *input = edit->input();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        QTest::keyClicks(input, QStringLiteral("pe"));
        QCOMPARE(input->text(), QStringLiteral("pe"));
        QAbstractItemView *popup = input->completer()->popup();
        // Used only by the popup rows, where it must be "pendb" before anything is pressed.
        const QModelIndex candidate = input->completer()->completionModel()->index(0, 0);
        if (surface == QLatin1String("popup")) {
            QTRY_VERIFY(popup->isVisible());
            QCOMPARE(candidate.data().toString(), QStringLiteral("pendb"));
        }

        // Both surfaces share the mouse steps below; target and point name the widget that gets
        // the events and a place in its own coordinates.
        QWidget *target = surface == QLatin1String("popup") ? popup->viewport() : static_cast<QWidget *>(button);
        const QPoint point = surface == QLatin1String("popup") ? popup->visualRect(candidate).center()
                                                               : button->rect().center();
        if (choice == QLatin1String("click")) {
            // Press and release follow each other with no turn of the event loop between them, so
            // work posted by the press is still waiting when the release arrives.
            QTest::mouseClick(target, Qt::LeftButton, {}, point);
        } else if (choice.startsWith(QLatin1String("press, turn, release"))) {
            QTest::mousePress(target, Qt::LeftButton, {}, point);
            // What the press posts runs before the release comes.
            QCoreApplication::processEvents();
            const bool off = choice.endsWith(QLatin1String("off it"));
            // 20 pixels up and left of the button's corner is outside it, and a push button
            // released there sends no clicked signal.
            QTest::mouseRelease(target, Qt::LeftButton, {}, off ? QPoint(-20, -20) : point);
        } else if (choice == QLatin1String("Tab, Space")) {
            QTest::keyClick(input, Qt::Key_Tab);
            QTRY_VERIFY(button->hasFocus());
            // Lets anything posted by the focus change run before Space arrives, so the typed word
            // is dealt with first.
            QCoreApplication::processEvents();
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::keyClick(popup, Qt::Key_Down);
            // The first Down moves from no highlight to row 0, the candidate "pendb".
            QCOMPARE(popup->currentIndex().row(), 0);
            QTest::keyClick(popup, choice.endsWith(QLatin1String("Enter")) ? Qt::Key_Enter : Qt::Key_Return);
        }
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(input->text(), QString());
        // Whatever the press or the focus-out posted has run.
        QCoreApplication::processEvents();
        // A late commit of "pe" would show up only after these turns, so the checks on tags and
        // signals come last.
        QCoreApplication::processEvents();
        QCOMPARE(input->hasFocus(), stays);
        QCOMPARE(edit->tags(), added);
        QCOMPARE(chosen, chosenOnTheButton);
        // One signal at most: neither the chosen nor the typed word may be reported twice.
        QCOMPARE(addedSpy.count(), added.isEmpty() ? 0 : 1);
        if (!added.isEmpty())
            QCOMPARE(addedSpy.at(0).at(0).toStringList(), added);
        QCOMPARE(input->text(), QString());
    }

    void painting()
    {
        TagWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setTags({QStringLiteral("owl")});
        // The input must be without focus for the idle picture, or the frame would already have
        // the accent colour.
        w.other->setFocus();
        QTRY_VERIFY(w.other->hasFocus());
        QTRY_VERIFY(chipsOf(*w.edit).at(0)->isVisible());
        TagChip *chip = chipsOf(*w.edit).at(0);
        const QImage idle = w.edit->grab().toImage();
        pk::test::keepScreenshot(idle, QStringLiteral("tagedit"), QStringLiteral("idle"));
        // The chip's geometry is relative to the editor, the same origin as the grabbed image, so
        // it can be used to search it.
        const QRect chipArea = chip->geometry();
        QCOMPARE(chipArea.size(), chip->sizeHint());
        QVERIFY(w.edit->input()->x() > chipArea.right());
        // Two pixels are taken off each side, so the fill is looked for inside the chip and not on
        // its edge.
        QVERIFY(pk::test::holdsColor(idle, Theme::color(Theme::panelHeader),
                                     chipArea.adjusted(2, 2, -2, -2)));
        QVERIFY(pk::test::holdsColor(idle, Theme::color(Theme::text), chipArea, 128, 60));
        // closeBox starts at the chip's corner, so it is moved by the chip's position to fit the
        // editor's image.
        const QRect closeArea = chip->closeBox().translated(chipArea.topLeft());
        QVERIFY(pk::test::holdsColor(idle, Theme::color(Theme::textDim), closeArea, 100, 40));
        // A spot 8 pixels right of the chip, where the editor's own background shows.
        QVERIFY(pk::test::holdsColor(idle, Theme::color(Theme::input),
                                     QRect(chipArea.right() + 8, 4, 20, 10)));
        // The frame's left edge, 2 pixels wide. The same edge is searched again after the focus
        // change, this time for the accent colour.
        QVERIFY(!pk::test::holdsColor(idle, Theme::color(Theme::accent), QRect(0, 0, 2, 20)));
        // The frame turns to the accent colour while the input has focus.
        w.edit->input()->setFocus();
        QTRY_VERIFY(w.edit->input()->hasFocus());
        const QImage focused = w.edit->grab().toImage();
        pk::test::keepScreenshot(focused, QStringLiteral("tagedit"), QStringLiteral("focused"));
        QVERIFY(pk::test::holdsColor(focused, Theme::color(Theme::accent),
                                     QRect(0, 4, 2, 10), 100, 20));
    }
};

PK_TEST_CLASS(TestTagEdit)
#include "tst_tagedit.moc"
