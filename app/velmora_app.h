#pragma once

// The root of the signed-in app: applies the settings to the whole app (the four themes,
// language, text size, bold text, reduced motion, haptics), hands the router to its view,
// tells the session renewal whether the window is in the foreground, and raises the app-wide
// snack bars.

#include "core/state/screen_state.h"
#include "state/settings/app_settings.h"

#include <QPointer>
#include <functional>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

class QQuickWindow;

namespace velmora {

class Router;
struct QelThemeData;

// The text scale of each font step, 0 … 7: 0.875 to 1.75 in steps of 0.125.
double textScaleFactor(int fontStep);
// A theme with every text style scaled by the factor and, with `bold`, at least bold.
QelThemeData scaledTextTheme(QelThemeData theme, double factor, bool bold);

class BackgroundHandoff;
class BrowserLogin;
class LocalBrowserLogin;
struct QrLoginCode;

class VelmoraAppState : public ScreenState {
    Q_OBJECT
    Q_MOC_INCLUDE("router/router.h")
    Q_MOC_INCLUDE(<QQuickWindow>)
    QML_ELEMENT
    Q_PROPERTY(velmora::Router *router READ router CONSTANT)
    // The window's title in the app's language.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Whether the window is shown and not minimised (the app is in the foreground).
    Q_PROPERTY(bool foreground READ foreground WRITE setForeground NOTIFY foregroundChanged)
    // The window whose frames notification clicks wait for.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit VelmoraAppState(QObject *parent = nullptr);
    explicit VelmoraAppState(ProviderContainer &container, QObject *parent = nullptr);
    ~VelmoraAppState() override;

    Router *router() const;
    QString title() const;
    bool foreground() const { return m_foreground; }
    void setForeground(bool foreground);
    QQuickWindow *window() const;
    void setWindow(QQuickWindow *window);
    // After the app went to the background (hidden or minimised), until it came back.
    bool background() const { return m_background; }
    // The machine woke from sleep: the realtime link is tried again at once.
    void systemResumed();
    // The loopback browser sign-in endpoint; none when it could not be made.
    LocalBrowserLogin *localBrowserLogin() const { return m_localBrowserLogin.get(); }

Q_SIGNALS:
    void titleChanged();
    void foregroundChanged();
    void windowChanged();
    // A plain text snack bar, shown for 4 seconds.
    void snackBar(const QString &text);

private:
    void start();
    void apply(const AppSettings &settings);
    // The lifecycle line of the sync log, while there is an engine.
    void logLifecycle(const char *state);
    // A sign-in link the runner handed over: for the desktop sign-in controller while signed in.
    void onBrowserLink(const QString &link);
    void openStartLocation();
    QCoro::Task<> handOff(QrLoginCode code);
    // The loopback endpoint for the service's web pages; off when the service is not https.
    void startLocalBrowserLogin();
    static QCoro::Task<bool> browserSignedIn(QPointer<VelmoraAppState> self);
    static QCoro::Task<> handBrowserCode(QPointer<VelmoraAppState> self, QrLoginCode code,
                                         std::function<bool()> isActive);

    std::shared_ptr<Router> m_router;
    bool m_startOpened = false;
    std::unique_ptr<BackgroundHandoff> m_handoff;
    std::unique_ptr<BrowserLogin> m_browserLogin;
    std::unique_ptr<LocalBrowserLogin> m_localBrowserLogin;
    QPointer<QQuickWindow> m_window;
    bool m_foreground = true;
    bool m_background = false;
    int m_fontStep = -1;
    bool m_bold = false;
};

} // namespace velmora
