#pragma once

// Pending sign-ins of another program or browser, named by an id and a secret: the two text
// forms a code arrives in (a scanned QR code and a sibling program's sign-in link) and the
// two service operations on such a request. The secret is never logged or shown.

#include "core/json/json.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QUrl;

namespace velmora {

class ApiClient;

struct QrLoginCode {
    QString id;     // 32 lower-case hex characters
    QString secret; // 64 lower-case hex characters

    // The scanned form: "https://<service host>[:443]/qel_passport/qr/scan#<id>.<secret>", on
    // the service's own origin, without user-info or query. None for anything else.
    static std::optional<QrLoginCode> parseScan(const QString &text, const QUrl &serviceUrl);
    // The sibling program's link: "mireldovra://login/<id>/<secret>?origin=<service origin>",
    // at most 512 characters, no user-info, port or fragment, "origin" the one parameter.
    static std::optional<QrLoginCode> parseLink(const QString &text, const QUrl &serviceUrl);
    // Whether a posted id and secret have the shapes above.
    static bool isId(const QString &text);
    static bool isSecret(const QString &text);

    friend bool operator==(const QrLoginCode &, const QrLoginCode &) = default;
};

// The web origin the link's "origin" names: scheme, host, and the port only when it is not
// the scheme's default ("https://host", "http://127.0.0.1:8080").
QString webOrigin(const QUrl &serviceUrl);

// The request's details as both operations answer them: "state" ("scanned", "approved",
// "rejected", anything else: no longer decidable), "device_name", "ip", "code", "expires_at".
class QrLoginRepository {
public:
    explicit QrLoginRepository(std::shared_ptr<ApiClient> client);
    virtual ~QrLoginRepository();

    virtual QCoro::Task<Json> inspect(QrLoginCode code) const;
    // decision: "approve" or "reject".
    virtual QCoro::Task<Json> decide(QrLoginCode code, QString decision) const;

protected:
    QrLoginRepository() = default;

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
