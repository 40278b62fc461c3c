#pragma once

// The root state of the preview window's own engine: it serves that engine's "velmora/window"
// channel ("show" from the runner), says "ready" once it does, and asks for "close". Each
// request becomes a fresh view.

#include "ui/media_preview.h"
#include "ui/media_preview/media_views.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace velmora {

class ChannelMessenger;
class MethodChannel;

// What one "show" asks for.
struct PreviewView {
    enum Kind { Image, Video, Gallery };
    Kind kind = Image;
    QString language;
    QString name;
    QString path;
    QByteArray bytes;
    std::vector<PreviewItem> items;
    int index = 0;
};
// The view of a "show" argument; none when it is not a map.
std::optional<PreviewView> previewViewOf(const QVariant &arguments);

class DesktopPreviewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // 0 nothing yet, 1 a picture, 2 a video, 3 a gallery.
    Q_PROPERTY(int kind READ kind NOTIFY viewChanged)
    // Changes with every request, so that the view is made again from scratch.
    Q_PROPERTY(int generation READ generation NOTIFY viewChanged)
    Q_PROPERTY(bool chinese READ chinese NOTIFY viewChanged)
    Q_PROPERTY(QString name READ name NOTIFY viewChanged)
    Q_PROPERTY(QString path READ path NOTIFY viewChanged)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY viewChanged)
    Q_PROPERTY(velmora::GalleryState *gallery READ gallery CONSTANT)
public:
    enum Shown { Nothing = 0, ShowsImage = 1, ShowsVideo = 2, ShowsGallery = 3 };
    explicit DesktopPreviewState(QObject *parent = nullptr);
    ~DesktopPreviewState() override;

    void classBegin() override {}
    void componentComplete() override;
    // Serves the channel of this messenger (the engine's own without a call before the view
    // completes) and says "ready".
    void start(ChannelMessenger *messenger);

    int kind() const { return m_kind; }
    int generation() const { return m_generation; }
    bool chinese() const { return m_chinese; }
    QString name() const { return m_view.name; }
    QString path() const { return m_view.path; }
    QByteArray bytes() const { return m_view.bytes; }
    GalleryState *gallery() const { return m_gallery; }

    // Asks the runner to close the window.
    Q_INVOKABLE void close();
    // Applies a "show" request (what the channel handler does).
    void show(const PreviewView &view);

signals:
    void viewChanged();

private:
    std::unique_ptr<MethodChannel> m_channel;
    GalleryState *m_gallery;
    PreviewView m_view;
    int m_kind = Nothing;
    int m_generation = 0;
    bool m_chinese = true;
};

} // namespace velmora
