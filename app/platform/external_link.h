#pragma once

// Web links leave the app for the user's browser through the runner's "openUrl".

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChannelMessenger;

// Whether an http or https link with a host and without user info may leave the app; every
// other scheme (file, content, javascript, data, about, blob, mail, …) never does.
bool isExternalLink(const QUrl &url);

// True once the link was handed to the desktop. False, with no runner call, for a link
// isExternalLink refuses; false without a runner or when it refuses ("Open link: " and the
// error is logged for a platform error). Other failures propagate.
QCoro::Task<bool> openExternalLink(QUrl url);
QCoro::Task<bool> openExternalLink(QUrl url, ChannelMessenger *messenger);

} // namespace velmora
