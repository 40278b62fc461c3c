#pragma once

// "Login devices": the account's active sessions as the service lists them; another device is
// signed out after a confirmation, all others at once after the identity is verified.

#include "core/json/json.h"
#include "pages/devices_page/devices_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class DevicesPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QList<velmora::DeviceRowValue> rows READ rows NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
public:
    explicit DevicesPageState(QObject *parent = nullptr);
    explicit DevicesPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    QList<DeviceRowValue> rows() const { return devices::rows(m_entries); }
    QString explanation() const;

    Q_INVOKABLE void reload();
    // Signs the session of the row out, after a confirmation.
    Q_INVOKABLE void revoke(int index);
    Q_INVOKABLE void revokeOthers();

Q_SIGNALS:
    void changed();

private:
    void start();
    QCoro::Task<> revokeFlow(Json entry);
    QCoro::Task<> revokeOthersFlow();

    AsyncFace m_face;
    std::vector<Json> m_entries;
};

} // namespace velmora
