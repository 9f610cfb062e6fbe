// The scrolling column of panel sections that makes a module's side panel:
// a solo mode in which one section is open at a time, a context menu on every
// section header, and a compact saved state of the sections' collapsed flags.
#pragma once

#include <QByteArray>
#include <QList>
#include <QScrollArea>

class QVBoxLayout;

namespace pk::ui {

class PanelSection;

// Sections are registered in insertion order and not owned by the column (the
// body is their parent once inserted); a destroyed section leaves the list by
// itself. stateChanged reports the user's changes only: never restoreState.
// GUI thread only.
class PanelColumn : public QScrollArea
{
    Q_OBJECT
public:
    // The first four bytes of a saved state ("PKC1").
    static constexpr quint32 kStateMagic = 0x504B4331;
    static constexpr int kMaxSections = 10000;

    explicit PanelColumn(QWidget *parent = nullptr);
    ~PanelColumn() override;

    void addSection(PanelSection *section);
    // Ignores null and registered sections; the index is limited to the list.
    void insertSection(int index, PanelSection *section);
    // A plain widget before the trailing stretch, not registered; ignores null.
    void addWidget(QWidget *widget);

    QList<PanelSection *> sections() const { return m_sections; }
    bool isSoloMode() const { return m_solo; }

    // Collapses every section but the given one and expands that one.
    void soloSection(PanelSection *section);

    QByteArray saveState() const;
    // Applies saved bytes, matching sections by state key; false (and nothing
    // changed) for bytes that do not hold a whole section list.
    bool restoreState(const QByteArray &state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void soloModeChanged(bool solo);
    void stateChanged();

public Q_SLOTS:
    // The header menu (solo mode, expand all, collapse all) for the section
    // that sent headerContextMenuRequested, at a global position.
    void showSoloMenu(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSectionToggled(PanelSection *section, bool expanded);
    void runSoloMenu(PanelSection *sender, const QPoint &globalPos);

    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<PanelSection *> m_sections;
    bool m_solo = false;
    bool m_restoring = false;
};

} // namespace pk::ui
