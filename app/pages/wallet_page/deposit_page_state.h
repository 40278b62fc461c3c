#pragma once

// The top-up by QR code: a quantity and a receiving method make an order, whose QR picture,
// countdown and state the page shows and polls until it is credited, closed or out of time.
// Time is the service's (the client's clock offset), the ticker the injected clock's, and
// it runs only while the application is active.

#include "data/errand_models.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class Clock;
class ClockTimer;
class ErrandRepository;

struct DepositMethodRow {
    Q_GADGET
    QML_VALUE_TYPE(depositMethodRow)
    Q_PROPERTY(double id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool wechat MEMBER wechat)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(bool enabled MEMBER enabled)
public:
    double id = 0;
    QString title;
    QString subtitle;
    bool wechat = false;
    bool selected = false;
    bool enabled = false;
    bool operator==(const DepositMethodRow &) const = default;
};

class PersonalDepositPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY changed)
    // 0: none (the current order).
    Q_PROPERTY(double orderId READ orderIdValue WRITE setOrderIdValue NOTIFY changed)
    Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString currencyTitle READ currencyTitle NOTIFY changed)
    Q_PROPERTY(bool hasOrder READ hasOrder NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)
    Q_PROPERTY(bool hasManual READ hasManual NOTIFY changed)
    Q_PROPERTY(QList<velmora::DepositMethodRow> methods READ methods NOTIFY changed)
    Q_PROPERTY(int selectedPill READ selectedPill NOTIFY changed)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    // The order view.
    Q_PROPERTY(QString stateLine READ stateLine NOTIFY changed)
    Q_PROPERTY(int stateTone READ stateTone NOTIFY changed)
    Q_PROPERTY(QStringList successLines READ successLines NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    // 0 no picture, 1 loading, 2 ready, 3 failed
    Q_PROPERTY(int qrState READ qrState NOTIFY changed)
    Q_PROPERTY(QByteArray qrBytes READ qrBytes NOTIFY changed)
    Q_PROPERTY(QString countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool canClose READ canClose NOTIFY changed)
    Q_PROPERTY(bool canStartNew READ canStartNew NOTIFY changed)
    Q_PROPERTY(QString orderLine READ orderLine NOTIFY changed)
    // The QR card.
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
    Q_PROPERTY(QString cardAmount READ cardAmount NOTIFY changed)
    Q_PROPERTY(QString cardCredit READ cardCredit NOTIFY changed)
    Q_PROPERTY(QString cardSubsidy READ cardSubsidy NOTIFY changed)
    Q_PROPERTY(QString cardFooter READ cardFooter NOTIFY changed)
    // The card captured for saving and sharing, and the page's box (the share origin).
    Q_PROPERTY(QQuickItem *qrCard READ qrCard WRITE setQrCard NOTIFY changed)
    Q_PROPERTY(QQuickItem *pageItem READ pageItem WRITE setPageItem NOTIFY changed)
public:
    static constexpr qint64 kQrBytes = 16 * 1024 * 1024;

    explicit PersonalDepositPageState(QObject *parent = nullptr);
    PersonalDepositPageState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~PersonalDepositPageState() override;

    QString currency() const { return m_currency; }
    void setCurrency(const QString &currency);
    double orderIdValue() const { return m_orderId ? double(*m_orderId) : 0; }
    void setOrderIdValue(double id);
    QString quantity() const { return m_quantity; }
    void setQuantity(const QString &text);
    AsyncFace face() const { return m_face; }
    QString title() const;
    QString currencyTitle() const;
    bool hasOrder() const { return m_order.has_value(); }
    bool unavailable() const;
    QString unavailableText() const;
    bool hasManual() const;
    QList<DepositMethodRow> methods() const;
    int selectedPill() const;
    bool canProceed() const;
    bool exporting() const { return isBusy(QStringLiteral("export")); }
    QString stateLine() const;
    int stateTone() const;
    QStringList successLines() const;
    bool active() const;
    int qrState() const { return int(m_qr); }
    QByteArray qrBytes() const { return m_qrBytes; }
    QString countdown() const;
    bool canClose() const { return m_order && m_order->canClose; }
    bool canStartNew() const;
    QString orderLine() const;
    QString cardTitle() const;
    QString cardAmount() const;
    QString cardCredit() const;
    QString cardSubsidy() const;
    QString cardFooter() const;
    QQuickItem *qrCard() const { return m_qrCard; }
    void setQrCard(QQuickItem *item);
    QQuickItem *pageItem() const { return m_pageItem; }
    void setPageItem(QQuickItem *item);

    const std::optional<DepositPurchase> &order() const { return m_order; }
    const std::vector<DepositAccount> &accounts() const { return m_accounts; }
    std::optional<DepositAccount> selectedAccount() const;
    const QString &requestKey() const { return m_requestKey; }
    bool tickerRunning() const;
    // The service's time in seconds.
    std::int64_t now() const;

    // The first load; QML calls it once the properties are set.
    Q_INVOKABLE void start();
    // The app bar's refresh and the failure view's retry.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void choosePill(int value);
    Q_INVOKABLE void selectMethod(double id);
    Q_INVOKABLE void next();
    Q_INVOKABLE void refreshStatus();
    Q_INVOKABLE void close();
    Q_INVOKABLE void startNew();
    Q_INVOKABLE void exportQr(bool share);
    Q_INVOKABLE void retryQr();
    Q_INVOKABLE void openManual();

    QCoro::Task<> load(bool current = false);
    QCoro::Task<> createOrder();
    QCoro::Task<> refresh(bool report = false);
    QCoro::Task<> closeOrder();
    QCoro::Task<> exportCard(bool share);
    // The lifecycle: tests set it, the application's state sets it otherwise.
    void setApplicationActive(bool active);
    void tick();

    // How the card becomes PNG bytes (capturePng unless a test puts its own).
    using CardCapture = std::function<QCoro::Task<QByteArray>(QQuickItem *)>;
    void setCardCapture(CardCapture capture) { m_capture = std::move(capture); }

signals:
    void changed();
    // The quantity field gives up the keyboard focus.
    void focusReleased();

private:
    enum class Qr { None = 0, Loading = 1, Ready = 2, Failed = 3 };
    void init();
    std::shared_ptr<ErrandRepository> repository() const;
    void prepareQr();
    QCoro::Task<> downloadQr(QString url, std::uint64_t serial);
    QCoro::Task<> reloadAccounts();
    void startTicker();
    void stopTicker();
    void showOrder(DepositPurchase order);

    Clock &m_clock;
    QString m_currency;
    std::optional<std::int64_t> m_orderId;
    QString m_quantity;
    QString m_requestKey;
    AsyncFace m_face;
    bool m_started = false;
    std::vector<DepositAccount> m_accounts;
    std::optional<std::int64_t> m_selectedId;
    std::optional<DepositPurchase> m_order;
    Qr m_qr = Qr::None;
    QByteArray m_qrBytes;
    std::uint64_t m_qrSerial = 0;
    std::unique_ptr<ClockTimer> m_ticker;
    bool m_refreshing = false;
    bool m_reloadingAccounts = false;
    int m_ticks = 0;
    std::uint64_t m_generation = 0;
    bool m_appActive = true;
    QPointer<QQuickItem> m_qrCard;
    QPointer<QQuickItem> m_pageItem;
    CardCapture m_capture;
};

} // namespace velmora
