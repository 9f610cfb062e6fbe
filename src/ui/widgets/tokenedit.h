// The file-name template editor: a one-line editor in which every token (a key
// in braces) is one inline box, an Insert menu of the known tokens and a dim
// example line below.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QRegularExpression;
class QTextCharFormat;
class QTextEdit;
class QToolButton;

namespace pk::ui {

// The template text, each token written as its key in braces, is the only
// value that leaves the widget. templateChanged comes only after the user's
// edits (typing, deleting, pasting, the Insert menu) that change the template;
// setTokens and setTemplateText never emit it. Line breaks never get in.
// Nothing here checks keys; that is the owner's business. GUI thread only.
class TokenEdit : public QWidget
{
    Q_OBJECT
public:
    struct Token
    {
        QString key;     // between the braces; case-sensitive
        QString label;   // shown in the box and the menu; the key when empty
        QString example; // what the built-in example puts in its place
    };

    // Text-format object type and properties of a token character (U+FFFC);
    // the same values as QTextFormat::UserObject + 1 and UserProperty + 1, + 2.
    static constexpr int TokenObjectType = 0x1000 + 1;
    static constexpr int TokenKeyProperty = 0x100000 + 1;
    static constexpr int TokenLabelProperty = 0x100000 + 2;

    using ExampleFunction = std::function<QString(const QString &)>;

    explicit TokenEdit(QWidget *parent = nullptr);

    // Replaces the tokens and the Insert menu and rebuilds the document so
    // that existing boxes take the new labels. No signal.
    void setTokens(const QList<Token> &tokens);
    QList<Token> tokens() const { return m_tokens; }

    // Loads a template (CR and LF removed) unless it equals the current one;
    // the cursor goes to the start. No signal.
    void setTemplateText(const QString &text);
    QString templateText() const;

    // An empty function restores the built-in example.
    void setExampleFunction(ExampleFunction function);
    void setExampleVisible(bool visible);
    QString exampleText() const;

    // Inserts the token at the cursor, as the Insert menu does; reports the
    // change through templateChanged.
    void insertToken(const QString &key);

    // Replaces the whole document by the template, every brace group becoming
    // a token box (known key or not); no signal.
    void setDocumentFromTemplate(const QString &text);

    static QTextCharFormat tokenFormat(const QString &key, const QString &label);
    // "\{([^{}]*)\}": a brace group without nested braces, capture 1 the key.
    static const QRegularExpression &tokenPattern();

Q_SIGNALS:
    void templateChanged(const QString &templateText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onContentsChanged();
    void resetTokenFormat();
    void updateExample();
    QString labelFor(const QString &key) const;
    bool isKnown(const QString &key) const;

    QList<Token> m_tokens;
    QTextEdit *m_editor = nullptr;
    QToolButton *m_insertButton = nullptr;
    QMenu *m_menu = nullptr;
    QLabel *m_example = nullptr;
    ExampleFunction m_exampleFunction;
    QString m_lastTemplate;
    bool m_rebuilding = false;
};

} // namespace pk::ui
