#pragma once

#include "privacy/legal_policy.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QJSEngine;
class QQmlEngine;

namespace velmora {

class Preferences;

// A decision that could not be saved; the text is shown to the user as it is.
class PrivacyConsentError : public std::runtime_error {
public:
    explicit PrivacyConsentError(const QString &text);
};

// Tells the platform of the consent decision; does nothing on the desktop.
QCoro::Task<> syncNativeConsent(bool accepted, QString version);
// Whether the platform still holds the consent; always true on the desktop.
QCoro::Task<bool> nativeConsentStatus();

// Whether the user accepted the shipped policy's version. The app behind the privacy gate runs
// only while `accepted`; declining (or withdrawing later) returns to the consent screen and
// nothing connects to the service until the user accepts.
class PrivacyConsent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by start-up")
    Q_PROPERTY(bool accepted READ accepted NOTIFY changed)
    Q_PROPERTY(bool declined READ isDeclined NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    static constexpr const char *acceptedKey = "privacy.accepted_version";
    static constexpr const char *declinedKey = "privacy.declined_version";

    using SyncHook = std::function<QCoro::Task<>(bool accepted, QString version)>;
    using StatusHook = std::function<QCoro::Task<bool>()>;

    PrivacyConsent(std::shared_ptr<Preferences> preferences, LegalPolicy policy,
                   SyncHook sync = syncNativeConsent, StatusHook status = nativeConsentStatus,
                   QObject *parent = nullptr);
    ~PrivacyConsent() override;

    // Evaluates the stored decision at start; listeners are not told.
    QCoro::Task<> load();
    // Failures (PrivacyConsentError when the choice could not be stored) propagate.
    QCoro::Task<> accept();
    QCoro::Task<> decline();

    bool accepted() const { return m_accepted; }
    bool isDeclined() const;
    QString version() const { return m_policy.version(); }
    const LegalPolicy &policy() const { return m_policy; }
    const std::shared_ptr<Preferences> &preferences() const { return m_preferences; }

    Q_INVOKABLE QString documentTitle(const QString &key) const { return policyDocumentTitle(key); }
    Q_INVOKABLE QString documentBody(const QString &key) const { return policyDocumentBody(m_policy, key); }

    // The consent of the privacy gate, for every view below it.
    static PrivacyConsent *of();

Q_SIGNALS:
    void changed();

private:
    friend class PrivacyConsentScope;
    std::shared_ptr<Preferences> m_preferences;
    LegalPolicy m_policy;
    SyncHook m_sync;
    StatusHook m_status;
    bool m_accepted = false;
};

// Makes the gate's consent reachable from every view below it (QML: PrivacyConsentScope.consent).
class PrivacyConsentScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(velmora::PrivacyConsent *consent READ consent NOTIFY consentChanged)

public:
    static PrivacyConsentScope &instance();
    static PrivacyConsentScope *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    PrivacyConsent *consent() const { return m_consent; }
    void setConsent(PrivacyConsent *consent);

Q_SIGNALS:
    void consentChanged();

private:
    PrivacyConsentScope() = default;
    QPointer<PrivacyConsent> m_consent;
    QJSEngine *m_engine = nullptr;
};

} // namespace velmora
