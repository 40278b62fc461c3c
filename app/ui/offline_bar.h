#pragma once

// The banner of pages that show saved data while the session was restored offline: whether
// to show it, and its Retry, which confirms the session with the service again.

#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

class OfflineBarState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
public:
    explicit OfflineBarState(QObject *parent = nullptr);
    explicit OfflineBarState(ProviderContainer &container, QObject *parent = nullptr);

    bool offline() const { return m_offline; }
    // Disabled while it runs (busy).
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    void start();
    bool m_offline = false;
};

} // namespace velmora
