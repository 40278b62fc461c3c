/*
 * Keeps the user's decision on the shipped policy in step between the preferences, the platform
 * hooks and the views. Decisions are stored as the policy version they were made for, so a new
 * version makes an old decision lapse. load restores the state at start; accept and decline tell
 * the platform first and then store the choice. Views reach the current consent through a
 * process-wide scope object, which is also the QML singleton.
 */
#include "privacy/privacy_consent.h"

#include "core/storage/preferences.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QThread>

namespace velmora {

namespace {

const QString kSaveFailed = QStringLiteral("无法保存隐私选择，请重试");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// what() carries the text as UTF-8 and must be decoded as such.
PrivacyConsentError::PrivacyConsentError(const QString &text) : std::runtime_error(text.toStdString()) {}

QCoro::Task<> syncNativeConsent(bool, QString)
{
    co_return;
}

QCoro::Task<bool> nativeConsentStatus()
{
    co_return true;
}

PrivacyConsent::PrivacyConsent(std::shared_ptr<Preferences> preferences, LegalPolicy policy, SyncHook sync,
                               StatusHook status, QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_policy(std::move(policy)),
      m_sync(std::move(sync)), m_status(std::move(status))
{
}

PrivacyConsent::~PrivacyConsent() = default;

bool PrivacyConsent::isDeclined() const
{
    return m_preferences->string(key(declinedKey)) == version();
}

// The platform is asked only when the stored version is the current one. With "1" stored and "2"
// shipped, the decision is false without asking, and the platform is told so.
QCoro::Task<> PrivacyConsent::load()
{
    const QString current = version();
    bool decision = false;
    if (m_preferences->string(key(acceptedKey)) == current)
        decision = co_await m_status();
    co_await m_sync(decision, current);
    m_accepted = decision;
}

QCoro::Task<> PrivacyConsent::accept()
{
    // The object may be destroyed while the hook is awaited; the guard is tested before members
    // are touched again.
    QPointer<PrivacyConsent> self(this);
    const QString current = version();
    co_await m_sync(true, current);
    if (!self)
        co_return;
    if (!m_preferences->setString(key(acceptedKey), current)) {
        // Takes back what the platform was told, so it does not hold a consent that was not
        // stored. The accepted flag has not been set yet and no signal is sent.
        co_await m_sync(false, current);
        throw PrivacyConsentError(kSaveFailed);
    }
    // A kept refusal of the same version would make isDeclined true beside the acceptance.
    m_preferences->remove(key(declinedKey));
    m_accepted = true;
    Q_EMIT changed();
}

QCoro::Task<> PrivacyConsent::decline()
{
    QPointer<PrivacyConsent> self(this);
    const QString current = version();
    co_await m_sync(false, current);
    if (!self)
        co_return;
    // Told to listeners before anything is stored, so the app behind the gate stops even if saving
    // fails.
    m_accepted = false;
    Q_EMIT changed();
    // A kept acceptance would let the app connect again at the next start, so a withdrawal
    // that cannot be stored is a failure, not a silent success.
    const bool removed = m_preferences->remove(key(acceptedKey));
    // Tried even when the removal failed; the error is thrown only after both steps.
    const bool stored = m_preferences->setString(key(declinedKey), current);
    // A second signal is needed because isDeclined reads the preferences, which have only now
    // changed.
    Q_EMIT changed();
    if (!removed || !stored)
        throw PrivacyConsentError(kSaveFailed);
}

// Null until a consent is set, and again once it is destroyed.
PrivacyConsent *PrivacyConsent::of()
{
    return PrivacyConsentScope::instance().consent();
}

PrivacyConsentScope &PrivacyConsentScope::instance()
{
    // Never deleted, so it outlives the engines and static destruction at exit.
    static PrivacyConsentScope *scope = new PrivacyConsentScope;
    return *scope;
}

// One engine at a time may use the singleton, and only on the scope's own thread; otherwise null
// is returned.
PrivacyConsentScope *PrivacyConsentScope::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    PrivacyConsentScope &self = instance();
    QJSEngine *engine = jsEngine ? jsEngine : qmlEngine;
    if (engine->thread() != self.thread()) {
        qWarning("PrivacyConsentScope: refused an engine on a foreign thread");
        return nullptr;
    }
    if (self.m_engine && self.m_engine != engine) {
        qWarning("PrivacyConsentScope: refused a second engine");
        return nullptr;
    }
    self.m_engine = engine;
    // Frees the place for a later engine.
    QObject::connect(engine, &QObject::destroyed, &self, [&self, engine] {
        if (self.m_engine == engine)
            self.m_engine = nullptr;
    });
    // The QML engine would otherwise take ownership of the object and delete it with itself.
    QJSEngine::setObjectOwnership(&self, QJSEngine::CppOwnership);
    return &self;
}

void PrivacyConsentScope::setConsent(PrivacyConsent *consent)
{
    if (m_consent == consent)
        return;
    m_consent = consent;
    Q_EMIT consentChanged();
}

} // namespace velmora
