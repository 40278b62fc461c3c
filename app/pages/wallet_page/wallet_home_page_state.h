/*
 * Gives QML two page objects whose properties are mostly cached fields, read again on each page's
 * changed() signal. The constructors subscribe to the wallet; the balance page also needs its
 * currencyCode before it can pick a currency. The refresh calls return at once and end with
 * refreshed(), while a withdraw run is followed through busyChanged.
 */
#pragma once

// The wallet home ("钱包") and one currency's balance page: both redraw from the wallet
// overview and hold nothing of their own but what a tap opens.

#include "data/errand_models.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// One currency row of the balance panel.
struct WalletCurrencyRow {
    Q_GADGET
    QML_VALUE_TYPE(walletCurrencyRow)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString balance MEMBER balance)
    Q_PROPERTY(QString icon MEMBER icon)
public:
    QString code;
    QString title;
    QString balance; // formatted
    QString icon;
    bool operator==(const WalletCurrencyRow &) const = default;
};

// The rows and the verification text are built when a wallet value arrives, not when QML reads
// them, so the getters only return fields.
class WalletPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QList<velmora::WalletCurrencyRow> currencies READ currencies NOTIFY changed)
    Q_PROPERTY(QString verifyText READ verifyText NOTIFY changed)
public:
    explicit WalletPageState(QObject *parent = nullptr);
    explicit WalletPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    QList<WalletCurrencyRow> currencies() const { return m_rows; }
    QString verifyText() const { return m_verifyText; }

    Q_INVOKABLE void openBalance(const QString &code);
    Q_INVOKABLE void openRecords(bool withdrawals);
    Q_INVOKABLE void openVerify();
    Q_INVOKABLE void openPaySettings();
    // Retry and pull-to-refresh.
    Q_INVOKABLE void refresh();

signals:
    void changed();
    // A pull-to-refresh ended.
    void refreshed();

private:
    void start();
    QCoro::Task<> verifyThenRefresh();
    QCoro::Task<> refreshThenSignal();

    AsyncFace m_face;
    QList<WalletCurrencyRow> m_rows;
    // Empty until the first overview, then kept through values that carry none.
    QString m_verifyText;
};

// Picks one currency out of the overview; a change of the code or of the overview recomputes all
// fields together before changed() goes out.
class BalancePageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currencyCode READ currencyCode WRITE setCurrencyCode NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString balance READ balance NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool canDeposit READ canDeposit NOTIFY changed)
    Q_PROPERTY(bool canWithdraw READ canWithdraw NOTIFY changed)
    Q_PROPERTY(bool withdrawing READ withdrawing NOTIFY busyChanged)
public:
    explicit BalancePageState(QObject *parent = nullptr);
    explicit BalancePageState(ProviderContainer &container, QObject *parent = nullptr);

    QString currencyCode() const { return m_code; }
    void setCurrencyCode(const QString &code);
    AsyncFace face() const { return m_face; }
    QString title() const;
    QString balance() const;
    QString line() const;
    QString note() const;
    QString icon() const;
    // False until the currency is found, so the action is off while loading; deposit() tests it
    // again itself.
    bool canDeposit() const { return m_currency && m_currency->canDeposit; }
    // Serves the view only: runWithdraw() leaves its decision to wallet::withdrawGate.
    bool canWithdraw() const { return m_currency && m_currency->canWithdraw; }
    bool withdrawing() const { return isBusy(QStringLiteral("withdraw")); }

    Q_INVOKABLE void openLedger();
    Q_INVOKABLE void deposit();
    // "提现": verification, then a pay password, then the form; one run at a time.
    Q_INVOKABLE void withdraw();
    // To be started through withdraw(): the busy key taken there is what keeps a second run from
    // starting beside the first.
    QCoro::Task<> runWithdraw();
    Q_INVOKABLE void refresh();

signals:
    void changed();
    void refreshed();

private:
    void start();
    void update();
    QCoro::Task<> refreshThenSignal();

    QString m_code;
    // The last value received, from which update() derives the three members below.
    AsyncValue<WalletOverview> m_value;
    std::optional<WalletOverview> m_overview;
    // After update() it is set exactly when m_face is Data, and the text getters return an empty
    // string without it.
    std::optional<WalletCurrency> m_currency;
    AsyncFace m_face;
};

} // namespace velmora
