#pragma once

// The withdrawal form of one currency: consent to the payout data's processing (asked on
// every opening), the method, the payee, the amount, then the pay password. The payee's
// name and account and the pay password live here only while the page is open.

#include "data/errand_models.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class WithdrawPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currencyCode READ currencyCode WRITE setCurrencyCode NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Loading, Error (the methods), Empty (nothing to withdraw with) or Data.
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool consent READ consent NOTIFY changed)
    Q_PROPERTY(QString methodTitle READ methodTitle NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString payee READ payee WRITE setPayee NOTIFY changed)
    Q_PROPERTY(QString payeeAccount READ payeeAccount WRITE setPayeeAccount NOTIFY changed)
    Q_PROPERTY(QString branch READ branch WRITE setBranch NOTIFY changed)
    Q_PROPERTY(QString withdrawableText READ withdrawableText NOTIFY changed)
    Q_PROPERTY(QString termsText READ termsText NOTIFY changed)
public:
    explicit WithdrawPageState(QObject *parent = nullptr);
    explicit WithdrawPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~WithdrawPageState() override;

    QString currencyCode() const { return m_code; }
    void setCurrencyCode(const QString &code);
    QString title() const;
    AsyncFace face() const;
    QString emptyText() const;
    bool consent() const { return m_consent; }
    QString methodTitle() const;
    QString amount() const { return m_amount; }
    void setAmount(const QString &text);
    QString payee() const { return m_payee; }
    void setPayee(const QString &text);
    QString payeeAccount() const { return m_payeeAccount; }
    void setPayeeAccount(const QString &text);
    QString branch() const { return m_branch; }
    void setBranch(const QString &text);
    QString withdrawableText() const;
    QString termsText() const;
    const QString &requestKey() const { return m_requestKey; }
    std::optional<std::int64_t> selectedMethod() const { return m_method; }
    bool banksLoaded() const { return m_banksLoaded; }

    Q_INVOKABLE void agree() { m_consent = true; emit changed(); }
    Q_INVOKABLE void retry();
    Q_INVOKABLE void chooseMethod();
    Q_INVOKABLE void withdrawAll();
    // The withdrawal as one guarded run from the tap: sheet, send and retries.
    Q_INVOKABLE void withdraw();
    QCoro::Task<> runWithdrawal();

signals:
    void changed();
    void closeRequested();
    void focusReleased();

private:
    void init();
    std::optional<WalletCurrency> currency() const;
    QCoro::Task<> loadBanks();
    QCoro::Task<> choose();

    QString m_code;
    bool m_consent = false;
    bool m_banksStarted = false;
    bool m_banksLoaded = false;
    std::exception_ptr m_banksError;
    std::vector<WithdrawBank> m_banks;
    std::optional<std::int64_t> m_method;
    QString m_requestKey;
    QString m_amount;
    QString m_payee;
    QString m_payeeAccount;
    QString m_branch;
    bool m_payeeFilled = false;
};

} // namespace velmora
