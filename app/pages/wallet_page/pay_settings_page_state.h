#pragma once

// "支付安全": sets, changes or resets the pay password. Its rows wait for the wallet
// overview: a user who has a pay password is never offered to set one.

#include "ui/async_view.h"
#include "ui/page_state.h"
#include "ui/wallet/pay_authorization.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class PaySettingsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool hasPayPassword READ hasPayPassword NOTIFY changed)
public:
    explicit PaySettingsPageState(QObject *parent = nullptr);
    explicit PaySettingsPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    bool hasPayPassword() const { return m_hasPayPassword; }

    // Opens the pay password page in the mode (PayPasswordMode).
    Q_INVOKABLE void open(int mode);
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    void start();
    QCoro::Task<> openPage(PayPasswordMode mode);

    AsyncFace m_face;
    bool m_hasPayPassword = false;
};

} // namespace velmora
