#include "main_window.h"

#include "core/config/app_config.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velmora"));
    QGuiApplication::setOrganizationName(QStringLiteral("kestrio"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("kestrio.com"));
    QGuiApplication::setApplicationVersion(velmora::appVersion());

    const auto options = velmora::runner::parseRunnerArguments(QGuiApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(options.error));
        return 2;
    }
    if (!options.serviceUrl.isEmpty())
        velmora::setServiceBaseUrl(options.serviceUrl);

    auto main = velmora::runner::createMainWindow();
    if (!main.window) {
        std::fprintf(stderr, "velmora: the application view failed to load\n");
        return 1;
    }
    main.window->show();
    return QGuiApplication::exec();
}
