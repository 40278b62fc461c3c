/*
 * Turns the runner's "show" calls into the state that the preview window's QML reads. The channel
 * handler parses the arguments with previewViewOf and passes the result to show(), which fills the
 * gallery, picks the kind and then emits one viewChanged for all of it. "ready" and "close" travel
 * the other way over the same channel.
 */
#include "ui/media_preview/desktop_preview.h"

#include "platform/window_channel.h"
#include "ui/media_preview/media_views.h"

#include <QQmlEngine>

namespace velmora {

std::optional<PreviewView> previewViewOf(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = arguments.toMap();
    PreviewView view;
    const QVariant language = map.value(QStringLiteral("language"));
    view.language = language.typeId() == QMetaType::QString ? language.toString() : QString();
    view.name = map.value(QStringLiteral("name")).toString();
    const QVariant path = map.value(QStringLiteral("path"));
    view.path = path.typeId() == QMetaType::QString ? path.toString() : QString();
    const QVariant bytes = map.value(QStringLiteral("bytes"));
    view.bytes = bytes.typeId() == QMetaType::QByteArray ? bytes.toByteArray() : QByteArray();
    view.items = previewItemsOf(map.value(QStringLiteral("items")));
    const QVariant index = map.value(QStringLiteral("index"));
    // Clamped while still 64 bits wide, so a huge index can't wrap on narrowing to int: -7 becomes
    // -1, which setItems later turns into page 0.
    view.index = index.typeId() == QMetaType::Int || index.typeId() == QMetaType::LongLong
                     ? int(std::clamp<qlonglong>(index.toLongLong(), -1, std::numeric_limits<int>::max()))
                     : 0;
    const QVariant video = map.value(QStringLiteral("video"));
    // A list of one item is no gallery; it falls to the "video" flag and the top-level path and
    // bytes.
    if (view.items.size() >= 2)
        view.kind = PreviewView::Gallery;
    else if (video.typeId() == QMetaType::Bool && video.toBool())
        view.kind = PreviewView::Video;
    else
        view.kind = PreviewView::Image;
    return view;
}

namespace {

QCoro::Task<QVariant> servePreview(QPointer<DesktopPreviewState> state, MethodCall call)
{
    if (call.method != QLatin1StringView("show"))
        throw MissingPluginException(WindowChannel::channelName(), call.method);
    const auto view = previewViewOf(call.arguments);
    if (!view)
        throw PlatformException(QStringLiteral("invalid_media"), QStringLiteral("Expected a media selection"));
    // The state may have been destroyed by now; the call is then still answered, with nothing
    // shown.
    if (state)
        state->show(*view);
    co_return QVariant();
}

} // namespace

DesktopPreviewState::DesktopPreviewState(QObject *parent) : QObject(parent), m_gallery(new GalleryState(this)) {}

DesktopPreviewState::~DesktopPreviewState() = default;

void DesktopPreviewState::componentComplete()
{
    // A start() made earlier with another messenger wins over the engine's own.
    if (m_channel)
        return;
    QQmlEngine *engine = qmlEngine(this);
    start(engine ? ChannelMessenger::forEngine(engine) : nullptr);
}

void DesktopPreviewState::start(ChannelMessenger *messenger)
{
    // The handler must be in place before "ready" goes out, or the "show" sent in answer could
    // find nobody listening.
    m_channel = std::make_unique<MethodChannel>(WindowChannel::channelName(), messenger);
    QPointer<DesktopPreviewState> self(this);
    m_channel->setMethodCallHandler([self](MethodCall call) { return servePreview(self, std::move(call)); });
    // Not awaited: the runner delivers the pending request in answer.
    m_channel->send(QStringLiteral("ready"));
}

void DesktopPreviewState::show(const PreviewView &view)
{
    m_view = view;
    m_chinese = view.language == QLatin1String("zh");
    if (view.kind == PreviewView::Gallery) {
        m_gallery->setItems(view.items, view.index);
        m_kind = ShowsGallery;
    } else {
        m_gallery->setItems({}, 0);
        m_kind = view.kind == PreviewView::Video ? ShowsVideo : ShowsImage;
    }
    // Raised before the signal, so bindings that read it on viewChanged already see the new value.
    ++m_generation;
    emit viewChanged();
}

void DesktopPreviewState::close()
{
    if (m_channel)
        m_channel->send(QStringLiteral("close"));
}

} // namespace velmora
