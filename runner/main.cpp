/*
 * Starts the desktop runner: the command line is parsed, a single instance is claimed, and only
 * then is the app configured and its window created and shown. Settings from the options go in
 * before the engine window is created, while the handlers for later starts are attached after it,
 * because they act on that window. The exit code is 2 for a usage error, 1 when the view fails to
 * load and 0 after handing over to a running instance.
 */
#include "engine_window.h"
#include "first_frame_exit.h"
#include "linux/single_instance.h"
#include "main_window.h"
#include "sign_in_link.h"

#include "calls/call_providers.h"
#include "core/config/app_config.h"
#include "core/config/start_location.h"
#include "platform/device_location.h"

#include <QApplication>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Widgets for the tray icon and its menu.
    QApplication application(argc, argv);
    // QStandardPaths and QSettings build their locations from these names, so they are set before
    // anything can ask for a path.
    QGuiApplication::setApplicationName(QStringLiteral("velmora"));
    QGuiApplication::setOrganizationName(QStringLiteral("kestrio"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("kestrio.com"));
    QGuiApplication::setApplicationVersion(velmora::appVersion());

    const auto options = velmora::runner::parseRunnerArguments(QGuiApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(options.error));
        return 2;
    }
    const QByteArray link = options.pendingLink.toUtf8();
    velmora::runner::PendingLoginLink::set(link);

    // One instance per user: a later start hands its link to the first and leaves.
    velmora::runner::SingleInstance instance;
    if (!instance.claim()) {
        instance.forwardToFirst(link);
        return 0;
    }

    if (!options.serviceUrl.isEmpty())
        velmora::setServiceBaseUrl(options.serviceUrl);
    velmora::setStartLocation(options.startLocation);
    if (options.fixedPosition)
        velmora::setFixedDevicePosition(
            velmora::CommunityPosition{options.fixedPosition->first, options.fixedPosition->second});
    if (options.testMedia)
        velmora::useTestCallMedia();

    velmora::runner::EngineWindow main;
    if (!main.create()) {
        std::fprintf(stderr, "velmora: the application view failed to load\n");
        return 1;
    }
    instance.setLinkHandler(
        [&main](const QByteArray &forwarded) { return main.acceptForwardedLink(forwarded); });
    instance.setActivationHandler([&main] { main.activate(); });
    // Hooked up before show(), so that the first frame cannot pass unseen.
    if (options.exitAfterFirstFrame)
        velmora::runner::exitAfterFirstFrame(main.mainWindow());
    main.mainWindow()->show();
    return QGuiApplication::exec();
}
