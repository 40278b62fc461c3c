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

    Json bootstrap = Json::object();
    std::vector<Json> tasks;
    std::map<QString, Wallet> wallets;
    std::vector<Json> depositAccounts;
    std::vector<Json> banks;
    std::map<QString, Upload> uploads;      // by upload id, while open
    std::map<std::int64_t, Annex> annexes;  // finished uploads
    QStringList cancelledUploads;           // upload ids the client asked to drop
    std::int64_t nextAnnexId = 9001;

    // Scripted upload answers: the next N chunks are taken but answered with the offset they
    // were sent at (a stall), or with an offset beyond the size.
    int stallNextChunks = 0;
    int overshootNextChunks = 0;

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

} // namespace velmora::fake
