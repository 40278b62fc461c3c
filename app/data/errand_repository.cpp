/*
 * Sends the errand, verification and wallet requests through a shared ApiClient and turns the
 * answers into value types. A call builds a JSON query or body, awaits get or post, and hands the
 * answer to a fromJson; the actions on a task share taskAction. Uploads take their own path: the
 * bytes are hashed, then uploadInChunks sends them with callbacks that build each body, recognise
 * the final answer and cancel on the service. Parameters are taken by value because a coroutine
 * can go on after its caller's arguments are gone. Errors reach the caller as exceptions when the
 * task is awaited.
 */
#include "data/errand_repository.h"

#include "data/chunked_upload.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "core/async/thread_pool.h"
#include "core/format/format.h"

#include <QCryptographicHash>

namespace velmora {

namespace {

// Serves as a query for GET calls and as a body for POST calls; actions with more fields add them
// to the object it returns.
Json errandIdBody(std::int64_t id)
{
    Json body = Json::object();
    body["id"] = id;
    return body;
}

Json errandIdList(const std::vector<std::int64_t> &ids)
{
    // Starting from an array makes an empty list go out as [], where a default Json would be null.
    Json list = Json::array();
    for (std::int64_t id : ids)
        list.push_back(id);
    return list;
}

template <typename T> std::vector<T> errandListOf(const Json &data)
{
    std::vector<T> out;
    // Elements are read in order, and one that throws fails the whole list.
    for (const Json &e : jsonMapIterable(jsonField(data, "list")))
        out.push_back(T::fromJson(e));
    return out;
}

// The caller passes the returned nextBefore as `before` to fetch the following page.
template <typename T> WalletPage<T> errandPageOf(const Json &data)
{
    return {errandListOf<T>(data), jsonInt(jsonField(data, "next_before"))};
}

// Fire and forget: the upload already failed, whatever this answers.
QCoro::Task<> dropErrandUpload(std::shared_ptr<ApiClient> client, QString uploadId)
{
    // Both parameters are copies held by the coroutine, since the upload and even the repository
    // may be gone before the answer arrives.
    Json body = Json::object();
    body["upload_id"] = toJson(uploadId);
    // Nobody awaits this task, so an exception would find no handler; it ends here.
    try {
        co_await client->call(ErrandRepository::errandOperation(QStringLiteral("cancel_upload")),
                              QStringLiteral("POST"), Json::object(), std::move(body));
    } catch (...) {
    }
}

} // namespace

// For example "accept" gives "user@qel_errand_user_accept". Public because the cancel helper
// outside the class needs it as well.
QString ErrandRepository::errandOperation(const QString &action)
{
    return QStringLiteral("user@qel_errand_user_") + action;
}

// For example "overview" gives "member_wallet@qel_pay_member_wallet_overview".
QString ErrandRepository::walletOperation(const QString &suffix)
{
    return QStringLiteral("member_wallet@qel_pay_member_wallet_") + suffix;
}

QCoro::Task<Json> ErrandRepository::get(QString operation, Json query) const
{
    co_return co_await m_client->call(std::move(operation), QStringLiteral("GET"), std::move(query));
}

// The empty object fills the query position, so that the body lands in the fourth argument; get
// passes its data as the query instead.
QCoro::Task<Json> ErrandRepository::post(QString operation, Json body) const
{
    co_return co_await m_client->call(std::move(operation), QStringLiteral("POST"), Json::object(),
                                      std::move(body));
}

// The answer to an action is read as a whole task, so the caller gets the state after the change
// and needs no further detail() call.
QCoro::Task<ErrandTask> ErrandRepository::taskAction(QString action, Json body) const
{
    const Json data = co_await post(errandOperation(action), std::move(body));
    co_return ErrandTask::fromJson(data);
}

QCoro::Task<ErrandTask> ErrandRepository::accept(std::int64_t id, QString phone) const
{
    Json body = errandIdBody(id);
    body["phone"] = toJson(phone);
    co_return co_await taskAction(QStringLiteral("accept"), std::move(body));
}

QCoro::Task<ErrandTask> ErrandRepository::abandon(std::int64_t id) const
{
    co_return co_await taskAction(QStringLiteral("abandon"), errandIdBody(id));
}

QCoro::Task<ErrandTask> ErrandRepository::cancel(std::int64_t id, QString reason) const
{
    Json body = errandIdBody(id);
    body["reason"] = toJson(reason);
    co_return co_await taskAction(QStringLiteral("cancel"), std::move(body));
}

QCoro::Task<ErrandTask> ErrandRepository::confirm(std::int64_t id) const
{
    co_return co_await taskAction(QStringLiteral("confirm"), errandIdBody(id));
}

QCoro::Task<ErrandTask> ErrandRepository::deliver(std::int64_t id, QString note, std::optional<QString> goodsCost,
                                                  std::vector<std::int64_t> files) const
{
    Json body = errandIdBody(id);
    body["note"] = toJson(note);
    // An unset cost is left out of the body rather than sent as null, which keeps it apart from a
    // cost of "0". The file list is sent even when empty.
    if (goodsCost)
        body["goods_cost"] = toJson(*goodsCost);
    body["files"] = errandIdList(files);
    co_return co_await taskAction(QStringLiteral("deliver"), std::move(body));
}

QCoro::Task<ErrandTask> ErrandRepository::dispute(std::int64_t id, QString statement,
                                                  std::vector<std::int64_t> files) const
{
    Json body = errandIdBody(id);
    body["statement"] = toJson(statement);
    // These are ids of files uploaded beforehand; the statement itself carries no bytes.
    body["files"] = errandIdList(files);
    co_return co_await taskAction(QStringLiteral("dispute"), std::move(body));
}

QCoro::Task<ErrandTask> ErrandRepository::review(std::int64_t id, int rating, QString content) const
{
    Json body = errandIdBody(id);
    // Goes out as a JSON number, whereas amounts of money are sent as text.
    body["rating"] = rating;
    body["content"] = toJson(content);
    co_return co_await taskAction(QStringLiteral("review"), std::move(body));
}

QCoro::Task<ErrandBoot> ErrandRepository::bootstrap() const
{
    // The result carries chunkBytes, which a caller can hand to upload().
    const Json data = co_await get(errandOperation(QStringLiteral("bootstrap")));
    co_return ErrandBoot::fromJson(data);
}

QCoro::Task<TaskPage> ErrandRepository::mine(QString role, QString scope, std::int64_t before) const
{
    Json query = Json::object();
    query["role"] = toJson(role);
    query["scope"] = toJson(scope);
    // The cursor is the nextBefore of the previous TaskPage.
    query["before"] = before;
    const Json data = co_await get(errandOperation(QStringLiteral("mine")), std::move(query));
    co_return TaskPage::fromJson(data);
}

QCoro::Task<ErrandTask> ErrandRepository::detail(std::int64_t id) const
{
    const Json data = co_await get(errandOperation(QStringLiteral("detail")), errandIdBody(id));
    co_return ErrandTask::fromJson(data);
}

// Returns the annex id of the finished file, the kind of id that deposit() and
// submitVerification() take. Nothing is sent before the hash is ready, and the chunks share one
// upload id.
QCoro::Task<std::int64_t> ErrandRepository::upload(QByteArray bytes, std::int64_t chunkBytes, QString kind,
                                                   QString name, UploadProgress progress, QString purpose) const
{
    // Refused before a request is made: an empty file has no chunk that could bring back an annex
    // id.
    if (bytes.isEmpty())
        throw ApiException(QStringLiteral("API_UPLOAD_EMPTY"), QStringLiteral("Empty file"));
    // This copy keeps the client alive for the whole upload and for the cancel callback, even if
    // the repository is destroyed meanwhile.
    std::shared_ptr<ApiClient> client = m_client;
    // A chunk must hold at least one byte, so 0 or a negative size takes the same default as
    // ErrandBoot.
    if (chunkBytes < 1)
        chunkBytes = ErrandBoot::kDefaultChunkBytes;
    // Computed once up front, because each chunk's body repeats the digest of the whole file.
    const QString digest = co_await sha256HexOffThread(bytes);
    // Made once per call, so that the chunks and a later cancel name the same upload.
    const QString uploadId = QStringLiteral("e") + newRequestKey();
    // Has to be read before the bytes are moved into uploadInChunks below.
    const std::int64_t size = bytes.size();
    ChunkedUpload upload;
    upload.operation = errandOperation(QStringLiteral("upload"));
    upload.chunkBytes = chunkBytes;
    // Captures copies, so the callback does not depend on this coroutine's variables. Size and
    // digest describe the whole file, offset and content the chunk: 600000 bytes cut in steps of
    // 262144 would have offsets 0, 262144 and 524288, each sent with size 600000.
    upload.bodyFor = [=](std::int64_t offset, const QByteArray &chunk) {
        Json body = Json::object();
        body["upload_id"] = toJson(uploadId);
        body["name"] = toJson(name);
        body["kind"] = toJson(kind);
        body["purpose"] = toJson(purpose);
        body["size"] = size;
        body["sha256"] = toJson(digest);
        body["offset"] = offset;
        // JSON text cannot hold raw bytes. Base64 turns 3 bytes into 4 characters, so a full chunk
        // of 262144 bytes takes 349528.
        body["content"] = chunk.toBase64().toStdString();
        return body;
    };
    // An integer annex_id marks the answer that ends the upload; an answer without one does not
    // count as complete.
    upload.complete = [](const Json &answer) { return jsonInteger(jsonField(answer, "annex_id")).has_value(); };
    upload.progress = std::move(progress);
    // Starts the cancel request without waiting for it, so the caller sees the upload's own error
    // at once.
    upload.cancel = [client, uploadId] { (void)dropErrandUpload(client, uploadId); };
    const Json answer = co_await uploadInChunks(client, std::move(bytes), std::move(upload));
    // The dereference relies on uploadInChunks returning only an answer that the `complete`
    // callback accepted. If that test changes, this line must change with it.
    co_return *jsonInteger(jsonField(answer, "annex_id"));
}

QCoro::Task<ErrandFileAccess> ErrandRepository::fileAccess(std::int64_t annexId) const
{
    // Fetches only the url, size and hash, not the file's bytes; an incomplete answer throws in
    // fromJson.
    const Json data = co_await get(errandOperation(QStringLiteral("file")), errandIdBody(annexId));
    co_return ErrandFileAccess::fromJson(data);
}

QCoro::Task<VerifyStatus> ErrandRepository::verifyStatus() const
{
    const Json data = co_await get(QStringLiteral("verification@qel_passport_verification_index"));
    co_return VerifyStatus::fromJson(data);
}

QCoro::Task<VerifyStatus> ErrandRepository::submitVerification(QString realName, QString passportId,
                                                               std::int64_t frontAnnexId,
                                                               std::int64_t backAnnexId) const
{
    Json body = Json::object();
    body["real_name"] = toJson(realName);
    body["passport_id"] = toJson(passportId);
    body["front_annex_id"] = frontAnnexId;
    body["back_annex_id"] = backAnnexId;
    // The same operation as in verifyStatus: GET reads the status, POST submits the documents.
    // Both answers have one form, so the caller can show the new status directly.
    const Json data = co_await post(QStringLiteral("verification@qel_passport_verification_index"), std::move(body));
    co_return VerifyStatus::fromJson(data);
}

QCoro::Task<WalletOverview> ErrandRepository::walletOverview() const
{
    const Json data = co_await get(walletOperation(QStringLiteral("overview")));
    co_return WalletOverview::fromJson(data);
}

QCoro::Task<std::vector<DepositAccount>> ErrandRepository::depositAccounts(QString currency) const
{
    Json query = Json::object();
    query["currency"] = toJson(currency);
    // Sent as the text "1", not as a number; currentDeposit sends the same pair.
    query["shared_receipts"] = "1";
    const Json data = co_await get(walletOperation(QStringLiteral("accounts")), std::move(query));
    co_return errandListOf<DepositAccount>(data);
}

QCoro::Task<DepositPurchase> ErrandRepository::personalDeposit(QString requestKey, QString currency,
                                                               std::int64_t accountId, QString amount) const
{
    Json body = Json::object();
    // The mode tells this request from deposit(), which posts to the same operation without it.
    // The answers differ too: an order here, a MoneyRecord there.
    body["mode"] = "personal_receipt";
    body["request_key"] = toJson(requestKey);
    body["currency"] = toJson(currency);
    body["account_id"] = accountId;
    body["amount"] = toJson(amount);
    const Json data = co_await post(walletOperation(QStringLiteral("deposit")), std::move(body));
    co_return DepositPurchase::fromJson(data);
}

QCoro::Task<MoneyRecord> ErrandRepository::deposit(QString requestKey, QString currency, std::int64_t accountId,
                                                   QString amount, std::int64_t proofAnnexId,
                                                   QString payerName) const
{
    Json body = Json::object();
    // The key comes from the caller instead of being made here, so a repeated attempt can carry
    // the same one.
    body["request_key"] = toJson(requestKey);
    body["currency"] = toJson(currency);
    body["account_id"] = accountId;
    body["amount"] = toJson(amount);
    body["proof_annex_id"] = proofAnnexId;
    body["payer_name"] = toJson(payerName);
    const Json data = co_await post(walletOperation(QStringLiteral("deposit")), std::move(body));
    co_return MoneyRecord::fromJson(data);
}

QCoro::Task<DepositPurchase> ErrandRepository::depositStatus(std::int64_t id) const
{
    // Asks for one order by id, in the same form personalDeposit returned it, so a caller can
    // replace its copy with the result.
    const Json data = co_await get(walletOperation(QStringLiteral("deposit_status")), errandIdBody(id));
    co_return DepositPurchase::fromJson(data);
}

QCoro::Task<std::optional<DepositPurchase>> ErrandRepository::currentDeposit() const
{
    Json query = Json::object();
    query["shared_receipts"] = "1";
    const Json data = co_await get(walletOperation(QStringLiteral("deposit_current")), std::move(query));
    // Refers into data, which therefore has to stay a named local until the order is read.
    const Json &order = jsonField(data, "order");
    // Having no current order is a normal answer, so null or a missing key gives nullopt and not
    // an exception.
    if (!order.is_object())
        co_return std::nullopt;
    co_return DepositPurchase::fromJson(order);
}

QCoro::Task<DepositPurchase> ErrandRepository::closeDeposit(std::int64_t id) const
{
    // The answer is the order after the request, so its state and canClose replace the old ones.
    const Json data = co_await post(walletOperation(QStringLiteral("deposit_close")), errandIdBody(id));
    co_return DepositPurchase::fromJson(data);
}

QCoro::Task<WalletPage<MoneyRecord>> ErrandRepository::deposits(std::int64_t before) const
{
    Json query = Json::object();
    query["before"] = before;
    const Json data = co_await get(walletOperation(QStringLiteral("deposits")), std::move(query));
    co_return errandPageOf<MoneyRecord>(data);
}

QCoro::Task<WalletPage<MoneyRecord>> ErrandRepository::withdrawals(std::int64_t before) const
{
    Json query = Json::object();
    query["before"] = before;
    const Json data = co_await get(walletOperation(QStringLiteral("withdrawals")), std::move(query));
    co_return errandPageOf<MoneyRecord>(data);
}

QCoro::Task<WalletPage<LedgerEntry>> ErrandRepository::ledger(QString currency, std::int64_t before) const
{
    Json query = Json::object();
    query["currency"] = toJson(currency);
    // The cursor belongs to one currency; a change of currency needs a fresh start and not the
    // previous page's value.
    query["before"] = before;
    const Json data = co_await get(walletOperation(QStringLiteral("ledger")), std::move(query));
    co_return errandPageOf<LedgerEntry>(data);
}

QCoro::Task<std::vector<WithdrawBank>> ErrandRepository::withdrawBanks(QString currency) const
{
    Json query = Json::object();
    query["currency"] = toJson(currency);
    const Json data = co_await get(walletOperation(QStringLiteral("banks")), std::move(query));
    co_return errandListOf<WithdrawBank>(data);
}

QCoro::Task<MoneyRecord> ErrandRepository::withdraw(QString requestKey, QString currency, std::int64_t bankId,
                                                    QString amount, QString accountName, QString accountNo,
                                                    QString bankBranch, Json payProof) const
{
    Json body = Json::object();
    body["request_key"] = toJson(requestKey);
    body["currency"] = toJson(currency);
    body["bank_id"] = bankId;
    body["amount"] = toJson(amount);
    body["account_name"] = toJson(accountName);
    body["account_no"] = toJson(accountNo);
    body["bank_branch"] = toJson(bankBranch);
    // The proof's members are merged into the top level of the body, not nested. They come last,
    // so a member named like a field above would replace it; a null proof adds nothing.
    if (payProof.is_object())
        for (auto it = payProof.begin(); it != payProof.end(); ++it)
            body[it.key()] = it.value();
    const Json data = co_await post(walletOperation(QStringLiteral("withdraw")), std::move(body));
    co_return MoneyRecord::fromJson(data);
}

QCoro::Task<> ErrandRepository::cancelWithdrawal(std::int64_t id) const
{
    // The answer is dropped, so the caller learns of a failure only through an exception and must
    // reload the list to see the new status.
    co_await post(walletOperation(QStringLiteral("withdraw_cancel")), errandIdBody(id));
}

// Backed by the login password, since there is no earlier payment password to ask for;
// changePayPassword takes the old one instead.
QCoro::Task<> ErrandRepository::setPayPassword(QString loginPassword, QString payPassword) const
{
    Json body = Json::object();
    body["login_password"] = toJson(loginPassword);
    body["pay_password"] = toJson(payPassword);
    co_await post(walletOperation(QStringLiteral("password")), std::move(body));
}

QCoro::Task<> ErrandRepository::changePayPassword(QString oldPassword, QString payPassword) const
{
    Json body = Json::object();
    body["old_password"] = toJson(oldPassword);
    body["pay_password"] = toJson(payPassword);
    co_await post(walletOperation(QStringLiteral("password_change")), std::move(body));
}

// For a user who cannot give the old payment password: the login password and the id number take
// its place in the body.
QCoro::Task<> ErrandRepository::resetPayPassword(QString loginPassword, QString idNumber, QString payPassword) const
{
    Json body = Json::object();
    body["login_password"] = toJson(loginPassword);
    body["id_number"] = toJson(idNumber);
    body["pay_password"] = toJson(payPassword);
    co_await post(walletOperation(QStringLiteral("password_reset")), std::move(body));
}

// Gives no result value: returning normally means the call succeeded, and a refusal can reach the
// caller only as an exception.
QCoro::Task<> ErrandRepository::verifyPayPassword(QString payPassword) const
{
    Json body = Json::object();
    body["pay_password"] = toJson(payPassword);
    co_await post(walletOperation(QStringLiteral("password_verify")), std::move(body));
}

} // namespace velmora
