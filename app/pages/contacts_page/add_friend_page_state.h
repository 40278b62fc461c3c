#pragma once

// The add-friend page: finds a user by full account name or mainland phone number through the
// service's privacy resolve, then sends a friend request or opens the chat with a friend.

#include "data/chat_models.h"
#include "data/friend_privacy.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class AddFriendPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool byPhone READ byPhone WRITE setByPhone NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(bool notFound READ notFound NOTIFY changed)
    Q_PROPERTY(double resultId READ resultId NOTIFY changed)
    Q_PROPERTY(QString resultName READ resultName NOTIFY changed)
    Q_PROPERTY(QString resultAvatar READ resultAvatar NOTIFY changed)
    Q_PROPERTY(QString resultSignature READ resultSignature NOTIFY changed)
    Q_PROPERTY(bool isContact READ isContact NOTIFY changed)
    Q_PROPERTY(bool requestPending READ requestPending NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    Q_PROPERTY(QString myAccount READ myAccount NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength NOTIFY changed)
public:
    static constexpr int kMaxQuery = 50;
    static constexpr int kMaxPhone = 11;

    explicit AddFriendPageState(QObject *parent = nullptr);
    explicit AddFriendPageState(ProviderContainer &container, QObject *parent = nullptr);

    bool byPhone() const { return m_byPhone; }
    // The segmented control: ignored while busy; clears the field, the result and "not found".
    void setByPhone(bool phone);
    QString query() const { return m_query; }
    void setQuery(const QString &text);
    bool searched() const { return m_searched; }
    bool hasResult() const { return m_found.has_value(); }
    bool notFound() const { return m_searched && !m_found; }
    double resultId() const { return m_found ? double(m_found->id) : -1; }
    QString resultName() const;
    QString resultAvatar() const { return m_found ? m_found->avatar : QString(); }
    QString resultSignature() const { return m_found ? m_found->signature : QString(); }
    bool isContact() const { return contact().has_value(); }
    bool requestPending() const;
    QString actionLabel() const;
    bool actionEnabled() const;
    QString myAccount() const { return m_myAccount; }
    int maxLength() const { return m_byPhone ? kMaxPhone : kMaxQuery; }
    std::optional<FoundUser> found() const { return m_found; }

    // The find button and the field's submit.
    Q_INVOKABLE void find();
    // The result card's button: send a request, or open the friend's chat.
    Q_INVOKABLE void act();

    QCoro::Task<> doFind();
    QCoro::Task<> doAdd();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void start();
    std::optional<Contact> contact() const;

    bool m_byPhone = false;
    QString m_query;
    bool m_searched = false;
    std::optional<FoundUser> m_found;
    std::optional<QList<Contact>> m_friends;
    std::optional<QList<Contact>> m_requests;
    QString m_myAccount;
};

} // namespace velmora
