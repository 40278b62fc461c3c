/*
 * Routes every setter through assign, which stores a value and emits the shared changed() signal
 * only if it differs. The field is written before the signal, so connected slots already read the
 * new value.
 */
#include "kestrio_ui/destination.h"

namespace velmora {

template <typename T> void QelDestination::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void QelDestination::setIcon(const QString &v)
{
    assign(m_icon, v);
}

void QelDestination::setSelectedIcon(const QString &v)
{
    assign(m_selectedIcon, v);
}

void QelDestination::setGlyph(int v)
{
    assign(m_glyph, v);
}

void QelDestination::setSelectedGlyph(int v)
{
    assign(m_selectedGlyph, v);
}

void QelDestination::setLabel(const QString &v)
{
    assign(m_label, v);
}

void QelDestination::setCount(int v)
{
    assign(m_count, v);
}

void QelDestination::setDot(bool v)
{
    assign(m_dot, v);
}

} // namespace velmora
