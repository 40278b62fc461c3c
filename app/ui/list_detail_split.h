#pragma once

// The resizable list and detail panes of wide windows, and the desktop width test.

#include "core/state/screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace velmora {

class DesktopListWidthSetting;

inline constexpr double kWideLayoutWidth = 720;
// Pages choose the split (or embedded) desktop layout from this width on.
bool isWideLayout(double mediaWidth);

struct ListPaneBounds {
    double min = 0;
    double max = 0;
    bool operator==(const ListPaneBounds &) const = default;
};
// The detail pane keeps at least 320 plus the divider: max = W − 320.5 within 0 … 520,
// min = the smaller of max and 280.
ListPaneBounds listPaneBounds(double availableWidth);
// The drag width while dragging, else the stored width, within the bounds.
double listPaneWidth(double availableWidth, double storedWidth, std::optional<double> dragWidth);

// The split's handle: drag, double click, keys and the accessibility actions. Every change
// of the width is committed to the stored setting without waiting; a failure is a toast.
class ListDetailSplitState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(double width READ width NOTIFY changed)
    Q_PROPERTY(double minWidth READ minWidth NOTIFY changed)
    Q_PROPERTY(double maxWidth READ maxWidth NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changed)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool handleActive READ handleActive NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY changed)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY changed)
public:
    static constexpr double kStep = 16;

    explicit ListDetailSplitState(QObject *parent = nullptr);
    ListDetailSplitState(ProviderContainer &container, QObject *parent = nullptr);

    double availableWidth() const { return m_available; }
    void setAvailableWidth(double w);
    double width() const;
    double minWidth() const { return listPaneBounds(m_available).min; }
    double maxWidth() const { return listPaneBounds(m_available).max; }
    bool dragging() const { return m_dragWidth.has_value(); }
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);
    bool focused() const { return m_focused; }
    void setFocused(bool on);
    bool handleActive() const { return m_hovered || m_focused || dragging(); }
    QString accessibleValue() const;
    Q_INVOKABLE QString accessibleIncreasedValue() const;
    Q_INVOKABLE QString accessibleDecreasedValue() const;
    bool canIncrease() const { return width() < maxWidth(); }
    bool canDecrease() const { return width() > minWidth(); }

    Q_INVOKABLE void dragStart();
    Q_INVOKABLE void dragUpdate(double dx);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();
    Q_INVOKABLE void doubleClicked();
    // Key-down and key-repeat: arrows step by 16, Home resets; answers whether handled.
    Q_INVOKABLE bool keyPressed(int key);
    Q_INVOKABLE void increase();
    Q_INVOKABLE void decrease();

signals:
    void changed();

private:
    void init();
    double stepped(double delta) const;
    void commit(double width);
    double stored() const;

    std::shared_ptr<DesktopListWidthSetting> m_setting;
    double m_available = 0;
    std::optional<double> m_dragWidth;
    bool m_hovered = false;
    bool m_focused = false;
};

} // namespace velmora
