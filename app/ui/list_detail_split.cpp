/*
 * Works out the width of a resizable list pane and turns drags, keys, double clicks and
 * accessibility steps into changes of it. The width is computed on each read from the available
 * width, the stored setting and a drag width that exists only during a drag, so a narrow window
 * limits what is shown without altering what is stored. Drag moves touch only the temporary width;
 * commit() hands a width to the setting and ends the drag.
 */
#include "ui/list_detail_split.h"

#include "ui/common.h"
#include "ui/list_width_setting.h"
#include "ui/view_context.h"

#include <QtMath>
#include <algorithm>

namespace velmora {

bool isWideLayout(double mediaWidth)
{
    return mediaWidth >= kWideLayoutWidth;
}

ListPaneBounds listPaneBounds(double availableWidth)
{
    // 720 available gives max 399.5 and min 280; 500 gives 179.5 for both, so the pane cannot be
    // resized; 320.5 or less gives 0 for both. Min never exceeds max, which the clamps on these
    // bounds rely on.
    const double max = std::clamp(availableWidth - 320.5, 0.0, 520.0);
    return {std::min(max, 280.0), max};
}

double listPaneWidth(double availableWidth, double storedWidth, std::optional<double> dragWidth)
{
    const ListPaneBounds b = listPaneBounds(availableWidth);
    return std::clamp(dragWidth.value_or(storedWidth), b.min, b.max);
}

ListDetailSplitState::ListDetailSplitState(QObject *parent) : ScreenState(parent)
{
    init();
}

ListDetailSplitState::ListDetailSplitState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent)
{
    init();
}

void ListDetailSplitState::init()
{
    m_setting = read(desktopListWidthProvider);
    if (m_setting)
        connect(m_setting.get(), &DesktopListWidthSetting::widthChanged, this, &ListDetailSplitState::changed);
}

double ListDetailSplitState::stored() const
{
    return m_setting ? m_setting->width() : kDefaultListWidth;
}

void ListDetailSplitState::setAvailableWidth(double w)
{
    if (w == m_available)
        return;
    m_available = w;
    emit changed();
}

double ListDetailSplitState::width() const
{
    return listPaneWidth(m_available, stored(), m_dragWidth);
}

void ListDetailSplitState::setHovered(bool on)
{
    if (on == m_hovered)
        return;
    m_hovered = on;
    emit changed();
}

void ListDetailSplitState::setFocused(bool on)
{
    if (on == m_focused)
        return;
    m_focused = on;
    emit changed();
}

double ListDetailSplitState::stepped(double delta) const
{
    return std::clamp(width() + delta, minWidth(), maxWidth());
}

QString ListDetailSplitState::accessibleValue() const
{
    return QString::number(qRound(width()));
}

QString ListDetailSplitState::accessibleIncreasedValue() const
{
    return QString::number(qRound(stepped(kStep)));
}

QString ListDetailSplitState::accessibleDecreasedValue() const
{
    return QString::number(qRound(stepped(-kStep)));
}

void ListDetailSplitState::dragStart()
{
    // Starts from the shown width, not the stored one: with 500 stored and 720 available the drag
    // begins at 399.5, so the handle does not jump.
    m_dragWidth = width();
    emit changed();
}

void ListDetailSplitState::dragUpdate(double dx)
{
    const double from = m_dragWidth.value_or(width());
    // dx counts from the previous update, and overshoot is not remembered: at a max of 399.5, +50
    // and then -10 gives 389.5.
    m_dragWidth = std::clamp(from + dx, minWidth(), maxWidth());
    emit changed();
}

void ListDetailSplitState::dragEnd()
{
    commit(m_dragWidth.value_or(width()));
}

void ListDetailSplitState::dragCancel()
{
    if (!m_dragWidth)
        return;
    m_dragWidth.reset();
    emit changed();
}

void ListDetailSplitState::doubleClicked()
{
    commit(kDefaultListWidth);
}

bool ListDetailSplitState::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Left:
        commit(stepped(-kStep));
        return true;
    case Qt::Key_Right:
        commit(stepped(kStep));
        return true;
    case Qt::Key_Home:
        commit(kDefaultListWidth);
        return true;
    default:
        return false;
    }
}

void ListDetailSplitState::increase()
{
    if (canIncrease())
        commit(stepped(kStep));
}

void ListDetailSplitState::decrease()
{
    if (canDecrease())
        commit(stepped(-kStep));
}

void ListDetailSplitState::commit(double width)
{
    // Comes before the reset below: the setting takes the new width before its first wait, so
    // width() passes from the drag width to the new one without showing the old.
    if (m_setting)
        runWithErrorToast(m_setting->setDesktopListWidth(width), ViewContext::of(*this));
    m_dragWidth.reset();
    // Needed even after a set, since the setting stays silent when its clamped width is unchanged
    // while the drag has still ended.
    emit changed();
}

} // namespace velmora
