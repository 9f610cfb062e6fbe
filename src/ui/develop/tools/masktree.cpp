// The mask tree of the mask tool's options panel: one item per mask with its
// components below, renames and enable switches on the mask items, and the
// current item kept on the tool's selection.
//
// The tree is rebuilt only when its signature changes (names, switches,
// shapes, combines and inversions), so slider edits and gesture steps that
// only move or reshape components leave it alone.
#include "masktool.h"

#include "ui/develop/developsession.h"
#include "ui/theme/icons.h"

#include <QTreeWidget>

namespace pk::ui {

using pk::develop::Mask;
using pk::develop::MaskCombine;
using pk::develop::MaskComponent;
using pk::develop::MaskShape;

namespace {

constexpr int kMaskRole = Qt::UserRole;
constexpr int kComponentRole = Qt::UserRole + 1;

QString shapeIcon(MaskShape shape)
{
    switch (shape) {
    case MaskShape::Radial:
        return QStringLiteral("mask-radial");
    case MaskShape::Brush:
        return QStringLiteral("mask-brush");
    case MaskShape::Linear:
        break;
    }
    return QStringLiteral("mask-linear");
}

} // namespace

QString MaskTool::treeSignature() const
{
    QString signature;
    if (!m_session)
        return signature;
    for (const Mask &mask : m_session->settings().masks) {
        signature += mask.id + QLatin1Char('|') + mask.name + QLatin1Char('|')
            + (mask.enabled ? QLatin1Char('1') : QLatin1Char('0'));
        for (const MaskComponent &c : mask.components) {
            signature += QLatin1Char(':') + QString::number(int(c.shape)) + QString::number(int(c.combine))
                + QString::number(c.invert ? 1 : 0);
        }
        signature += QLatin1Char(';');
    }
    return signature;
}

void MaskTool::rebuildTree()
{
    if (!m_tree || !m_session)
        return;
    ++m_treeBuilds;
    m_updatingTree = true;
    m_tree->clear();
    const auto &masks = m_session->settings().masks;
    QTreeWidgetItem *current = nullptr;
    for (int i = 0; i < masks.size(); ++i) {
        const Mask &mask = masks.at(i);
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, mask.name);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, mask.enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(0, kMaskRole, i);
        item->setData(0, kComponentRole, -1);
        if (i == m_selectedMask && m_selectedComponent < 0)
            current = item;
        for (int j = 0; j < mask.components.size(); ++j) {
            const MaskComponent &c = mask.components.at(j);
            QString text = c.shape == MaskShape::Radial ? tr("Radial Gradient")
                : c.shape == MaskShape::Brush           ? tr("Brush")
                                                        : tr("Linear Gradient");
            // The first component starts the coverage, so it is never shown as
            // subtracting or intersecting.
            if (j > 0 && c.combine == MaskCombine::Subtract)
                text = tr("Subtract %1").arg(text);
            else if (j > 0 && c.combine == MaskCombine::Intersect)
                text = tr("Intersect %1").arg(text);
            if (c.invert)
                text = tr("%1 (inverted)").arg(text);
            auto *child = new QTreeWidgetItem(item);
            child->setText(0, text);
            child->setIcon(0, Icons::icon(shapeIcon(c.shape)));
            child->setData(0, kMaskRole, i);
            child->setData(0, kComponentRole, j);
            if (i == m_selectedMask && j == m_selectedComponent)
                current = child;
        }
        item->setExpanded(true);
    }
    if (current)
        m_tree->setCurrentItem(current);
    m_treeSignature = treeSignature();
    m_updatingTree = false;
}

void MaskTool::onCurrentItemChanged(QTreeWidgetItem *current)
{
    if (m_updatingTree || !current)
        return;
    setSelection(current->data(0, kMaskRole).toInt(), current->data(0, kComponentRole).toInt());
}

void MaskTool::onItemChanged(QTreeWidgetItem *item)
{
    if (m_updatingTree || !item || item->parent() || !m_session)
        return;
    bool ok = false;
    const int index = item->data(0, kMaskRole).toInt(&ok);
    if (!ok || index < 0 || index >= m_session->settings().masks.size())
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    const QString text = item->text(0);
    // The edit rebuilds the tree, which deletes this item, so it runs after
    // the tree has finished with the item.
    QMetaObject::invokeMethod(
        this,
        [this, index, checked, text] {
            if (!m_session || index >= m_session->settings().masks.size())
                return;
            const Mask &mask = m_session->settings().masks.at(index);
            if (checked != mask.enabled) {
                setMaskEnabled(index, checked);
            } else if (text != mask.name) {
                renameMask(index, text);
                // A blank name is refused: the item shows the stored name again.
                if (m_session->settings().masks.value(index).name != text.trimmed())
                    rebuildTree();
            }
        },
        Qt::QueuedConnection);
}

int MaskTool::treeBuilds() const
{
    return m_treeBuilds;
}

} // namespace pk::ui
