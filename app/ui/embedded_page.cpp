/*
 * Finds the page width limit for an item by walking up its visual parents to the nearest embedding
 * page.
 */
#include "ui/embedded_page.h"

namespace velmora {

void EmbeddedPage::setMaxWidth(double w)
{
    if (w == m_maxWidth)
        return;
    m_maxWidth = w;
    emit maxWidthChanged();
}

EmbeddedPage *EmbeddedPage::maybeOf(const QQuickItem *item)
{
    // The walk starts at the parent, so an EmbeddedPage passed in does not find itself.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *page = qobject_cast<EmbeddedPage *>(p))
            return page;
    }
    return nullptr;
}

double pageWidthLimit(const QQuickItem *item)
{
    const EmbeddedPage *page = EmbeddedPage::maybeOf(item);
    return page ? page->maxWidth() : kPageMaxWidth;
}

} // namespace velmora
