#pragma once

// "发红包": money into a red packet for one chat room. A one-to-one room sends one "direct"
// packet; a group room chooses a lucky draw, equal shares or a packet for one member. The
// page posts nothing itself: the service delivers the packet's message to the room.

#include "data/chat_models.h"
#include "data/packets.h"
#include "kestrio_ui/choice_value.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// One member of the picker.
struct PacketMemberRow {
    Q_GADGET
    QML_VALUE_TYPE(packetMemberRow)
    Q_PROPERTY(double userId MEMBER userId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString avatar MEMBER avatar)
public:
    double userId = 0;
    QString name; // the nickname, else the name
    QString avatar;
    bool operator==(const PacketMemberRow &) const = default;
};

// "选择领取人": the group's members without the signed-in user; pops with a user id.
class PacketMemberPickState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send page")
    Q_PROPERTY(QList<velmora::PacketMemberRow> members READ members CONSTANT)
public:
    PacketMemberPickState(ProviderContainer &container, QList<PacketMemberRow> members, QObject *parent = nullptr)
        : PageState(container, parent), m_members(std::move(members))
    {
    }
    QList<PacketMemberRow> members() const { return m_members; }

private:
    QList<PacketMemberRow> m_members;
};

class SendPacketPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue WRITE setRoomIdValue NOTIFY changed)
    Q_PROPERTY(bool group READ group WRITE setGroup NOTIFY changed)
    Q_PROPERTY(double memberCount READ memberCountValue WRITE setMemberCountValue NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> kindPills READ kindPills CONSTANT)
    Q_PROPERTY(QString kindNote READ kindNote NOTIFY changed)
    Q_PROPERTY(bool showsCount READ showsCount NOTIFY changed)
    Q_PROPERTY(bool showsMember READ showsMember NOTIFY changed)
    Q_PROPERTY(QString memberText READ memberText NOTIFY changed)
    Q_PROPERTY(QString amountLabel READ amountLabel NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
    Q_PROPERTY(QString memberCountNote READ memberCountNote NOTIFY changed)
    Q_PROPERTY(QString greetingHint READ greetingHint NOTIFY changed)
    Q_PROPERTY(int greetingChars READ greetingChars NOTIFY changed)
    Q_PROPERTY(bool showsCurrency READ showsCurrency NOTIFY changed)
    Q_PROPERTY(QString currencyTitle READ currencyTitle NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString balanceNote READ balanceNote NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting WRITE setGreeting NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
public:
    explicit SendPacketPageState(QObject *parent = nullptr);
    explicit SendPacketPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~SendPacketPageState() override;

    double roomIdValue() const { return double(m_roomId); }
    void setRoomIdValue(double id);
    bool group() const { return m_group; }
    void setGroup(bool group);
    double memberCountValue() const { return double(m_memberCount); }
    void setMemberCountValue(double count);

    AsyncFace face() const;
    QString kind() const { return m_kind; }
    Q_INVOKABLE void setKind(const QString &kind);
    QList<ChoiceValue> kindPills() const;
    QString kindNote() const;
    bool showsCount() const;
    bool showsMember() const { return m_kind == QLatin1String("exclusive"); }
    QString memberText() const;
    QString amountLabel() const;
    QString unit() const;
    QString memberCountNote() const;
    QString greetingHint() const { return m_options ? m_options->greeting : QString(); }
    int greetingChars() const { return m_options ? m_options->greetingChars : 25; }
    bool showsCurrency() const { return m_options && m_options->currencies.size() > 1; }
    QString currencyTitle() const;
    QString totalText() const;
    QString balanceNote() const;
    QString amount() const { return m_amount; }
    void setAmount(const QString &text);
    QString count() const { return m_count; }
    void setCount(const QString &text);
    QString greeting() const { return m_greeting; }
    void setGreeting(const QString &text);
    bool sending() const { return isBusy(QStringLiteral("send")); }
    const QString &requestKey() const { return m_requestKey; }
    std::optional<std::int64_t> chosenMember() const { return m_member ? std::optional(m_member->id) : std::nullopt; }
    std::optional<PacketCurrency> currency() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void chooseMember();
    Q_INVOKABLE void chooseCurrency();
    // "塞钱进红包": prompts, checks, the pay sheet, the send and its retries as one guarded run
    // from the tap; a second tap meanwhile opens nothing.
    Q_INVOKABLE void send();
    QCoro::Task<bool> runSend();
    // Lets the member picker's answer in (tests call it in place of the picker page).
    void chooseMemberId(std::int64_t userId);

signals:
    void changed();
    void focusReleased();
    // Pops the page with true: a packet was sent.
    void sent();

private:
    void init();
    void watchGroup();
    QCoro::Task<> loadOptions();
    QCoro::Task<> doSend();
    QCoro::Task<> pickMember();
    QCoro::Task<> pickCurrency();

    std::int64_t m_roomId = 0;
    bool m_group = false;
    std::int64_t m_memberCount = 0;
    QString m_kind = QStringLiteral("direct");
    std::optional<PacketOptions> m_options;
    std::exception_ptr m_optionsError;
    std::uint64_t m_optionsLoad = 0;
    QString m_requestKey;
    // What the key was last sent with: a changed packet gets a new key.
    std::optional<PacketSendRequest> m_keyRequest;
    QString m_amount;
    QString m_count;
    QString m_greeting;
    QString m_currencyCode;
    std::optional<GroupMember> m_member;
    std::optional<GroupDetails> m_groupDetails;
    ProviderSubscription m_groupWatch;
};

} // namespace velmora
