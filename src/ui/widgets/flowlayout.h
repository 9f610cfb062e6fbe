// A layout that places its items left to right and wraps them into further
// rows (keyword chips, filter groups, the tag editor's input).
#pragma once

#include <QLayout>
#include <QList>

namespace pk::ui {

// Owns its items; the destructor deletes those still held. Items of hidden
// widgets take no space. GUI thread only.
class FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget *parent, int margin, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    // When on, the last item is widened to fill the rest of its row.
    void setStretchLast(bool stretch);
    bool stretchLast() const { return m_stretchLast; }

    int horizontalSpacing() const { return m_horizontalSpacing; }
    int verticalSpacing() const { return m_verticalSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // Places the items in rect (or only measures) and returns the height used.
    int doLayout(const QRect &rect, bool measureOnly) const;

private:
    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    bool m_stretchLast = false;
};

} // namespace pk::ui
