#pragma once

// The one gateway of the errand and wallet features to the service: one operation per
// call, no state of its own.

#include "core/json/json.h"
#include "data/errand_models.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ApiClient;

class ErrandRepository {
public:
    explicit ErrandRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

    QCoro::Task<Json> get(QString operation, Json query = Json::object()) const;
    QCoro::Task<Json> post(QString operation, Json body) const;

    // POST "user@qel_errand_user_" + action; answers the task after the action.
    QCoro::Task<ErrandTask> taskAction(QString action, Json body) const;
    QCoro::Task<ErrandTask> accept(std::int64_t id, QString phone) const;
    QCoro::Task<ErrandTask> abandon(std::int64_t id) const;
    QCoro::Task<ErrandTask> cancel(std::int64_t id, QString reason) const;
    QCoro::Task<ErrandTask> confirm(std::int64_t id) const;
    // "goods_cost" is sent only when given, as typed.
    QCoro::Task<ErrandTask> deliver(std::int64_t id, QString note, std::optional<QString> goodsCost,
                                    std::vector<std::int64_t> files) const;
    QCoro::Task<ErrandTask> dispute(std::int64_t id, QString statement, std::vector<std::int64_t> files) const;
    QCoro::Task<ErrandTask> review(std::int64_t id, int rating, QString content) const;

    QCoro::Task<ErrandBoot> bootstrap() const;
    // role "publisher" or "runner", scope "active" or "done", before 0 for the first page.
    QCoro::Task<TaskPage> mine(QString role, QString scope, std::int64_t before) const;
    QCoro::Task<ErrandTask> detail(std::int64_t id) const;

    // Reports the share of the file accepted so far (0..1), only after an accepted chunk.
    using UploadProgress = std::function<void(double)>;
    // Sends the content in chunks of `chunkBytes` under a fresh upload id and answers the
    // annex id. An empty content fails with "API_UPLOAD_EMPTY" before any request. An answer
    // without "annex_id" must move the offset forward and not beyond the size, else
    // "API_RESPONSE_INVALID" "Upload did not advance"; after any failure the service is told
    // once, without waiting, to drop the upload.
    QCoro::Task<std::int64_t> upload(QByteArray bytes, std::int64_t chunkBytes, QString kind, QString name,
                                     UploadProgress progress, QString purpose) const;
    QCoro::Task<ErrandFileAccess> fileAccess(std::int64_t annexId) const;

    QCoro::Task<VerifyStatus> verifyStatus() const;
    QCoro::Task<VerifyStatus> submitVerification(QString realName, QString passportId, std::int64_t frontAnnexId,
                                                 std::int64_t backAnnexId) const;

    QCoro::Task<WalletOverview> walletOverview() const;
    QCoro::Task<std::vector<DepositAccount>> depositAccounts(QString currency) const;
    QCoro::Task<DepositPurchase> personalDeposit(QString requestKey, QString currency, std::int64_t accountId,
                                                 QString amount) const;
    QCoro::Task<MoneyRecord> deposit(QString requestKey, QString currency, std::int64_t accountId, QString amount,
                                     std::int64_t proofAnnexId, QString payerName) const;
    QCoro::Task<DepositPurchase> depositStatus(std::int64_t id) const;
    // None when the answer's "order" is not an object.
    QCoro::Task<std::optional<DepositPurchase>> currentDeposit() const;
    QCoro::Task<DepositPurchase> closeDeposit(std::int64_t id) const;
    QCoro::Task<WalletPage<MoneyRecord>> deposits(std::int64_t before) const;
    QCoro::Task<WalletPage<MoneyRecord>> withdrawals(std::int64_t before) const;
    QCoro::Task<WalletPage<LedgerEntry>> ledger(QString currency, std::int64_t before) const;
    QCoro::Task<std::vector<WithdrawBank>> withdrawBanks(QString currency) const;
    // `payProof` is merged last (its "pay_password").
    QCoro::Task<MoneyRecord> withdraw(QString requestKey, QString currency, std::int64_t bankId, QString amount,
                                      QString accountName, QString accountNo, QString bankBranch,
                                      Json payProof) const;
    QCoro::Task<> cancelWithdrawal(std::int64_t id) const;
    QCoro::Task<> setPayPassword(QString loginPassword, QString payPassword) const;
    QCoro::Task<> changePayPassword(QString oldPassword, QString payPassword) const;
    QCoro::Task<> resetPayPassword(QString loginPassword, QString idNumber, QString payPassword) const;
    QCoro::Task<> verifyPayPassword(QString payPassword) const;

    static QString errandOperation(const QString &action);
    static QString walletOperation(const QString &suffix);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
