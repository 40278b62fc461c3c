#pragma once

// The "me" tab: the signed-in user's header, the quick actions and the rows, and where each
// of them leads.

#include "state/session.h"
#include "ui/page_state.h"
#include "ui/settings_rows.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace velmora {

struct MeQuickAction {
    Q_GADGET
    QML_VALUE_TYPE(meQuickAction)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    // False while the action's page has not landed.
    Q_PROPERTY(bool enabled MEMBER enabled)
public:
    QString key;
    QString icon;
    QString label;
    bool enabled = false;
    bool operator==(const MeQuickAction &) const = default;
};

// The row sections: rewards, Applications (only for a verified directory), addresses; then
// settings with a dot while an update is available. Rows whose page has not landed are left
// out (`hasRoute` answers for route rows).
QList<SettingsSectionValue> meSections(const std::function<bool(const QString &)> &hasRoute, bool applicationsVerified,
                                       bool updateAvailable);
// Wallet, posts and saved, in the app's language.
QList<MeQuickAction> meQuickActions(const std::function<bool(const QString &)> &hasRoute);

class MePageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(qint64 userId READ userId NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString userAvatar READ userAvatar NOTIFY changed)
    // "账号：" / "Account: " and the account.
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // The QR button (online only).
    Q_PROPERTY(bool showsQrButton READ showsQrButton NOTIFY changed)
    Q_PROPERTY(bool qrEnabled READ qrEnabled CONSTANT)
    Q_PROPERTY(QList<velmora::SettingsSectionValue> sections READ sections NOTIFY changed)
    Q_PROPERTY(QList<velmora::MeQuickAction> quickActions READ quickActions NOTIFY changed)
    // The wide layout has no quick actions: those that landed lead its sections as rows.
    Q_PROPERTY(QList<velmora::SettingsSectionValue> wideSections READ wideSections NOTIFY changed)
public:
    explicit MePageState(QObject *parent = nullptr);
    explicit MePageState(ProviderContainer &container, QObject *parent = nullptr);

    bool hasUser() const { return m_user.has_value(); }
    qint64 userId() const { return m_user ? m_user->user.id : 0; }
    QString userName() const { return m_user ? m_user->user.name : QString(); }
    QString userAvatar() const { return m_user ? m_user->user.avatar : QString(); }
    QString accountLine() const;
    bool offline() const { return m_user && m_user->offline; }
    bool showsQrButton() const { return m_user && !m_user->offline; }
    bool qrEnabled() const { return true; }
    QList<SettingsSectionValue> sections() const { return m_sections; }
    QList<MeQuickAction> quickActions() const { return m_quick; }
    QList<SettingsSectionValue> wideSections() const;

    // A row or quick action by key.
    Q_INVOKABLE void open(const QString &key);
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openCard();

Q_SIGNALS:
    void changed();

private:
    void start();
    void refresh();

    std::optional<Session> m_user;
    bool m_verified = false;
    bool m_updateAvailable = false;
    QList<SettingsSectionValue> m_sections;
    QList<MeQuickAction> m_quick;
};

} // namespace velmora
