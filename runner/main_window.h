#pragma once

#include <QQmlApplicationEngine>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>
#include <memory>

class QQuickWindow;

namespace velmora::runner {

inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
QString mainWindowTitle();

struct RunnerOptions {
    QUrl serviceUrl;     // --service-url, empty when not given
    QString pendingLink; // the first sibling sign-in link of the command line
    // --fixed-position=LAT,LON: the place a machine without a location service reports.
    std::optional<std::pair<double, double>> fixedPosition;
    // --test-media: test pictures and tones in place of the camera, microphone and screen in
    // calls, for a machine without devices (scripts/run --call-peer on a headless machine).
    bool testMedia = false;
    // --exit-after-first-frame, for the start-up benchmark only: print the monotonic clock
    // at the main window's first frame and quit.
    bool exitAfterFirstFrame = false;
    // --route PATH: the page opened once signed in ("/scan", a route such as "/me").
    QString startLocation;
    QString error;       // a usage error, empty when the arguments were fine
};

RunnerOptions parseRunnerArguments(const QStringList &arguments);

// The engine with the application library loaded, and its main window.
struct MainWindow {
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr; // owned by the engine
};

// Creates the engine, loads the app's root view and places the window (not yet shown).
// Returns a window of null when the root view failed to load.
MainWindow createMainWindow();

} // namespace velmora::runner
