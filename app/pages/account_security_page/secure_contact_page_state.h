#pragma once

// The phone number or e-mail page: verify the identity for the new contact, send the codes,
// and confirm with the new contact's code (and the old one's while no authenticator is
// linked).

#include "core/json/json.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class SecurityProof;

class SecureContactPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    // The phone kind when true, else the e-mail kind; set once by the page.
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool showsSmsNote READ showsSmsNote NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QString contactLabel READ contactLabel NOTIFY changed)
    Q_PROPERTY(bool showsOldCode READ showsOldCode NOTIFY changed)
    Q_PROPERTY(QString oldCodeLabel READ oldCodeLabel NOTIFY changed)
    Q_PROPERTY(QString newCodeLabel READ newCodeLabel NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool okEnabled READ okEnabled NOTIFY changed)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY changed)
    Q_PROPERTY(QString newCode READ newCode WRITE setNewCode NOTIFY changed)
    Q_PROPERTY(QString oldCode READ oldCode WRITE setOldCode NOTIFY changed)
public:
    explicit SecureContactPageState(QObject *parent = nullptr);
    explicit SecureContactPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~SecureContactPageState() override;

    bool mobile() const { return m_mobile; }
    void setMobile(bool mobile);
    AsyncFace face() const { return m_face; }
    QString title() const;
    QString statusText() const;
    bool showsSmsNote() const;
    QString intro() const;
    QString contactLabel() const;
    bool showsOldCode() const;
    QString oldCodeLabel() const;
    QString newCodeLabel() const;
    QString sendLabel() const;
    bool sendEnabled() const;
    bool okEnabled() const;
    QString contact() const { return m_contact; }
    // Every edit drops the proof: it is bound to the contact it was verified for.
    void setContact(const QString &text);
    QString newCode() const { return m_newCode; }
    void setNewCode(const QString &text);
    QString oldCode() const { return m_oldCode; }
    void setOldCode(const QString &text);
    const SecurityProof *proof() const { return m_proof.get(); }

    Q_INVOKABLE void send();
    Q_INVOKABLE void save();
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void watchStatus();
    QString kind() const;
    QCoro::Task<> sendFlow();
    QCoro::Task<> sendCodes(std::shared_ptr<SecurityProof> proof);
    QCoro::Task<> change(std::shared_ptr<SecurityProof> proof, QString newCode, QString oldCode);

    bool m_mobile = false;
    bool m_watching = false;
    AsyncFace m_face;
    Json m_status = Json::object();
    QString m_contact;
    QString m_newCode;
    QString m_oldCode;
    std::shared_ptr<SecurityProof> m_proof;
    bool m_verifying = false;
};

} // namespace velmora
