#pragma once

// Identity verification before a protected account change: the page asks for the login
// password (and an authenticator or recovery code once one is linked), verifies a proof
// with the service and hands that proof to the flow that asked for it.

#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class SecurityProof;
class ViewContext;

class ReauthenticatePageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by requireSecurityProof")
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool showsCode READ showsCode NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
public:
    using Result = std::shared_ptr<std::shared_ptr<SecurityProof>>;
    ReauthenticatePageState(ProviderContainer &container, QString purpose, QString target, Result result,
                            QObject *parent = nullptr);
    ~ReauthenticatePageState() override;

    AsyncFace face() const { return m_face; }
    // The summary says an authenticator is linked, or the service asked for a code.
    bool showsCode() const;
    QString intro() const;
    QString passwordError() const { return m_passwordError; }
    QString codeError() const { return m_codeError; }
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    // The proof the next submit verifies (made at the first one), for tests.
    const SecurityProof *proof() const { return m_proof.get(); }

    Q_INVOKABLE void submit();
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();
    // The proof was verified: the page closes with it.
    void verified();

private:
    QCoro::Task<> verifyProof(bool withCode);
    void handleFailure(std::exception_ptr error);

    QString m_purpose;
    QString m_target;
    Result m_result;
    std::shared_ptr<SecurityProof> m_proof;
    AsyncFace m_face;
    bool m_mfaBound = false;
    bool m_mfaShown = false;
    QString m_passwordError;
    QString m_codeError;
    QString m_password;
    QString m_code;
};

// Opens the verification page for the purpose (and the new contact it is bound to) and
// answers the verified proof, or null when the user leaves without verifying (or the
// caller's view closed meanwhile). The container outlives every page.
QCoro::Task<std::shared_ptr<SecurityProof>> requireSecurityProof(ViewContext context, ProviderContainer &container,
                                                                 QString purpose, QString target = {});

} // namespace velmora
