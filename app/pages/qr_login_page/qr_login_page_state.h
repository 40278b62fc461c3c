#pragma once

// "Confirm browser sign-in": the request of a scanned computer, its device, address and
// six-digit matching code, approved or rejected by the user. A new signed-in account or a
// new code starts afresh.

#include "core/json/json.h"
#include "data/qr_login.h"
#include "pages/qr_login_page/qr_login_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class QrLoginPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::QrLoginFace face READ face NOTIFY changed)
    Q_PROPERTY(QString host READ host CONSTANT)
    Q_PROPERTY(QString pendingDecision READ pendingDecision NOTIFY changed)
public:
    explicit QrLoginPageState(QObject *parent = nullptr);
    QrLoginPageState(ProviderContainer &container, QrLoginCode code, QObject *parent = nullptr);

    QrLoginFace face() const;
    QString host() const;
    QString pendingDecision() const { return m_pendingDecision; }

    // The code the page confirms (from the scan); starts loading.
    Q_INVOKABLE void open(const QString &id, const QString &secret);
    Q_INVOKABLE void load();
    // "approve" or "reject".
    Q_INVOKABLE void decide(const QString &decision);

Q_SIGNALS:
    void changed();

private:
    void start();
    void reset();
    QCoro::Task<> inspect(quint64 generation);
    QCoro::Task<> send(QString decision, quint64 generation);

    std::optional<QrLoginCode> m_code;
    std::optional<qint64> m_userId;
    std::optional<Json> m_details;
    std::exception_ptr m_error;
    QString m_pendingDecision;
    // Raised by a new account or code: answers for an older one are dropped.
    quint64 m_generation = 0;
};

} // namespace velmora
