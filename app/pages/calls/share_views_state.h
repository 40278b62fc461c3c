#pragma once

// The states of the screen-share views: the source picker (what to share, with live
// thumbnails, and the share quality), the share bar the window becomes while sharing, and the
// shared screen of another participant (embedded or full window, pan and zoom, viewing quality).

#include "calls/capture_sources.h"
#include "core/state/screen_state.h"
#include "pages/calls/call_views.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class ClockTimer;

// The desktop's capture sources; tests put a scripted one in.
extern const Provider<std::shared_ptr<CaptureSources>> captureSourcesProvider;

// One tile of the picker.
class SourceTileValue {
    Q_GADGET
    QML_VALUE_TYPE(sourceTileValue)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString thumbnail MEMBER thumbnail CONSTANT) // a data: URL, empty for the icon
    Q_PROPERTY(bool screen MEMBER screen CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)
public:
    QString id;
    QString label;
    QString thumbnail;
    bool screen = true;
    bool selected = false;
    bool operator==(const SourceTileValue &) const = default;
};

namespace share_views {

// Window titles of this app and its sibling program, never offered.
bool isOwnWindowTitle(const QString &name);
// Screens in stored order, labelled "屏幕 N"/"Screen N".
QList<SourceTileValue> screenTiles(const QList<CaptureSource> &sources, const QString &selected, bool chinese);
// Named windows that are not ours, sorted by name.
QList<SourceTileValue> windowTiles(const QList<CaptureSource> &sources, const QString &selected);
// "Name 正在共享屏幕" / "Name is sharing their screen" (the name may be empty).
QString sharerBadgeText(const QString &name, bool chinese);

struct Zoom {
    double scale = 1;
    QPointF translation;
    bool operator==(const Zoom &) const = default;
};
// A double tap: back to the whole picture when zoomed beyond 1.01, else 2.5 around the point.
Zoom doubleTapZoom(const Zoom &now, std::optional<QPointF> at);

} // namespace share_views

class SourcePickerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QList<velmora::SourceTileValue> screens READ screens NOTIFY changed)
    Q_PROPERTY(QList<velmora::SourceTileValue> windows READ windows NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
    Q_PROPERTY(QList<velmora::QualityOption> qualities READ qualities NOTIFY changed)
    Q_PROPERTY(QString qualityDescription READ qualityDescription NOTIFY changed)
public:
    static constexpr int kRefreshMs = 3000;

    explicit SourcePickerState(QObject *parent = nullptr);
    SourcePickerState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~SourcePickerState() override;

    bool loading() const { return m_loading; }
    QList<SourceTileValue> screens() const;
    QList<SourceTileValue> windows() const;
    QString selectedId() const { return m_selected.value_or(QString()); }
    bool canShare() const { return m_selected.has_value(); }
    QList<QualityOption> qualities() const;
    QString qualityDescription() const;

    Q_INVOKABLE void select(const QString &id);
    // Stored at once, also when the picker is then cancelled.
    Q_INVOKABLE void pickQuality(int quality);

signals:
    void changed();

private:
    void start();
    QCoro::Task<> load();
    QList<CaptureSource> ordered() const;

    Clock &m_clock;
    std::shared_ptr<CaptureSources> m_service;
    QList<QString> m_order; // insertion order of the ids
    QMap<QString, CaptureSource> m_sources;
    std::unique_ptr<ClockTimer> m_refresh;
    std::optional<QString> m_selected;
    bool m_loading = true;
    ShareQuality m_quality = ShareQuality::Auto;
};

class ShareBarState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
    Q_PROPERTY(QList<velmora::QualityOption> qualities READ qualities NOTIFY changed)
    Q_PROPERTY(bool mic READ mic NOTIFY changed)
    Q_PROPERTY(double startedAt READ startedAt NOTIFY changed)
    Q_PROPERTY(bool hasController READ hasController NOTIFY changed)
public:
    static constexpr QSize kClosed{520, 60};
    static constexpr QSize kOpen{520, 276};

    explicit ShareBarState(QObject *parent = nullptr);
    explicit ShareBarState(ProviderContainer &container, QObject *parent = nullptr);

    bool expanded() const { return m_expanded; }
    QString qualityLabel() const;
    QList<QualityOption> qualities() const;
    bool mic() const { return m_mic; }
    double startedAt() const { return m_startedAt; }
    bool hasController() const;

    // Opening grows the window first, closing hides the rows first: no frame shows rows in a
    // 60-high window.
    Q_INVOKABLE void setExpanded(bool open);
    Q_INVOKABLE void pickQuality(int quality);
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void stopSharing();

signals:
    void changed();

private:
    void start();
    QCoro::Task<> expand(bool open);

    bool m_expanded = false;
    bool m_mic = true;
    double m_startedAt = 0;
    ShareQuality m_quality = ShareQuality::Auto;
};

class SharedScreenViewState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool full READ full WRITE setFull NOTIFY fullChanged)
    Q_PROPERTY(QString sharerName READ sharerName WRITE setSharerName NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
    Q_PROPERTY(QList<velmora::QualityOption> qualities READ qualities NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY zoomChanged)
    Q_PROPERTY(double translateX READ translateX NOTIFY zoomChanged)
    Q_PROPERTY(double translateY READ translateY NOTIFY zoomChanged)
public:
    static constexpr int kHideMs = 4000;

    explicit SharedScreenViewState(QObject *parent = nullptr);
    SharedScreenViewState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~SharedScreenViewState() override;

    bool full() const { return m_full; }
    // Becoming full enters the window's full screen; leaving (or going away) restores it.
    void setFull(bool full);
    QString sharerName() const { return m_name; }
    void setSharerName(const QString &name);
    QString badgeText() const;
    QString qualityLabel() const;
    QList<QualityOption> qualities() const;
    bool controlsVisible() const { return m_controls; }
    double scale() const { return m_zoom.scale; }
    double translateX() const { return m_zoom.translation.x(); }
    double translateY() const { return m_zoom.translation.y(); }

    // A click: asks for the full window when embedded; in full view shows or hides the bar.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void doubleTapDown(double x, double y);
    Q_INVOKABLE void doubleTap();
    // The user zoomed by other means (wheel, pinch).
    Q_INVOKABLE void setZoom(double scale, double x, double y);
    // The quality chip: the hide timer waits while the sheet is open.
    Q_INVOKABLE void qualitySheetOpened();
    Q_INVOKABLE void pickWatchQuality(int quality);
    Q_INVOKABLE void qualitySheetClosed();
    Q_INVOKABLE void showControls();

signals:
    void fullChanged();
    void changed();
    void zoomChanged();
    // What the view asks of the call screen: fill the window (true) or leave it.
    void fullRequested(bool full);

private:
    void start();
    void enterFull();
    void leaveFull();
    void resetZoom();

    Clock &m_clock;
    bool m_full = false;
    bool m_started = false;
    QString m_name;
    WatchQuality m_quality = WatchQuality::Auto;
    bool m_controls = true;
    std::unique_ptr<ClockTimer> m_hide;
    share_views::Zoom m_zoom;
    std::optional<QPointF> m_doubleTapAt;
};

} // namespace velmora
