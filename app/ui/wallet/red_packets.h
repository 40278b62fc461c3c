#pragma once

// Everything from a tap on a red-packet message on: the fetch, the open dialog (the red card
// with its "開" button) and the detail page (who got what), their texts, and the looks every
// new detail records for the bubble.

#include "data/packets.h"
#include "ui/page_state.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProviderContainer;
class ViewContext;

// "元" / "yuan" for CNY, else the currency's title.
QString packetUnit(const QString &currencyCode, const QString &currencyTitle);
// "给<target>的专属红包" for an exclusive packet with a target, else "<sender>发出的红包".
QString packetTitleLine(const PacketDetail &detail);
// The dialog's message: the greeting while it can be opened, else why not.
QString packetDialogMessage(const PacketDetail &detail);
// The dialog's "看看大家的手气" link: a packet that cannot be opened, or a group packet.
bool packetDialogShowsLink(const PacketDetail &detail);
// The detail page's line under the amount.
QString packetSummaryLine(const PacketDetail &detail);
// The tap shows the dialog (it may be opened, or the user is not its sender and got nothing),
// else the detail page.
bool packetOpensDialog(const PacketDetail &detail);

// Fetches the packet, records its look, then shows the dialog or the detail page (the
// dialog may lead to the page); completes when both are closed. A failed fetch is one toast.
QCoro::Task<> openRedPacket(ViewContext context, ProviderContainer &container, std::int64_t packetId);

// One opened share on the detail page.
struct PacketClaimRow {
    Q_GADGET
    QML_VALUE_TYPE(packetClaimRow)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(double userId MEMBER userId)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString amount MEMBER amount)
    Q_PROPERTY(bool best MEMBER best)
public:
    QString name;
    QString avatar;
    double userId = 0;
    QString time; // local "MM-dd HH:mm"
    QString amount; // formatted
    bool best = false;
    bool operator==(const PacketClaimRow &) const = default;
};

// What both views show of a packet.
class PacketViewState : public velmora::PageState {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY changed)
    Q_PROPERTY(QString senderName READ senderName NOTIFY changed)
    Q_PROPERTY(QString senderAvatar READ senderAvatar NOTIFY changed)
    Q_PROPERTY(double senderId READ senderId NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
public:
    PacketViewState(ProviderContainer &container, PacketDetail detail, QObject *parent = nullptr);

    const PacketDetail &detail() const { return m_detail; }
    QString titleLine() const { return packetTitleLine(m_detail); }
    QString senderName() const { return m_detail.sender.name; }
    QString senderAvatar() const { return m_detail.sender.avatar; }
    double senderId() const { return double(m_detail.sender.id); }
    QString greeting() const { return m_detail.greeting; }

signals:
    void changed();

protected:
    // Shows the detail and records its look.
    void show(PacketDetail detail);
    PacketDetail m_detail;
};

// The open dialog. It closes with a detail (`closing` after `result` is set) when the
// user got money or asked to see who got what; a tap outside or its close button closes it
// with none.
class PacketOpenState : public velmora::PacketViewState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openRedPacket")
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY changed)
    Q_PROPERTY(bool showsLink READ showsLink NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
public:
    PacketOpenState(ProviderContainer &container, PacketDetail detail,
                    std::shared_ptr<std::optional<PacketDetail>> result, QObject *parent = nullptr);

    QString message() const { return packetDialogMessage(m_detail); }
    bool canOpen() const { return m_detail.canOpen; }
    bool showsLink() const { return packetDialogShowsLink(m_detail); }
    bool opening() const { return isBusy(QStringLiteral("open")); }
    bool closing() const { return m_closing; }

    // "開": one opening at a time; a failure keeps the dialog as it was.
    Q_INVOKABLE void open();
    QCoro::Task<bool> runOpen();
    // "看看大家的手气".
    Q_INVOKABLE void seeAll();

private:
    QCoro::Task<> doOpen();
    void close(PacketDetail detail);
    std::shared_ptr<std::optional<PacketDetail>> m_result;
    bool m_closing = false;
};

// The detail page: the amount got, the summary and the claims; pulled down it loads again.
class PacketDetailPageState : public velmora::PacketViewState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openRedPacket")
    Q_PROPERTY(bool lucky READ lucky NOTIFY changed)
    Q_PROPERTY(QString mine READ mine NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QList<velmora::PacketClaimRow> claims READ claims NOTIFY changed)
    Q_PROPERTY(bool senderNote READ senderNote NOTIFY changed)
    Q_PROPERTY(bool reloading READ reloading NOTIFY changed)
public:
    PacketDetailPageState(ProviderContainer &container, PacketDetail detail, QObject *parent = nullptr);

    bool lucky() const { return m_detail.kind == QLatin1String("lucky"); }
    QString mine() const { return m_detail.mine.value_or(QString()); }
    QString unit() const { return packetUnit(m_detail.currency.code, m_detail.currency.name); }
    QString summary() const { return packetSummaryLine(m_detail); }
    QList<PacketClaimRow> claims() const;
    bool senderNote() const { return m_detail.isSender && m_detail.state == QLatin1String("open"); }
    bool reloading() const { return isBusy(QStringLiteral("reload")); }

    // Pull to refresh: a failure is one toast and keeps the detail shown.
    Q_INVOKABLE void reload();
    QCoro::Task<> runReload();
    // "已存入钱包".
    Q_INVOKABLE void openWallet();

private:
    QCoro::Task<> doReload();
};

} // namespace velmora
