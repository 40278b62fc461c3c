#pragma once

// "Delete account": what deletion covers, the request after the identity is verified and
// confirmed, and the state of a request already made. The verification is kept for further
// attempts while it is fresh; a lost answer is settled by asking the service, never by
// sending the request again.

#include "core/json/json.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class SecurityProof;

class AccountDeletionPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString processingText READ processingText NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString referenceText READ referenceText NOTIFY changed)
    Q_PROPERTY(QString deadlineText READ deadlineText NOTIFY changed)
    Q_PROPERTY(QString reply READ reply NOTIFY changed)
public:
    explicit AccountDeletionPageState(QObject *parent = nullptr);
    explicit AccountDeletionPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~AccountDeletionPageState() override;

    AsyncFace face() const { return m_face; }
    QString processingText() const;
    bool pending() const;
    QString referenceText() const;
    QString deadlineText() const;
    QString reply() const;
    const SecurityProof *proof() const { return m_proof.get(); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void changed();

private:
    void start();
    QCoro::Task<> submitFlow();

    AsyncFace m_face;
    Json m_status = Json::object();
    std::shared_ptr<SecurityProof> m_proof;
};

} // namespace velmora
