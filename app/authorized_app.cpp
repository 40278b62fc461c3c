#include "authorized_app.h"

#include "core/state/providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "desktop/alert_controller.h"
#include "desktop/desktop.h"
#include "platform/alerts.h"
#include "state/updates/platform_updater.h"
#include "startup.h"

#include <QLocale>
#include <QPointer>

namespace velmora {

namespace {

// Sets up the notification service under the product's name.
QCoro::Task<> initAlerts(std::shared_ptr<Alerts> alerts, QString productName)
{
    if (alerts)
        co_await alerts->init(productName);
}

} // namespace

AuthorizedAppState::AuthorizedAppState(QObject *parent) : QObject(parent)
{
    prepare();
}

AuthorizedAppState::~AuthorizedAppState()
{
    if (ProviderContainer *container = ProviderContainer::current(); m_ready && container)
        container->dispose();
}

QCoro::Task<> AuthorizedAppState::prepare()
{
    QPointer<AuthorizedAppState> self(this);
    const std::shared_ptr<Preferences> preferences = AppStartup::instance().preferences();
    const std::optional<QString> locale =
        preferences ? preferences->string(QStringLiteral("settings.locale")) : std::nullopt;
    try {
        co_await initAlerts(AppStartup::instance().alerts(),
                            alertsProductName(locale, QLocale::system().uiLanguages()));
    } catch (...) {
        // The app is shown all the same.
    }
    if (!self)
        co_return;
    ProviderContainer *current = ProviderContainer::current();
    if (!current)
        co_return;
    ProviderContainer &container = *current;
    if (preferences)
        container.overrideWithValue(preferencesProvider, preferences);
    if (const std::shared_ptr<Desktop> &desktop = AppStartup::instance().desktop()) {
        container.overrideWithValue(desktopProvider, desktop);
        // The updater closes the window this way before the installer takes over.
        container.overrideWithValue(appQuitProvider, std::function<void()>([desktop] { desktop->quit(); }));
    }
    if (const std::shared_ptr<Alerts> &alerts = AppStartup::instance().alerts())
        container.overrideWithValue(alertsProvider, alerts);
    // Alerts, badge and tray follow the signed-in user for the whole life of the app.
    m_alertController = container.listen(alertControllerProvider, [](const auto &) {}, true);
    m_ready = true;
    Q_EMIT readyChanged();
}

} // namespace velmora
