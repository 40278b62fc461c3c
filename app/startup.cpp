#include "startup.h"

#include "core/state/async_value.h"
#include "core/storage/preferences.h"
#include "l10n/locale_rules.h"
#include "privacy/legal_policy.h"

#include <QDir>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "velmora.app")
} // namespace

AppStartup::AppStartup(StartupOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

AppStartup::~AppStartup() = default;

AppStartup &AppStartup::instance()
{
    static AppStartup *startup = new AppStartup(StartupOptions{});
    return *startup;
}

AppStartup *AppStartup::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    AppStartup &self = instance();
    QJSEngine *engine = jsEngine ? jsEngine : qmlEngine;
    if (engine->thread() != self.thread()) {
        qWarning("Startup: refused an engine on a foreign thread");
        return nullptr;
    }
    if (self.m_engine && self.m_engine != engine) {
        qWarning("Startup: refused a second engine");
        return nullptr;
    }
    self.m_engine = engine;
    QObject::connect(engine, &QObject::destroyed, &self, [&self, engine] {
        if (self.m_engine == engine)
            self.m_engine = nullptr;
    });
    QJSEngine::setObjectOwnership(&self, QJSEngine::CppOwnership);
    return &self;
}

void AppStartup::start()
{
    run();
}

QCoro::Task<> AppStartup::run()
{
    if (m_started)
        co_return;
    m_started = true;
    QPointer<AppStartup> self(this);

    std::exception_ptr migrationError;
    try {
        co_await migrateWindowsData(m_options.folders(), m_options.files);
    } catch (...) {
        migrationError = std::current_exception();
    }
    if (!self)
        co_return;
    if (migrationError)
        qCWarning(lcStartup).noquote()
            << QStringLiteral("Windows data migration failed: ") + exceptionText(migrationError);

    std::optional<LegalPolicy> policy;
    try {
        const QString config =
            QDir(m_options.folders().config).filePath(QString::fromLatin1(kProductFolderName));
        m_preferences = Preferences::open(QDir(config).filePath(m_options.files.preferences));
        policy.emplace(m_options.policyPath.isEmpty() ? loadLegalPolicy()
                                                      : loadLegalPolicy(m_options.policyPath));
    } catch (...) {
        m_failure = exceptionText(std::current_exception());
        qCCritical(lcStartup).noquote() << QStringLiteral("Start-up failed: ") + m_failure;
        m_phase = Phase::Failed;
        Q_EMIT phaseChanged();
        co_return;
    }

    m_consent =
        new PrivacyConsent(m_preferences, std::move(*policy), syncNativeConsent, nativeConsentStatus, this);
    try {
        co_await m_consent->load();
    } catch (...) {
        // The consent then stays missing and the consent screen is shown.
    }
    if (!self)
        co_return;
    co_await prepareDesktop();
    if (!self)
        co_return;

    PrivacyConsentScope::instance().setConsent(m_consent);
    m_phase = Phase::Ready;
    Q_EMIT phaseChanged();
    qCInfo(lcStartup).noquote() << (m_consent->accepted()
                                        ? QStringLiteral("Start-up finished; showing the app")
                                        : QStringLiteral(
                                              "Start-up finished; showing the privacy consent screen"));
}

QCoro::Task<> prepareDesktop()
{
    co_return;
}

QString alertsProductName(const std::optional<QString> &storedLocale, const QStringList &systemLanguages)
{
    const QString language = storedLocale ? *storedLocale : resolveAppLanguage(std::nullopt, systemLanguages);
    return language == QLatin1String("zh") ? QStringLiteral("栖木邻里") : QStringLiteral("Qimu Linli");
}

} // namespace velmora
