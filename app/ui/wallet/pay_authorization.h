#pragma once

// The pay password on every payment: the pay sheet, the proof a payment carries, the dialog
// for a refused pay password and the retry loop of the paying pages; and the two pages every
// wallet feature opens, the pay password page and identity verification.

#include "core/json/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class PageState;
class ProviderContainer;
class ViewContext;

namespace PayPasswordModes {
Q_NAMESPACE
QML_NAMED_ELEMENT(PayPasswordMode)
// In this order: the title, the first step and the operation follow it.
enum Mode { Set, Change, Reset };
Q_ENUM_NS(Mode)
} // namespace PayPasswordModes
using PayPasswordMode = PayPasswordModes::Mode;

// The authorisation merged into a payment's body: its pay password and nothing else.
class PayProof {
public:
    explicit PayProof(QString payPassword) : m_payPassword(std::move(payPassword)) {}
    const QString &payPassword() const { return m_payPassword; }
    // {"pay_password": …}
    Json toJson() const;

private:
    QString m_payPassword;
};

// Starts WalletController.refresh without waiting; its failure stays with the wallet.
void refreshWallet(ProviderContainer &container);

// Opens the pay password page in the mode and answers true when it closed after a success
// (the wallet then reloads). Whether an identity number is asked follows the wallet
// overview, awaited when it is not known yet; a failed load is a toast and opens nothing.
QCoro::Task<bool> openPayPasswordPage(ViewContext context, ProviderContainer &container,
                                      PayPasswordMode mode);

// The six digits typed, "forgot", or none.
QCoro::Task<std::optional<QString>> showPaySheet(ViewContext context, QString title,
                                                 std::optional<QString> amount = std::nullopt,
                                                 bool fullPage = false);

struct PayProofOptions {
    // False when asking again after a refused payment; every proof comes from the sheet.
    bool fingerprint = true;
    bool fullPage = false;
};
// The proof for one payment, or none when the user gave up (closed the sheet, or chose
// "forgot": the reset page opens and the payment is started again afterwards).
QCoro::Task<std::optional<PayProof>> requestPayProof(ViewContext context, ProviderContainer &container,
                                                     QString amount, QString title,
                                                     PayProofOptions options = {});

// The dialog for "PAY_PASSWORD_INVALID" and "PAY_PASSWORD_LOCKED": true when the caller asks
// again (Retry, not locked).
QCoro::Task<bool> handlePayPasswordError(ViewContext context, ProviderContainer &container,
                                         std::exception_ptr error);

// One payment of a paying page: asked for, sent with the proof under the page's busy run, and
// asked for again after a refused pay password, always with the page's one request key.
struct Payment {
    QString requestKey;
    QString amount; // shown large in the sheet
    QString title;  // what is paid
    bool fullPage = false;
};
using PaySend = std::function<QCoro::Task<>(QString requestKey, Json proof)>;
// True once the payment went through; false when the user gave up, another failure was
// shown as a toast, or the page went.
QCoro::Task<bool> payWithProof(PageState &page, Payment payment, PaySend send);

// Pushes the identity verification page and completes when it is closed.
QCoro::Task<> openVerifyPage(ViewContext context);

} // namespace velmora
