// Template text to document and back, the reaction to edits, the Insert menu
// and the example line of the file-name template editor.
#include "ui/widgets/tokenedit.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/tokenobject.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace pk::ui {

// Keeps a text document and a brace template in step: setDocumentFromTemplate turns text into
// plain runs and one-character boxes, and templateText walks the document to turn it back. An edit
// arrives through onContentsChanged, which compares the text with m_lastTemplate and may rebuild
// the document before it refreshes the example and emits. A rebuild raises m_rebuilding while it
// runs, so the changes it makes itself are not taken for the user's. Key and label travel in the
// character format of a box, so the document needs no side table.
static_assert(TokenEdit::TokenObjectType == QTextFormat::UserObject + 1);
// The header writes these values as plain numbers, with QTextCharFormat only forward-declared; the
// build stops here if one of them differs from what Qt defines.
static_assert(TokenEdit::TokenKeyProperty == QTextFormat::UserProperty + 1);
static_assert(TokenEdit::TokenLabelProperty == QTextFormat::UserProperty + 2);

TokenEdit::TokenEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    column->addLayout(row);

    m_editor = new QTextEdit(this);
    m_editor->setAcceptRichText(false);
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTabChangesFocus(true);
    m_editor->setFont(Theme::font());
    m_editor->document()->setDocumentMargin(3);
    m_editor->setFixedHeight(QFontMetrics(Theme::font()).height() + 14);
    m_editor->setAccessibleName(tr("File name template"));
    // The filter has to sit on the editor itself, because it must see Return before the editor
    // turns it into a new block.
    m_editor->installEventFilter(this);
    // The layout calls this object for characters whose format has TokenObjectType. It does not
    // take ownership, so the widget is the parent that deletes it.
    m_editor->document()->documentLayout()->registerHandler(TokenObjectType,
                                                            new TokenObject(this));
    row->addWidget(m_editor, 1);

    m_insertButton = new QToolButton(this);
    m_insertButton->setIcon(Icons::icon(QStringLiteral("plus")));
    m_insertButton->setText(tr("Insert"));
    m_insertButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_insertButton->setPopupMode(QToolButton::InstantPopup);
    m_insertButton->setToolTip(tr("Insert a token at the cursor"));
    m_menu = new QMenu(m_insertButton);
    m_insertButton->setMenu(m_menu);
    row->addWidget(m_insertButton, 0);

    m_example = new QLabel(this);
    m_example->setProperty("dim", true);
    m_example->setTextFormat(Qt::PlainText);
    m_example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_example);

    connect(m_editor->document(), &QTextDocument::contentsChanged, this,
            &TokenEdit::onContentsChanged);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &TokenEdit::resetTokenFormat);
    // drawObject asks Theme for its colours at each paint, so a theme change needs a repaint but
    // no new formats. With the viewport as context, the connection ends when the viewport goes.
    connect(Theme::notifier(), &ThemeNotifier::changed, m_editor->viewport(),
            [viewport = m_editor->viewport()] { viewport->update(); });

    updateExample();
}

// Built on first use and shared from then on. In "{{a}}" the match is "{a}" and the outer braces
// stay text; "{}" matches too, with an empty key.
const QRegularExpression &TokenEdit::tokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]*)\\}"));
    return pattern;
}

// templateText reads the key back and TokenObject shows the label. The label is a copy fixed at
// insertion, which is why new tokens call for a rebuild.
QTextCharFormat TokenEdit::tokenFormat(const QString &key, const QString &label)
{
    QTextCharFormat format;
    format.setObjectType(TokenObjectType);
    format.setProperty(TokenKeyProperty, key);
    format.setProperty(TokenLabelProperty, label);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

bool TokenEdit::isKnown(const QString &key) const
{
    return std::any_of(m_tokens.cbegin(), m_tokens.cend(),
                       [&key](const Token &token) { return token.key == key; });
}

QString TokenEdit::labelFor(const QString &key) const
{
    for (const Token &token : m_tokens) {
        if (token.key == key)
            return token.label.isEmpty() ? key : token.label;
    }
    return key;
}

void TokenEdit::setTokens(const QList<Token> &tokens)
{
    m_tokens = tokens;
    m_menu->clear();
    for (const Token &token : std::as_const(m_tokens)) {
        QAction *action = m_menu->addAction(token.label.isEmpty() ? token.key : token.label);
        connect(action, &QAction::triggered, this, [this, key = token.key] { insertToken(key); });
    }
    m_insertButton->setEnabled(!m_tokens.isEmpty());
    setDocumentFromTemplate(templateText());
    updateExample();
}

void TokenEdit::setTemplateText(const QString &text)
{
    QString single = text;
    single.remove(QLatin1Char('\n'));
    single.remove(QLatin1Char('\r'));
    // An owner that writes back the value it got from templateChanged ends here, so the cursor and
    // the undo history survive.
    if (single == templateText())
        return;
    setDocumentFromTemplate(single);
    QTextCursor cursor = m_editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_editor->setTextCursor(cursor);
    // At the start of a block Qt takes the format of the character after the cursor, so a leading
    // box would otherwise lend its format to text typed before it.
    m_editor->setCurrentCharFormat(QTextCharFormat());
    updateExample();
}

QString TokenEdit::templateText() const
{
    QString text;
    const QTextDocument *document = m_editor->document();
    // Blocks are joined with nothing between them: a pasted "a", line break, "b" reads "ab", and
    // onContentsChanged rebuilds the document from that.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() != TokenObjectType) {
                text += fragment.text();
                continue;
            }
            // Adjacent identical tokens share one fragment; each character counts.
            const QString token = QLatin1Char('{')
                + format.property(TokenKeyProperty).toString() + QLatin1Char('}');
            const QString characters = fragment.text();
            for (const QChar c : characters) {
                if (c == QChar::ObjectReplacementCharacter)
                    text += token;
                else
                    text += c;
            }
        }
    }
    return text;
}

void TokenEdit::setDocumentFromTemplate(const QString &text)
{
    // The earlier value is put back at the end, so a call made inside another rebuild does not
    // lower the outer one's guard.
    const bool wasRebuilding = m_rebuilding;
    m_rebuilding = true;
    // Emptied in place inside one edit block, so the document is laid out once;
    // without undo, a rebuild can never be undone into a half-built state.
    QTextDocument *document = m_editor->document();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    const QTextCharFormat plain;
    qsizetype end = 0;
    auto matches = tokenPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // For "a{n}b" the loop inserts "a", then the box, and leaves end at 4; the insert after
        // the loop adds "b". Passing plain explicitly keeps text from taking on the format of the
        // box before it.
        cursor.insertText(text.mid(end, match.capturedStart() - end), plain);
        const QString key = match.captured(1);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                          tokenFormat(key, labelFor(key)));
        end = match.capturedEnd();
    }
    cursor.insertText(text.mid(end), plain);
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
    cursor.movePosition(QTextCursor::End);
    m_editor->setTextCursor(cursor);
    m_editor->setCurrentCharFormat(plain);
    m_lastTemplate = templateText();
    m_rebuilding = wasRebuilding;
}

void TokenEdit::onContentsChanged()
{
    if (m_rebuilding)
        return;
    const QString old = m_lastTemplate;
    QString current = templateText();
    QTextDocument *document = m_editor->document();
    const QString plain = m_editor->toPlainText();

    bool typedKnown = false;
    // A box is a single U+FFFC in the plain text, so braces found here were typed or pasted. One
    // known key among them is enough for a rebuild; a group with an unknown key stays text until
    // something else causes one.
    auto matches = tokenPattern().globalMatch(plain);
    while (!typedKnown && matches.hasNext())
        typedKnown = isKnown(matches.next().captured(1));

    if (document->blockCount() > 1 || typedKnown) {
        // The cursor keeps its distance from the end of the text.
        const int position = m_editor->textCursor().position();
        const int before = document->characterCount();
        setDocumentFromTemplate(current);
        current = templateText();
        const int after = document->characterCount();
        QTextCursor cursor = m_editor->textCursor();
        // characterCount includes the final block separator, hence the - 1. With "{n}" just
        // completed in "a{n}b", before is 6 and position 4, so one character follows; "a", box,
        // "b" then give after 4 and position 2, just past the box.
        cursor.setPosition(std::max(0, after - 1 - std::max(0, before - 1 - position)));
        m_editor->setTextCursor(cursor);
    }

    // Stored before the signal goes out, so a slot that calls setTemplateText has the last word on
    // m_lastTemplate.
    m_lastTemplate = current;
    if (current != old) {
        updateExample();
        Q_EMIT templateChanged(current);
    }
}

// Replaces the selection, if there is one. The insertion itself runs onContentsChanged through
// contentsChanged, so templateChanged is already out when the cursor and the focus are set.
void TokenEdit::insertToken(const QString &key)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), tokenFormat(key, labelFor(key)));
    m_editor->setTextCursor(cursor);
    m_editor->setCurrentCharFormat(QTextCharFormat());
    m_editor->setFocus(Qt::OtherFocusReason);
}

void TokenEdit::resetTokenFormat()
{
    // Typed text must never inherit the format of the token before the cursor.
    if (m_editor->currentCharFormat().objectType() == TokenObjectType)
        m_editor->setCurrentCharFormat(QTextCharFormat());
}

void TokenEdit::setExampleFunction(ExampleFunction function)
{
    m_exampleFunction = std::move(function);
    updateExample();
}

void TokenEdit::setExampleVisible(bool visible)
{
    m_example->setVisible(visible);
}

QString TokenEdit::exampleText() const
{
    const QString text = templateText();
    if (m_exampleFunction)
        return m_exampleFunction(text);
    QString example;
    qsizetype end = 0;
    auto matches = tokenPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString key = match.captured(1);
        const auto token = std::find_if(m_tokens.cbegin(), m_tokens.cend(),
                                        [&key](const Token &t) { return t.key == key; });
        // Leaving end where it is lets the next copied stretch include the unknown group as
        // written: for "{x}-{n}" with only n known and its example 007, the result is "{x}-007".
        if (token == m_tokens.cend())
            continue;
        example += QStringView(text).mid(end, match.capturedStart() - end);
        example += token->example;
        end = match.capturedEnd();
    }
    example += QStringView(text).mid(end);
    return example;
}

void TokenEdit::updateExample()
{
    const QString example = exampleText();
    m_example->setText(example.isEmpty() ? tr("Example: (empty)") : tr("Example: %1").arg(example));
}

bool TokenEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pk::ui
