// The header row and the reset glyph of a panel section.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace pk::ui {

class PanelSection;

// Mouse and keys toggle the section or ask for solo; paints the chevron, the
// title (elided at the right) and the focus outline from theme roles.
class PanelSectionHeader : public QWidget
{
public:
    PanelSectionHeader(PanelSection *section, QWidget *parent);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    QHBoxLayout *rowLayout() const { return m_row; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PanelSection *m_section;
    QString m_title;
    QHBoxLayout *m_row = nullptr;
    bool m_pressed = false;
};

// Resets on a double-click or Return, Enter or Space; single clicks do nothing.
class ResetGlyph : public QAbstractButton
{
public:
    explicit ResetGlyph(QWidget *parent);

    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fire();

    std::function<void()> m_callback;
};

} // namespace pk::ui
