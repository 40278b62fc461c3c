#pragma once

// The user's own profile: photo (picked, cropped, uploaded, or removed), name, account,
// signature and the way to the QR card. Every change goes to the service first; the page shows
// the session user and the reloaded signature, never values of its own.

#include "core/state/providers.h"
#include "data/app_user.h"
#include "ui/page_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProfilePageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(double userId READ userIdNumber NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    // "" while it loads, "未设置" / "Not set" when empty.
    Q_PROPERTY(QString signatureText READ signatureText NOTIFY changed)
    Q_PROPERTY(bool signatureLoaded READ signatureLoaded NOTIFY changed)
public:
    explicit ProfilePageState(QObject *parent = nullptr);
    explicit ProfilePageState(ProviderContainer &container, QObject *parent = nullptr);

    bool hasUser() const { return m_user.has_value(); }
    double userIdNumber() const { return m_user ? double(m_user->id) : 0; }
    QString name() const { return m_user ? m_user->name : QString(); }
    QString account() const { return m_user ? m_user->account : QString(); }
    QString avatar() const { return m_user ? m_user->avatar : QString(); }
    QString signatureText() const;
    bool signatureLoaded() const { return m_signature.has_value(); }

    Q_INVOKABLE void changeAvatar() { (void)avatarTask(); }
    Q_INVOKABLE void changeName() { (void)nameTask(); }
    Q_INVOKABLE void changeSignature() { (void)signatureTask(); }
    Q_INVOKABLE void copyAccount();
    Q_INVOKABLE void openCard();

    QCoro::Task<> avatarTask();
    QCoro::Task<> nameTask();
    QCoro::Task<> signatureTask();

signals:
    void changed();

private:
    void start();
    void followSignature();
    QCoro::Task<> uploadAvatar(QString path);

    std::optional<AppUser> m_user;
    std::optional<QString> m_signature;
    qint64 m_signatureOf = 0;
    ProviderSubscription m_signatureWatch;
};

} // namespace velmora
