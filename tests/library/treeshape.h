// The shape of a tree widget as one line of text, so that a test compares a
// whole tree at once: "A[a1, a2], B" is two top-level rows, the first with
// two children.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace pk::test {

// An item's first-column text, followed by its children's shapes in
// brackets when it has any.
inline QString itemShape(const QTreeWidgetItem *item)
{
    QString text = item->text(0);
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << itemShape(item->child(i));
        text += QLatin1Char('[') + children.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return text;
}

// The top-level items' shapes, comma-separated.
inline QString treeShape(const QTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << itemShape(tree->topLevelItem(i));
    return rows.join(QStringLiteral(", "));
}

} // namespace pk::test
