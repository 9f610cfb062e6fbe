// A one-line label that shortens its text with an ellipsis to the width it
// gets, and then shows the full text as its tooltip.
#pragma once

#include <QString>
#include <QWidget>

namespace pk::ui {

// Paints in text, textDim (dim) or textDisabled (disabled), looked up at paint
// time. Setters never signal. GUI thread only.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Also the accessible name; refreshes the tooltip.
    void setText(const QString &text);
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool isDim() const { return m_dim; }
    void setDim(bool dim);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshToolTip();

    QString m_text;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_dim = false;
};

} // namespace pk::ui
