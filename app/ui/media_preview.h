#pragma once

// Opening pictures and videos in the desktop's separate preview window, through the runner's
// window channel.

#include "data/chat_models.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ChatDatabase;
class ViewContext;

struct PreviewItem {
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
    QString name;
    bool video = false;
};

struct PreviewOptions {
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
    bool video = false;
    std::vector<PreviewItem> gallery; // empty: the one item above
    int index = 0;
};

// The items of a request's "items" list: every element that is a map, with "path" and "bytes"
// when they are text and bytes, "name" as text and "video" only when it is true.
std::vector<PreviewItem> previewItemsOf(const QVariant &items);

// The request map: "name", "video", "language", then "path" and "bytes" of the selected item
// (the gallery's item at the clamped index) when it has them; a gallery of two or more also
// sends "index" (as the caller gave it) and "items".
QVariantMap mediaPreviewRequest(const QString &name, const PreviewOptions &options, const QString &language);

// Completes once the runner accepted the request. The runner's refusal (an error reply)
// shows "No app can open this file" while the context is mounted and completes normally;
// other failures, a missing runner among them, pass on. Goes through the main engine's messenger.
QCoro::Task<> showMediaPreviewWindow(ViewContext context, QString name, PreviewOptions options = {});

// The name a chat picture or video is shown and saved under: its attachment's name, else
// "video.mp4" or "image.jpg".
QString chatMediaName(const ChatEntry &entry, bool video);

struct ChatMediaGallery {
    std::vector<PreviewItem> items;
    int index = 0;
};
// The gallery of the room's recent media (oldest first) around the opened entry: entries not
// yet delivered only when they are the opened one, others only with a local file that
// `usable` accepts. None when the opened entry is not among them.
std::optional<ChatMediaGallery> chatMediaGallery(const QList<ChatEntry> &recent, const ChatEntry &opened,
                                                 const QString &path, bool video,
                                                 const std::function<bool(const QString &)> &usable);

// Opens a chat picture or video in the preview window with the room's other recent media
// (Part of the bubbles' tap): the file alone without a database or when the entry is older than
// the recent media. `usable` decides which other local files may be shown (they exist and lie
// inside the account folder).
QCoro::Task<> openChatMedia(ViewContext context, std::shared_ptr<ChatDatabase> database, ChatEntry entry,
                            QString path, bool video, std::function<bool(const QString &)> usable);

} // namespace velmora
