#include "authorized_app.h"

#include "core/state/providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "startup.h"

#include <QLocale>
#include <QPointer>

namespace velmora {

namespace {

// Sets up the notification service under the product's name. The notification layer is not
// part of the app yet; until it is, there is nothing to set up.
QCoro::Task<> initAlerts(QString productName)
{
    Q_UNUSED(productName);
    co_return;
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
        co_await initAlerts(alertsProductName(locale, QLocale::system().uiLanguages()));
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
    m_ready = true;
    Q_EMIT readyChanged();
}

} // namespace velmora
