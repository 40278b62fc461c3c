/*
 * Backs three views of screen sharing: the picker of screens and windows, the bar with microphone,
 * quality and stop, and the view of a shared screen. The functions in share_views turn plain data
 * into tiles, texts and zoom values, while the state classes hold what changes and signal the view
 * when it differs. A picked quality goes into the settings and comes back through the settings
 * watch, which is where m_quality is set.
 */
#include "pages/calls/share_views_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/time/clock.h"
#include "desktop/desktop.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "state/settings/settings_controller.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace velmora {

// The service may be null; the picker then ends its loading state and lists nothing.
const Provider<std::shared_ptr<CaptureSources>> captureSourcesProvider{
    "captureSourcesProvider", [](Ref &) { return x11CaptureSources(); }};

namespace share_views {

bool isOwnWindowTitle(const QString &name)
{
    // The match is exact and case-sensitive, so a window whose title merely contains one of these
    // names is still listed.
    return name == QStringLiteral("栖木邻里") || name == QLatin1String("Qimu Linli") ||
           name == QStringLiteral("雀雀乐乐") || name == QLatin1String("Mirel Dovra");
}

namespace {

QString thumbnailUrl(const QByteArray &png)
{
    // The image travels inside the URL, so the view needs no file for it. An empty thumbnail gives
    // an empty URL and not a data URL without content.
    return png.isEmpty() ? QString() : QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

QList<SourceTileValue> screenTiles(const QList<CaptureSource> &sources, const QString &selected, bool chinese)
{
    QList<SourceTileValue> out;
    // The number is taken from the size of `out` before the append, so windows in between don't
    // count: screen, window, screen gives 1 and 2. When a screen goes away, the later ones move
    // up.
    for (const CaptureSource &s : sources)
        if (s.type == CaptureSourceType::screen)
            out.append(SourceTileValue{s.id,
                                       localizedPick(chinese, "屏幕 ", "Screen ") + QString::number(out.size() + 1),
                                       thumbnailUrl(s.thumbnail), true, s.id == selected});
    return out;
}

QList<SourceTileValue> windowTiles(const QList<CaptureSource> &sources, const QString &selected)
{
    // Pointers into `sources` avoid moving whole entries with their thumbnails during the sort.
    QList<const CaptureSource *> shown;
    for (const CaptureSource &s : sources)
        if (s.type == CaptureSourceType::window && !s.name.trimmed().isEmpty() && !isOwnWindowTitle(s.name))
            shown.append(&s);
    // Stable, so windows with the same title keep their order and don't swap places between two
    // builds. Titles compare by character code, which puts "Zed" before "alpha".
    std::stable_sort(shown.begin(), shown.end(),
                     [](const CaptureSource *a, const CaptureSource *b) { return a->name < b->name; });
    QList<SourceTileValue> out;
    for (const CaptureSource *s : shown)
        out.append(SourceTileValue{s->id, s->name, thumbnailUrl(s->thumbnail), false, s->id == selected});
    return out;
}

QString sharerBadgeText(const QString &name, bool chinese)
{
    return name + (chinese ? QStringLiteral(" 正在共享屏幕") : QStringLiteral(" is sharing their screen"));
}

Zoom doubleTapZoom(const Zoom &now, std::optional<QPointF> at)
{
    // The small margin above 1 lets a scale that is off by rounding still count as not zoomed, so
    // the double tap zooms in.
    if (now.scale > 1.01)
        return Zoom{};
    const QPointF point = at.value_or(QPointF(0, 0));
    // Scaled about the origin and then shifted, a point p lands at 2.5p - 1.5p = p, so the tapped
    // spot stays under the finger. A tap at (100, 40) gives the offset (-150, -60).
    return Zoom{2.5, -1.5 * point};
}

} // namespace share_views

// ---- the source picker ------------------------------------------------------------------------

SourcePickerState::SourcePickerState(QObject *parent) : ScreenState(parent), m_clock(Clock::system())
{
    start();
}

SourcePickerState::SourcePickerState(ProviderContainer &container, Clock &clock, QObject *parent)
    : ScreenState(container, parent), m_clock(clock)
{
    start();
}

SourcePickerState::~SourcePickerState() = default;

void SourcePickerState::start()
{
    watch(settingsProvider, [this](const AppSettings &s) {
        // Settings also change for other reasons, which need no redraw here.
        if (s.shareQuality == m_quality)
            return;
        m_quality = s.shareQuality;
        emit changed();
    });
    m_service = read(captureSourcesProvider);
    if (!m_service) {
        m_loading = false;
        return;
    }
    // Serves three streams, since each delivers a whole source. An unknown id goes to the end of
    // the order; a known one is overwritten and keeps its position.
    auto store = [this](const CaptureSource &s) {
        if (!m_sources.contains(s.id))
            m_order.append(s.id);
        m_sources.insert(s.id, s);
        emit changed();
    };
    // Listening starts before load(), so a source reported while the list is still being fetched
    // is not missed. load() merges its result into the same containers.
    keep(m_service->added().listen(store));
    keep(m_service->renamed().listen(store));
    keep(m_service->thumbnailChanged().listen(store));
    keep(m_service->removed().listen([this](const QString &id) {
        m_sources.remove(id);
        m_order.removeAll(id);
        // The selection must not name a source that is gone. No other source is chosen in its
        // place.
        if (m_selected == id)
            m_selected.reset();
        emit changed();
    }));
    (void)load();
    std::shared_ptr<CaptureSources> service = m_service;
    // The timer and the coroutine hold the service and not this object, so a refresh still running
    // does not depend on the picker. The service is a parameter because parameters are copied into
    // the coroutine frame, while captures would vanish with the temporary lambda.
    m_refresh = m_clock.periodic(std::chrono::milliseconds(kRefreshMs), [service] {
        (void)[](std::shared_ptr<CaptureSources> s) -> QCoro::Task<> {
            // A failed refresh is dropped; the tiles stay as they are and the next tick tries
            // again.
            try {
                co_await s->refresh();
            } catch (...) {
            }
        }(service);
    });
}

QCoro::Task<> SourcePickerState::load()
{
    QPointer<SourcePickerState> self(this);
    std::shared_ptr<CaptureSources> service = m_service;
    QList<CaptureSource> listed;
    bool ok = false;
    try {
        listed = co_await service->list(QSize(320, 180));
        ok = true;
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("Share sources unavailable: ") + QString::fromUtf8(e.what());
    }
    // The picker may have been closed or destroyed during the wait, so no member is touched before
    // this check.
    if (!self || !self->mounted())
        co_return;
    // After a failure, sources reported by the streams stay and nothing is preselected, but
    // loading still ends.
    if (ok) {
        for (const CaptureSource &s : listed) {
            if (!m_sources.contains(s.id))
                m_order.append(s.id);
            m_sources.insert(s.id, s);
        }
        // Preselects the first screen, unless the user chose something while the list was loading.
        // With windows only, nothing is selected.
        if (!m_selected)
            for (const CaptureSource &s : listed)
                if (s.type == CaptureSourceType::screen) {
                    m_selected = s.id;
                    break;
                }
    }
    m_loading = false;
    emit changed();
}

QList<CaptureSource> SourcePickerState::ordered() const
{
    QList<CaptureSource> out;
    // m_order alone decides the sequence. Code that adds or removes an id has to update both
    // containers, or value() would return an empty source here.
    for (const QString &id : m_order)
        out.append(m_sources.value(id));
    return out;
}

QList<SourceTileValue> SourcePickerState::screens() const
{
    return share_views::screenTiles(ordered(), selectedId(), appShowsChinese());
}

QList<SourceTileValue> SourcePickerState::windows() const
{
    return share_views::windowTiles(ordered(), selectedId());
}

QList<QualityOption> SourcePickerState::qualities() const
{
    return shareQualityOptions(m_quality, appShowsChinese());
}

QString SourcePickerState::qualityDescription() const
{
    return shareQualityDescription(m_quality);
}

void SourcePickerState::select(const QString &id)
{
    // A click can arrive for a source that was just removed; it is ignored.
    if (!m_sources.contains(id) || m_selected == id)
        return;
    m_selected = id;
    emit changed();
}

void SourcePickerState::pickQuality(int quality)
{
    // The range test relies on Auto being the lowest and Saver the highest value of the enum.
    if (quality < int(ShareQuality::Auto) || quality > int(ShareQuality::Saver))
        return;
    notifier(settingsProvider)->setQualities(ShareQuality(quality));
}

// ---- the share bar ------------------------------------------------------------------------------

ShareBarState::ShareBarState(QObject *parent) : ScreenState(parent)
{
    start();
}

ShareBarState::ShareBarState(ProviderContainer &container, QObject *parent) : ScreenState(container, parent)
{
    start();
}

void ShareBarState::start()
{
    watch(callStateProvider, [this](const CallState &s) {
        // The call state changes for many reasons; the bar only redraws for the start time and the
        // microphone.
        const double started = s.startedAt ? double(*s.startedAt) : 0;
        if (started == m_startedAt && s.mic == m_mic)
            return;
        m_startedAt = started;
        m_mic = s.mic;
        emit changed();
    });
    watch(settingsProvider, [this](const AppSettings &s) {
        if (s.shareQuality == m_quality)
            return;
        m_quality = s.shareQuality;
        emit changed();
    });
    // Nothing is stored, because hasController() reads the provider each time.
    watch(callControllerProvider, [this](const std::shared_ptr<CallController> &) { emit changed(); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &ShareBarState::changed);
}

QString ShareBarState::qualityLabel() const
{
    return shareQualityLabel(m_quality);
}

QList<QualityOption> ShareBarState::qualities() const
{
    return shareQualityOptions(m_quality, appShowsChinese());
}

bool ShareBarState::hasController() const
{
    return bool(read(callControllerProvider));
}

void ShareBarState::setExpanded(bool open)
{
    (void)expand(open);
}

// The order differs by direction. Opening enlarges the window first and then shows the content,
// closing hides the content first and then shrinks the window, so the open content is not squeezed
// into the small size.
QCoro::Task<> ShareBarState::expand(bool open)
{
    QPointer<ShareBarState> self(this);
    const std::shared_ptr<Desktop> desktop = read(desktopProvider);
    if (open) {
        if (desktop) {
            const SharedResult<> resized = desktop->resizeShareBar(kOpen);
            co_await resized;
        }
        // After the wait the bar may be gone, or another call may have opened it already.
        if (self && self->mounted() && !self->m_expanded) {
            self->m_expanded = true;
            emit self->changed();
        }
        co_return;
    }
    if (m_expanded) {
        m_expanded = false;
        emit changed();
    }
    if (desktop) {
        const SharedResult<> resized = desktop->resizeShareBar(kClosed);
        co_await resized;
    }
}

void ShareBarState::pickQuality(int quality)
{
    if (quality < int(ShareQuality::Auto) || quality > int(ShareQuality::Saver))
        return;
    notifier(settingsProvider)->setQualities(ShareQuality(quality));
    setExpanded(false);
}

void ShareBarState::toggleMic()
{
    if (const std::shared_ptr<CallController> controller = read(callControllerProvider))
        (void)controller->toggleMic();
}

void ShareBarState::stopSharing()
{
    if (const std::shared_ptr<CallController> controller = read(callControllerProvider))
        (void)controller->stopScreenShare();
}

// ---- the shared screen ----------------------------------------------------------------------------

SharedScreenViewState::SharedScreenViewState(QObject *parent) : ScreenState(parent), m_clock(Clock::system())
{
    start();
}

SharedScreenViewState::SharedScreenViewState(ProviderContainer &container, Clock &clock, QObject *parent)
    : ScreenState(container, parent), m_clock(clock)
{
    start();
}

SharedScreenViewState::~SharedScreenViewState()
{
    // Covers a view that is destroyed while full; otherwise the desktop would be left in full
    // screen.
    if (m_full)
        leaveFull();
    m_hide.reset();
}

void SharedScreenViewState::start()
{
    watch(settingsProvider, [this](const AppSettings &s) {
        if (s.watchQuality == m_quality)
            return;
        m_quality = s.watchQuality;
        emit changed();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &SharedScreenViewState::changed);
}

void SharedScreenViewState::setFull(bool full)
{
    if (m_full == full)
        return;
    m_full = full;
    emit fullChanged();
    if (full)
        enterFull();
    else
        leaveFull();
}

void SharedScreenViewState::setSharerName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit changed();
}

QString SharedScreenViewState::badgeText() const
{
    return share_views::sharerBadgeText(m_name, appShowsChinese());
}

QString SharedScreenViewState::qualityLabel() const
{
    return watchQualityLabel(m_quality, appShowsChinese());
}

QList<QualityOption> SharedScreenViewState::qualities() const
{
    return watchQualityOptions(m_quality, appShowsChinese());
}

void SharedScreenViewState::resetZoom()
{
    if (m_zoom == share_views::Zoom{})
        return;
    m_zoom = {};
    emit zoomChanged();
}

void SharedScreenViewState::enterFull()
{
    // An offset fits the view size it was made at, so the zoom starts over when the size changes;
    // leaveFull() does the same.
    resetZoom();
    showControls();
    if (const std::shared_ptr<Desktop> desktop = read(desktopProvider))
        desktop->setFullScreen(true);
}

void SharedScreenViewState::leaveFull()
{
    m_hide.reset();
    resetZoom();
    if (const std::shared_ptr<Desktop> desktop = read(desktopProvider))
        desktop->setFullScreen(false);
}

void SharedScreenViewState::showControls()
{
    // The old timer goes first, so an earlier deadline can't hide controls that were just asked
    // for. Each call thus gives a full new countdown.
    m_hide.reset();
    if (!m_controls) {
        m_controls = true;
        emit changed();
    }
    m_hide = m_clock.singleShot(std::chrono::milliseconds(kHideMs), [this] {
        if (m_controls) {
            m_controls = false;
            emit changed();
        }
    });
}

void SharedScreenViewState::tap()
{
    if (!m_full) {
        // The state does not switch by itself: it sends a request, and the change comes back
        // through setFull().
        emit fullRequested(true);
        return;
    }
    if (m_controls) {
        m_hide.reset();
        m_controls = false;
        emit changed();
    } else {
        showControls();
    }
}

// Only records the spot, so it has to come before doubleTap(), which zooms around it. The spot is
// kept until the next one replaces it.
void SharedScreenViewState::doubleTapDown(double x, double y)
{
    m_doubleTapAt = QPointF(x, y);
}

void SharedScreenViewState::doubleTap()
{
    const share_views::Zoom next = share_views::doubleTapZoom(m_zoom, m_doubleTapAt);
    if (next == m_zoom)
        return;
    m_zoom = next;
    emit zoomChanged();
}

void SharedScreenViewState::setZoom(double scale, double x, double y)
{
    // Scale and offset arrive together, so one gesture step gives one signal.
    const share_views::Zoom next{scale, QPointF(x, y)};
    if (next == m_zoom)
        return;
    m_zoom = next;
    emit zoomChanged();
}

void SharedScreenViewState::qualitySheetOpened()
{
    // Stops the countdown so the controls stay while the sheet is open; qualitySheetClosed()
    // starts it again.
    m_hide.reset();
}

void SharedScreenViewState::pickWatchQuality(int quality)
{
    if (quality != int(WatchQuality::Auto) && quality != int(WatchQuality::Saver))
        return;
    // The share quality is passed as nullopt, since only the viewing quality was picked.
    notifier(settingsProvider)->setQualities(std::nullopt, WatchQuality(quality));
}

void SharedScreenViewState::qualitySheetClosed()
{
    // The embedded view needs no countdown, and the sheet may close because the whole view is
    // going away.
    if (m_full && mounted())
        showControls();
}

} // namespace velmora
