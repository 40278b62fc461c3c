#pragma once

// Errands, identity verification and the wallet of the fake service: the errand start data,
// task lists and details, the chunked upload with its annexes, and one wallet store per user
// that every paying feature shares (balances, pay password, verification, ledger, records,
// top-up accounts, withdrawal banks).

#include "core/json/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora::fake {

class FakeService;

class FakeErrands : public QObject {
    Q_OBJECT
public:
    // The service's errand and wallet data, made on first use and owned by it.
    static FakeErrands &of(FakeService &service);

    struct Wallet {
        std::map<QString, std::int64_t> balances; // cents by currency code
        std::map<QString, std::int64_t> frozen;
        std::optional<QString> payPassword; // fake-only, six digits
        int payPasswordFailures = 0;        // wrong tries in a row; locked at kPayPasswordTries
        QString idNumber;                   // the identity number of the last verification sent
        Json verify = Json::object();       // {"state", "real_name", "note"}
        std::vector<Json> ledger;           // newest first; each carries "currency"
        std::vector<Json> deposits;         // newest first
        std::vector<Json> withdrawals;      // newest first
    };
    struct Annex {
        std::int64_t id = 0;
        QString userId;
        QString name;
        QString kind;
        QString purpose;
        QByteArray bytes;
    };
    struct Upload {
        QString userId;
        QString name;
        QString kind;
        QString purpose;
        std::int64_t size = 0;
        QString sha256;
        QByteArray received;
    };

    // The wallet of a user, made empty (no balance, no pay password, not verified) on first use.
    Wallet &wallet(const QString &userId);
    // Whether the pin is the user's pay password.
    bool checkPayPassword(const QString &userId, const QString &pin);
    // As the service checks a payment: throws "PAY_PASSWORD_NOT_SET", "PAY_PASSWORD_INVALID"
    // or, after kPayPasswordTries wrong tries in a row, "PAY_PASSWORD_LOCKED" until a reset.
    void requirePayPassword(const QString &userId, const QString &pin);
    static constexpr int kPayPasswordTries = 5;

    Json bootstrap = Json::object();
    std::vector<Json> tasks;
    std::map<QString, Wallet> wallets;
    std::vector<Json> depositAccounts;
    std::vector<Json> banks;
    std::map<QString, Upload> uploads;      // by upload id, while open
    std::map<std::int64_t, Annex> annexes;  // finished uploads
    QStringList cancelledUploads;           // upload ids the client asked to drop
    std::int64_t nextAnnexId = 9001;
    std::map<std::int64_t, Json> orders;    // top-up orders by id, each with its "user_id"
    // The answer of every money order that went through, by user id and request key: the same
    // key is answered again without moving money twice.
    std::map<std::pair<QString, QString>, Json> orderAnswers;
    std::int64_t nextOrderId = 7001;
    std::int64_t nextRecordId = 1001;
    std::int64_t nextLedgerId = 1001;

    // Scripted upload answers: the next N chunks are taken but answered with the offset they
    // were sent at (a stall), or with an offset beyond the size.
    int stallNextChunks = 0;
    int overshootNextChunks = 0;
    // The detail answers carry the parties' own fields to anybody (to see the client hide them).
    bool leakPrivate = false;
    // Annexes whose download is served one byte short.
    std::vector<std::int64_t> shortAnnexes;

private:
    explicit FakeErrands(QObject *parent);
};

void registerErrandHandlers(FakeService &service);

// Reads "errands" and "wallets" of a demo data file (the shape of demo_data.json). False
// when the file cannot be read or parsed.
bool loadErrandData(FakeService &service, const QString &path);

// Pushes "errand_changed" (with "task_id" when given) to every realtime link; answers how
// many links got it. Also reachable as POST /_fake/errand/changed[?task_id=N] (loopback).
int pushErrandChanged(FakeService &service, std::optional<std::int64_t> taskId);

// Pushes "errand_changed" with the task's "task_id" to the links of its publisher and runner.
int pushErrandChangedTo(FakeService &service, const Json &task);

// Opens a task from a published post's reward terms (a map as the reward terms page returns it)
// and holds its "expected_hold" from the publisher's wallet; answers the task's id. Throws
// "ERRAND_QUOTE_CHANGED" when the hold no longer matches the terms.
std::int64_t openRewardTask(FakeService &service, const QString &userId, const Json &terms, const QString &title,
                            const QString &content, const QString &sourceModule);

// Marks a pending top-up order paid ("success") and credits the wallet; false when there is no
// such pending order. Also reachable as POST /_fake/wallet/deposit_paid?id=N (loopback).
bool payDepositOrder(FakeService &service, std::int64_t orderId);

// Decides a pending verification: approved, or rejected with the reviewer's note; false when
// the user has none pending. Also reachable as POST
// /_fake/verification/review?user_id=N&decision=approve|reject&note=… (loopback).
bool reviewVerification(FakeService &service, const QString &userId, bool approve, const QString &note = {});

} // namespace velmora::fake
