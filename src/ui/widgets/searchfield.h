// The one-line search box: a magnifier in front, a clear mark at the end while
// there is text, and a debounce that reports each distinct search once.
#pragma once

#include <QLineEdit>

class QAction;
class QTimer;

namespace pk::ui {

// searchChanged(text, 0) comes when the debounce runs out after the user's
// last edit, at once on Return, the magnifier, the clear mark and Escape, and
// only when the text differs from the last one reported. Setting the text in
// code reports nothing by itself. Escape in an empty field is ignored, so it
// reaches the parent (a dialog closes). GUI thread only.
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    // The placeholder shown while the field is empty ("Search" at first).
    void setSearchPlaceholder(const QString &text);

    // The wait after the last edit, 250 ms unless set; a running wait keeps
    // its old interval until it is restarted.
    void setDebounceInterval(int milliseconds);
    int debounceInterval() const;

    // Reports the text now, as Return does (only when it differs from the
    // last one reported).
    void search();

Q_SIGNALS:
    // The field index is always 0.
    void searchChanged(const QString &text, int fieldIndex);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_basePlaceholder;
    QString m_lastText;
    QTimer *m_debounce = nullptr;
    QAction *m_searchAction = nullptr;
    QAction *m_clearAction = nullptr;
};

} // namespace pk::ui
