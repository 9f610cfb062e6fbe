// Debounce, clear mark and Escape handling of the search box.
#include "ui/widgets/searchfield.h"

#include "ui/theme/icons.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>

namespace pk::ui {

SearchField::SearchField(QWidget *parent)
    : QLineEdit(parent)
    , m_basePlaceholder(tr("Search"))
    , m_debounce(new QTimer(this))
{
    m_debounce->setObjectName(QStringLiteral("debounce"));
    // Each edit restarts this one timer, so three keystrokes less than 250 ms apart lead to a
    // single search.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(250);

    m_searchAction = addAction(Icons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_searchAction->setToolTip(tr("Search"));
    connect(m_searchAction, &QAction::triggered, this, &SearchField::search);

    m_clearAction = addAction(Icons::icon(QStringLiteral("close")), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(tr("Clear the search"));
    m_clearAction->setVisible(false);
    connect(m_clearAction, &QAction::triggered, this, [this] {
        // clear() does not emit textEdited and so starts no wait; search() has to be called to
        // report the empty text.
        clear();
        search();
        setFocus(Qt::OtherFocusReason);
    });

    connect(m_debounce, &QTimer::timeout, this, &SearchField::search);
    // textChanged also covers text set in code, which keeps the clear mark right; the debounce
    // below listens to textEdited, which comes from the user's edits only.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_clearAction->setVisible(!text.isEmpty()); });
    connect(this, &QLineEdit::textEdited, m_debounce, qOverload<>(&QTimer::start));
    connect(this, &QLineEdit::returnPressed, this, &SearchField::search);

    setAccessibleName(tr("Search"));
    setPlaceholderText(m_basePlaceholder);
}

void SearchField::setSearchPlaceholder(const QString &text)
{
    m_basePlaceholder = text;
    setPlaceholderText(text);
}

void SearchField::setDebounceInterval(int milliseconds)
{
    m_debounce->setInterval(milliseconds);
}

int SearchField::debounceInterval() const
{
    return m_debounce->interval();
}

void SearchField::search()
{
    // Ends a pending wait, so that a search by Return is not followed by a timeout for the same
    // edit.
    m_debounce->stop();
    const QString current = text();
    if (current == m_lastText)
        return;
    // Stored before the signal, so a handler that calls search() again does not report the same
    // text twice.
    m_lastText = current;
    Q_EMIT searchChanged(current, 0);
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (text().isEmpty()) {
            event->ignore();
            return;
        }
        // If "a" is typed and Escape comes before the wait ends, the text is back to the last one
        // reported and nothing is emitted.
        clear();
        search();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace pk::ui
