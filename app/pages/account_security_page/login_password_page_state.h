#pragma once

// The login password page: a signed-in change behind identity verification (every device
// signs in again afterwards), or a reset with a code sent to the account's e-mail or phone.

#include "core/json/json.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class SecurityProof;

class LoginPasswordPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool forgot READ forgot WRITE setForgot NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString rulesText READ rulesText NOTIFY changed)
    // Forgotten-password mode: "email" or "mobile"; refused while busy.
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(QString contactLabel READ contactLabel NOTIFY changed)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY changed)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
public:
    explicit LoginPasswordPageState(QObject *parent = nullptr);
    explicit LoginPasswordPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~LoginPasswordPageState() override;

    bool forgot() const { return m_forgot; }
    void setForgot(bool forgot);
    AsyncFace face() const { return m_face; }
    QString title() const;
    QString rulesText() const;
    QString method() const { return m_method; }
    void setMethod(const QString &method);
    QString contactLabel() const;
    QString codeLabel() const;
    QString contact() const { return m_contact; }
    void setContact(const QString &text);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text);
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString &text);
    const SecurityProof *proof() const { return m_proof.get(); }

    Q_INVOKABLE void send();
    Q_INVOKABLE void save();
    Q_INVOKABLE void retry();
    // Leaves the page: back to where it was opened from.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    // A change-mode page closes through its navigator.
    void closeRequested();

private:
    void start();
    QCoro::Task<> sendCode(QString method, QString contact);
    QCoro::Task<> saveFlow();
    QCoro::Task<> perform(std::shared_ptr<SecurityProof> proof);
    void finish();

    bool m_forgot = false;
    AsyncFace m_face;
    Json m_policy = Json::object();
    QString m_method = QStringLiteral("email");
    QString m_contact;
    QString m_code;
    QString m_newPassword;
    QString m_confirmation;
    std::shared_ptr<SecurityProof> m_proof;
    bool m_saving = false;
};

} // namespace velmora
