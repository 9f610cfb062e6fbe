// A collapsible, titled block of a side panel: a 24-pixel header row (chevron,
// title, extra header widgets, optional enable switch and reset glyph) above
// one content widget that is hidden while the section is collapsed.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace pk::ui {

class PanelSectionHeader;
class ResetGlyph;
class SwitchButton;

// Starts expanded with the switch and the glyph hidden and the switch checked.
// toggled comes from setCollapsed/toggle and from the header's mouse and keys;
// enabledChanged only from a click on the switch; resetRequested from a
// double-click (or Return, Enter, Space) on the glyph. The state key names the
// section in a PanelColumn's saved state; it starts as the title and setTitle
// leaves it. GUI thread only.
class PanelSection : public QWidget
{
    Q_OBJECT
public:
    explicit PanelSection(const QString &title, QWidget *parent = nullptr);
    ~PanelSection() override;

    // Replaces the content (the old one is deleted); null removes it.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content.data(); }

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    void toggle();

    void setTitle(const QString &title);
    QString title() const { return m_title; }

    void setStateKey(const QString &key) { m_stateKey = key; }
    QString stateKey() const { return m_stateKey; }

    void setEnableSwitchVisible(bool visible);
    void setResetVisible(bool visible);
    // Sets the switch's checked state without emitting enabledChanged.
    void setSectionEnabled(bool enabled);
    bool isSectionEnabled() const;

    // Puts a widget into the header row after the title's stretch and before
    // the switch and the glyph; ignores null.
    void addHeaderWidget(QWidget *widget);
    PanelSectionHeader *header() const { return m_header; }

Q_SIGNALS:
    void toggled(bool expanded);
    void resetRequested();
    void enabledChanged(bool enabled);
    void soloRequested();
    void headerContextMenuRequested(const QPoint &globalPos);

protected:
    // The section is a panel for Tab from a text field: the Tab stays among
    // the section's text fields (tabFromTextField), but in a modal dialog,
    // where it moves on as Qt moves it.
    bool focusNextPrevChild(bool next) override;

private:
    friend class PanelSectionHeader;
    void applyGlyphTexts();

    QString m_title;
    QString m_stateKey;
    bool m_collapsed = false;
    QVBoxLayout *m_layout = nullptr;
    PanelSectionHeader *m_header = nullptr;
    QPointer<QWidget> m_content;
    SwitchButton *m_switch = nullptr;
    ResetGlyph *m_reset = nullptr;
};

} // namespace pk::ui
