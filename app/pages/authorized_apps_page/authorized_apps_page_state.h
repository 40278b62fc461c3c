/*
 * Gives QML a face and a list of rows for the granted consents, both announced by one signal, with
 * revoking and reloading as its two actions.
 */
#pragma once

// "Authorized apps": the consents given to outside applications; each can be revoked after a
// confirmation.

#include "core/json/json.h"
#include "pages/authorized_apps_page/authorized_apps_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class AuthorizedAppsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QList<velmora::GrantRowValue> rows READ rows NOTIFY changed)
public:
    explicit AuthorizedAppsPageState(QObject *parent = nullptr);
    explicit AuthorizedAppsPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    // Built anew on each read in the order of m_grants, so a row's position is the index revoke()
    // takes.
    QList<GrantRowValue> rows() const { return authorized_apps::rows(m_grants); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void revoke(int index);

Q_SIGNALS:
    void changed();

private:
    void start();
    // Takes the client id and not the index, because the grants can be replaced while the
    // confirmation is open.
    QCoro::Task<> revokeFlow(QString clientId);

    AsyncFace m_face;
    std::vector<Json> m_grants;
};

} // namespace velmora
