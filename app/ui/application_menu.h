#pragma once

// A tap on a leaf of an application's service menu, on the application's page and in a
// conversation with it.

#include "core/json/json.h"

#include <QString>
#include <functional>

namespace velmora {

class ScreenState;

// By the item's "type": "shop" opens the shop of the application's public id ("商店暂不可用"
// for anything but a public id, "a" and 20 lower-case hex digits); "posts" calls `onPosts`
// (nothing without it); "web" opens its https "content" outside the app; "application" opens
// the application that "content" names; the unsafe or unknown address of either gives
// "非安全网址无法访问". Anything else shows its "title" and "content" as plain text in a
// dialog that "关闭" or a press outside closes.
void openApplicationMenuItem(ScreenState &state, const Json &item, const QString &publicId,
                             std::function<void()> onPosts = {});

} // namespace velmora
