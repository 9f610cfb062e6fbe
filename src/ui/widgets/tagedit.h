// The keyword editor: one chip per keyword, wrapped over as many rows as
// needed, and a borderless input at the end that turns typed text into chips.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCompleter;
class QLineEdit;
class QStringListModel;

namespace pk::ui {

class FlowLayout;

// One keyword as a small rounded box with a close mark. Reaches the keyword's
// removal through the function it is given; a click on the close mark,
// Backspace or Delete runs it. GUI thread only.
class TagChip : public QWidget
{
    Q_OBJECT
public:
    TagChip(std::function<void()> remove, const QString &tag, QWidget *parent);

    QString tag() const { return m_tag; }
    // The close mark in widget coordinates, for the chip's current size.
    QRect closeBox() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_remove;
    QString m_tag;
    bool m_overClose = false;
};

// Holds the keywords in insertion order, unique ignoring case, and reports
// only what the user does: tagsAdded after typed or completed keywords
// (separators ",", ";" and line feed, Return, or the input losing the focus
// to another widget of its window: then on the next turn of the event loop,
// unless the focus came back), tagRemoved after a chip is
// closed or Backspace in the empty input took the last one. setTags never
// signals and leaves text being typed in the input alone. A suggestion
// chosen with the mouse, in the completion popup or on a suggestion button,
// completes what is typed: the half-typed word it replaces is never added,
// by the focus-out or by anything else. Chips are rebuilt
// after every change of the list and deleted later, so a chip may remove
// itself from its own event handler. GUI thread only.
class TagEdit : public QWidget
{
    Q_OBJECT
public:
    using CompletionProvider = std::function<QStringList(const QString &)>;

    explicit TagEdit(QWidget *parent = nullptr);
    ~TagEdit() override;

    // Trimmed, empty ones and case-insensitive repeats left out; no signal.
    void setTags(const QStringList &tags);
    QStringList tags() const { return m_tags; }
    QLineEdit *input() const { return m_input; }

    // The candidates offered for the trimmed typed text; none by default.
    void setCompletionProvider(CompletionProvider provider);
    // Makes a button outside the field one of its suggestions: its click
    // drops the word being typed, so a handler the owner connects
    // afterwards, to add the keyword the button offers, finds the input
    // empty. A mouse press on it holds the focus-out commit until the
    // press ends; a click then gives the focus back to the input when the
    // press took it from there, and a press released elsewhere commits as
    // any focus-out does. The owner keeps the button.
    void addSuggestionButton(QAbstractButton *button);
    void setPlaceholderText(const QString &text);

    // Splits the text at the separators and adds every new keyword (white
    // space simplified); always clears the input.
    void addTags(const QString &text);
    // Removes the keyword spelled exactly so; nothing when it is absent.
    void removeTag(const QString &tag);
    // Turns the input's text into keywords; blanks alone are just cleared.
    void commitText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void tagsAdded(const QStringList &tags);
    void tagRemoved(const QString &tag);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onTextChanged(const QString &text);
    void updateCompletions(const QString &text);
    // A suggestion was chosen in place of the word being typed: the word is
    // dropped and the candidates offered for it go away. No signal.
    void dropTypedWord();
    // The input lost the focus for another widget: its text is committed
    // once the focus has settled, unless a suggestion is being pressed.
    void commitAfterFocusOut();
    void suggestionPressEnded();
    void rebuildChips();
    void setInputText(const QString &text);

    QStringList m_tags;
    QList<TagChip *> m_chips;
    FlowLayout *m_layout = nullptr;
    QLineEdit *m_input = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    CompletionProvider m_provider;
    bool m_suppress = false;
    // Between the input's focus-out and the commit that follows it.
    bool m_leaving = false;
    // A suggestion button held down with the mouse; whether the press came
    // while the input had the focus, or took it from there; whether a
    // focus-out commit waits for the press to end.
    bool m_suggestionPressed = false;
    bool m_pressedWhileTyping = false;
    bool m_commitHeld = false;
};

} // namespace pk::ui
