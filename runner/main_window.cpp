/*
 * Turns the command line into options and builds the main engine with its window. Parsing only
 * fills a RunnerOptions, whose error a caller has to check before using the other fields. Creation
 * keeps a fixed order of messenger, app initialisation, root view and window settings, and a root
 * view that fails to load shows as a null window in the result.
 */
#include "main_window.h"

#include "app.h"
#include "platform/device_location.h"
#include "platform/method_channel.h"
#include "sign_in_link.h"

#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace velmora::runner {

QString mainWindowTitle()
{
    return QStringLiteral("栖木邻里");
}

// Walks the arguments after the program name. A repeated option overwrites its earlier value,
// while for sign-in links the first one is kept. An argument that matches no branch is skipped
// without an error, but the first bad value ends the parsing.
RunnerOptions parseRunnerArguments(const QStringList &arguments)
{
    RunnerOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1StringView("--service-url") ||
            arg.startsWith(QLatin1StringView("--service-url="))) {
            // Stays empty when the option is the last argument; the empty host then fails the
            // check below.
            QString value;
            if (arg.contains(QLatin1Char('='))) {
                // Cuts at the first equals sign only, so a value that holds further ones stays
                // whole.
                value = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            }
            const QUrl url(value, QUrl::StrictMode);
            const QString scheme = url.scheme();
            // Plain http would carry the session token in the clear: only to this machine.
            const QString host = url.host().toLower();
            const bool loopback = host == QLatin1StringView("localhost") || QHostAddress(host).isLoopback();
            if (!url.isValid() || host.isEmpty() ||
                (scheme != QLatin1StringView("https") && !(scheme == QLatin1StringView("http") && loopback))) {
                options.error =
                    QStringLiteral("--service-url needs an https address (http only for this machine)");
                return options;
            }
            options.serviceUrl = url;
        } else if (arg.startsWith(QLatin1StringView("--fixed-position="))) {
            const std::optional<CommunityPosition> position = parseFixedPosition(arg.section(QLatin1Char('='), 1));
            if (!position) {
                options.error = QStringLiteral("--fixed-position needs LAT,LON in degrees");
                return options;
            }
            options.fixedPosition = std::make_pair(position->latitude, position->longitude);
        } else if (arg == QLatin1StringView("--route") && i + 1 < arguments.size()) {
            options.startLocation = arguments.at(++i);
        } else if (arg.startsWith(QLatin1StringView("--route="))) {
            options.startLocation = arg.section(QLatin1Char('='), 1);
        } else if (arg == QLatin1StringView("--test-media")) {
            options.testMedia = true;
        } else if (arg == QLatin1StringView("--exit-after-first-frame")) {
            options.exitAfterFirstFrame = true;
        } else if (options.pendingLink.isEmpty() && isSignInLink(arg.toUtf8())) {
            options.pendingLink = arg;
        }
    }
    return options;
}

MainWindow createMainWindow()
{
    MainWindow result;
    result.engine = std::make_unique<QQmlApplicationEngine>();
    // The app's channels find the runner through the main engine's messenger from the start.
    ChannelMessenger::setMain(ChannelMessenger::forEngine(result.engine.get()));
    velmora::initializeApp(*result.engine);
    result.engine->load(velmora::appRootUrl());
    const auto roots = result.engine->rootObjects();
    // Both early returns hand back the engine with a null window, so callers test the window and
    // not the engine.
    if (roots.isEmpty())
        return result;
    auto *window = qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return result;
    velmora::followPageBackground(*window);
    window->setTitle(mainWindowTitle());
    window->setGeometry(QRect(kWindowX, kWindowY, kWindowWidth, kWindowHeight));
    result.window = window;
    return result;
}

} // namespace velmora::runner
