#pragma once

// Opening pictures and videos in the desktop's separate preview window, through the native
// window layer's method channel.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

template <typename T> class Provider;
class ViewContext;

// The app's side of the method channel "velmora/window" (only what the views call).
class WindowChannel {
public:
    virtual ~WindowChannel();
    // The method's answer. The native side's refusal is a WindowChannelRefusal; a channel
    // that nobody serves is a MissingChannelHandler.
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) = 0;
};

class WindowChannelRefusal : public std::exception {
public:
    WindowChannelRefusal(QString code, QString message);
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code, m_message;
    std::string m_what;
};

class MissingChannelHandler : public std::exception {
public:
    const char *what() const noexcept override { return "no handler serves the window channel"; }
};

// Served by the runner when it has registered its channel; none serves it otherwise.
extern const Provider<std::shared_ptr<WindowChannel>> &windowChannelProvider;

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
// item when it has them; a gallery of two or more also sends "index" and "items".
QVariantMap mediaPreviewRequest(const QString &name, const PreviewOptions &options, const QString &language);

// Completes once the native side accepted the request. Its refusal shows "No app can open
// this file" while the context is mounted and completes normally; other failures pass on.
QCoro::Task<> showMediaPreviewWindow(ViewContext context, std::shared_ptr<WindowChannel> channel, QString name,
                                     PreviewOptions options = {});

} // namespace velmora
