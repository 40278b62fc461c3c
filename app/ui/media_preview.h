#pragma once

// Opening pictures and videos in the desktop's separate preview window, through the runner's
// window channel.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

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

// The request map: "name", "video", "language", then "path" and "bytes" of the selected
// item when it has them; a gallery of two or more also sends "index" (clamped to the
// gallery) and "items".
QVariantMap mediaPreviewRequest(const QString &name, const PreviewOptions &options, const QString &language);

// Completes once the runner accepted the request. The runner's refusal (an error reply)
// shows "No app can open this file" while the context is mounted and completes normally;
// other failures, a missing runner among them, pass on. Goes through the main engine's messenger.
QCoro::Task<> showMediaPreviewWindow(ViewContext context, QString name, PreviewOptions options = {});

} // namespace velmora
