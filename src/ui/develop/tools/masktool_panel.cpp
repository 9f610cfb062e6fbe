// The mask tool's side of its options panel and mask tree.
#include "masktool.h"

#include <QWidget>

namespace pk::ui {

QWidget *MaskTool::optionsPanel()
{
    return m_panel.data();
}

void MaskTool::rebuildTree()
{
    m_treeSignature = treeSignature();
}

QString MaskTool::treeSignature() const
{
    return {};
}

void MaskTool::syncOptions()
{
}

} // namespace pk::ui
