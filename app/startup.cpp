/*
 * Takes the process from launch to its first screen in one coroutine: old data is migrated, the
 * preferences opened and the policy loaded, the consent loaded, the desktop prepared, and then the
 * phase is announced. A failed migration is logged and passed over, while a failure with the
 * preferences or the policy ends the sequence in the failed phase. After each wait, run() checks
 * that its object still exists before it touches a member again.
 */
#include "startup.h"

#include "app_logging.h"
#include "core/state/async_value.h"
#include "core/storage/preferences.h"
#include "core/time/clock.h"
#include "desktop/desktop.h"
#include "l10n/locale_rules.h"
#include "l10n/qml_singleton.h"
#include "platform/alerts.h"
#include "privacy/legal_policy.h"

#include <QDir>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QWindow>
#include <algorithm>

namespace velmora {

AppStartup::AppStartup(StartupOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

AppStartup::~AppStartup() = default;

AppStartup &AppStartup::instance()
{
    // Only the pointer is static and nothing here deletes the object, so no destructor runs among
    // the other statics at process exit.
    static AppStartup *startup = new AppStartup(StartupOptions{});
    return *startup;
}

AppStartup *AppStartup::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    static QmlSingletonGate gate;
    AppStartup &self = instance();
    return gate.admit(&self, jsEngine ? jsEngine : qmlEngine, "Startup", lcApp()) ? &self : nullptr;
}

void AppStartup::start()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
    // handle, so run() has reached its first suspension or its end when this returns.
    run();
}

QCoro::Task<> AppStartup::run()
{
    if (m_started)
        co_return;
    // Set before the first wait, so a second call made while the sequence is suspended returns
    // too, without waiting for the first to finish.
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
        qCWarning(lcApp).noquote()
            << QStringLiteral("Windows data migration failed: ") + exceptionText(migrationError);

    // Optional because it is filled inside the try block but moved into the consent after it; the
    // catch block returns, so it holds a value there.
    std::optional<LegalPolicy> policy;
    try {
        const QString config =
            QDir(m_options.folders().config).filePath(QString::fromLatin1(kProductFolderName));
        m_preferences = Preferences::open(QDir(config).filePath(m_options.files.preferences));
        policy.emplace(m_options.policyPath.isEmpty() ? loadLegalPolicy()
                                                      : loadLegalPolicy(m_options.policyPath));
    } catch (...) {
        // Stored before the signal, since the failure text has no signal of its own and is
        // announced by phaseChanged.
        m_failure = exceptionText(std::current_exception());
        qCCritical(lcApp).noquote() << QStringLiteral("Start-up failed: ") + m_failure;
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
    m_desktop = std::make_shared<Desktop>();
    m_alerts = std::make_shared<Alerts>();
    co_await prepareDesktop(m_desktop);
    if (!self)
        co_return;

    // The scope gets the consent before the phase turns Ready, so whatever reacts to phaseChanged
    // already finds it there.
    PrivacyConsentScope::instance().setConsent(m_consent);
    m_phase = Phase::Ready;
    Q_EMIT phaseChanged();
    qCInfo(lcApp).noquote() << (m_consent->accepted()
                                        ? QStringLiteral("Start-up finished; showing the app")
                                        : QStringLiteral(
                                              "Start-up finished; showing the privacy consent screen"));
}

namespace {

bool hasMainWindow()
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWindow *w) { return w->objectName() == QLatin1StringView("mainWindow"); });
}

} // namespace

// Polls at most 50 times with sleeps of 20 ms, about one second in all, and not at all when the
// window is already there. After that prepare() runs with or without a window. The shared pointer
// is taken by value, which keeps the desktop alive through the sleeps even if the start-up object
// goes away.
QCoro::Task<> prepareDesktop(std::shared_ptr<Desktop> desktop)
{
    // Start-up can reach here before the engine has made the window: wait for it a little.
    for (int turn = 0; turn < 50 && !hasMainWindow(); ++turn)
        co_await Clock::system().sleepFor(std::chrono::milliseconds(20));
    desktop->prepare();
    if (desktop->isEnabled())
        qCInfo(lcApp).noquote() << (desktop->hasTray() ? QStringLiteral("Desktop ready with its tray icon")
                                                       : QStringLiteral("Desktop ready without a tray icon"));
    else
        qCWarning(lcApp).noquote() << QStringLiteral("Desktop unavailable: no main window");
}

QString alertsProductName(const std::optional<QString> &storedLocale, const QStringList &systemLanguages)
{
    // A stored locale is compared as it stands and wins over the system: a stored "en" gives the
    // Latin name on a Chinese system.
    const QString language = storedLocale ? *storedLocale : resolveAppLanguage(std::nullopt, systemLanguages);
    return language == QLatin1String("zh") ? QStringLiteral("栖木邻里") : QStringLiteral("Qimu Linli");
}

} // namespace velmora
