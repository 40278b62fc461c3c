#include "privacy/document_text.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace velmora {

void DocumentText::setLineHeight(QQuickTextDocument *document, qreal factor) const
{
    if (!document || !document->textDocument())
        return;
    const qreal height = factor * 100;
    // Only blocks that lack the height are changed: a change tells the view its text changed,
    // and the view asks again.
    for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::ProportionalHeight &&
            current.lineHeight() == height)
            continue;
        QTextBlockFormat format = current;
        format.setLineHeight(height, QTextBlockFormat::ProportionalHeight);
        QTextCursor(block).setBlockFormat(format);
    }
}

} // namespace velmora
