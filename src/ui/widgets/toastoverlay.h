// The transient message bubble over the bottom centre of a widget: one line
// of text (with a warning icon for warnings and errors) that fades in, stays
// for a while and fades out. It never takes the mouse or the focus.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace pk::ui {

// One toast per parent, found or created by showMessage; a new message
// replaces the one on screen and restarts its time. A kind is given as its
// number (Kind); any number above Warning shows as an error. GUI thread only.
class ToastOverlay : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Information = 0, Warning = 1, Error = 2 };

    // Shows text over parent for durationMs (0 or less: until a later
    // message with a duration ends it). Returns the toast; null for a null parent.
    static ToastOverlay *showMessage(QWidget *parent, const QString &text, int durationMs,
                                     int kind = Information);

    QString text() const { return m_text; }
    int kind() const { return m_kind; }
    double opacity() const { return m_opacity; }
    // The text as painted: the message itself, elided at the right only when
    // the parent is too narrow for all of it.
    QString shownText() const;

Q_SIGNALS:
    // The toast has faded out completely and hidden itself.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit ToastOverlay(QWidget *parent);
    void fadeTo(double target);
    void reposition();

    QString m_text;
    Kind m_kind = Information;
    bool m_shown = false;
    double m_opacity = 0.0;
    QTimer m_hideTimer;
    QVariantAnimation *m_fade = nullptr;
};

} // namespace pk::ui
