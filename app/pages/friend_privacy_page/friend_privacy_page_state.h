#pragma once

// "/settings/privacy" and "/settings/privacy/ways": the approval switch and the ways by which
// others may add the user. A switch always shows the service's value; a change is sent
// against the version read, and the settings are read again whatever the answer.

#include "pages/friend_privacy_page/friend_privacy_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class FriendPrivacyPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ways MEMBER m_ways NOTIFY changed)
    // Opened above the app by its navigator (from the settings page), else by the router.
    Q_PROPERTY(bool pushed MEMBER m_pushed NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool requireApproval READ requireApproval NOTIFY changed)
    Q_PROPERTY(int blockedCount READ blockedCount NOTIFY changed)
    Q_PROPERTY(QList<velmora::FriendWayValue> wayRows READ wayRows NOTIFY changed)
    Q_PROPERTY(bool showsPhoneRow READ showsPhoneRow NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
public:
    explicit FriendPrivacyPageState(QObject *parent = nullptr);
    explicit FriendPrivacyPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    bool requireApproval() const;
    int blockedCount() const;
    QList<FriendWayValue> wayRows() const;
    bool showsPhoneRow() const;
    QString note() const;
    const Json &settings() const { return m_settings; }

    // `key`: "require_approval" or "allow_" and a way; `on`: the wanted position.
    Q_INVOKABLE void change(const QString &key, bool on);
    Q_INVOKABLE void openWays();
    Q_INVOKABLE void openBlacklist();
    Q_INVOKABLE void openPhone();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();

    QCoro::Task<> doChange(QString key, bool on);
    QCoro::Task<> doOpenPhone();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void start();
    void openSub(const char *route, const char *name);

    bool m_ways = false;
    bool m_pushed = false;
    AsyncFace m_face;
    Json m_settings = Json::object();
};

} // namespace velmora
