// Lays out and draws the token boxes of the template editor's document.
#pragma once

#include <QObject>
#include <QTextObjectInterface>

namespace pk::ui {

// Registered with the editor's document layout for TokenEdit::TokenObjectType.
// A box is as wide as its label in the base font plus 14 pixels, filled in
// the selection colour with the label centred. GUI thread only.
class TokenObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit TokenObject(QObject *parent = nullptr);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument,
                         const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                    int positionInDocument, const QTextFormat &format) override;
};

} // namespace pk::ui
