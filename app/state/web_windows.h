#pragma once

// In-app web pages minimised to the floating bubble. Nothing in this app opens one (links open
// in the user's browser), so the list stays empty; it starts afresh for every user.

#include "core/state/providers.h"

#include <QUrl>
#include <vector>

namespace velmora {

struct WebWindow {
    QUrl url;
    bool operator==(const WebWindow &) const = default;
};

struct WebWindowsState {
    std::vector<WebWindow> windows;
    bool operator==(const WebWindowsState &) const = default;
};

class WebWindows : public Notifier<WebWindowsState> {
public:
    WebWindowsState build(Ref &ref) override;
    void closeAll();
};

extern const NotifierProvider<WebWindows> webWindowsProvider;

} // namespace velmora
