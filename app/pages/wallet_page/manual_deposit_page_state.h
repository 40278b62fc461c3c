#pragma once

// The top-up by a bank transfer made outside the app: the account paid to, the amount, the
// payer's name and one screenshot of the transfer, sent under the page's one request key.
// Also `pickOption`, the choice sheet of the money forms.

#include "data/errand_models.h"
#include "ui/page_state.h"
#include "ui/upload_field.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ViewContext;

struct PickOption {
    QString detail;
    std::int64_t id = 0;
    QString title;
};
// A sheet of the options (title, the detail under it, a check at the selected one): the
// chosen id, or none.
QCoro::Task<std::optional<std::int64_t>> pickOption(ViewContext context, QString title, std::vector<PickOption> options,
                                                    std::optional<std::int64_t> selected);

class ManualDepositPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the top-up page with its accounts")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString currencyCode READ currencyCode CONSTANT)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    Q_PROPERTY(QString accountNo READ accountNo NOTIFY changed)
    Q_PROPERTY(QString bank READ bank NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    Q_PROPERTY(QString qr READ qr NOTIFY changed)
    Q_PROPERTY(QString limit READ limit NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString payer READ payer WRITE setPayer NOTIFY changed)
public:
    ManualDepositPageState(ProviderContainer &container, QString currencyCode, std::vector<DepositAccount> accounts,
                           QObject *parent = nullptr);

    QString title() const;
    QString currencyCode() const { return m_code; }
    bool hasAccount() const { return account() != nullptr; }
    QString accountTitle() const;
    QString accountName() const;
    QString accountNo() const;
    QString bank() const;
    QString remark() const;
    QString qr() const;
    QString limit() const;
    QString amount() const { return m_amount; }
    void setAmount(const QString &text);
    QString payer() const { return m_payer; }
    void setPayer(const QString &text);
    const QString &requestKey() const { return m_requestKey; }
    std::optional<std::int64_t> chosen() const { return m_account; }
    void setUploads(PickedUploads uploads) { m_uploads = std::move(uploads); }

    Q_INVOKABLE void chooseAccount();
    Q_INVOKABLE void copy(const QString &text);
    Q_INVOKABLE void attachUploads(velmora::UploadFieldState *field);
    Q_INVOKABLE void submit();
    QCoro::Task<> send();

signals:
    void changed();
    void closeRequested();

private:
    const DepositAccount *account() const;
    QCoro::Task<> choose();

    QString m_code;
    std::vector<DepositAccount> m_accounts;
    std::optional<std::int64_t> m_account;
    QString m_requestKey;
    QString m_amount;
    QString m_payer;
    PickedUploads m_uploads;
    QPointer<UploadFieldState> m_field;
};

// Opens the manual top-up page for these accounts.
QCoro::Task<> openManualDepositPage(ViewContext context, ProviderContainer &container, QString currencyCode,
                                    std::vector<DepositAccount> accounts);

} // namespace velmora
