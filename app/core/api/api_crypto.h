#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

// The two request keys derived from a client key.
struct ApiKeys {
    QByteArray signKey;    // 32 bytes, HMAC-SHA256
    QByteArray encryptKey; // 32 bytes, AES-256-GCM
};

template <typename T> class SharedFuture;

// Request encryption and signing. Keys are derived once per client key and cached.
class ApiCrypto {
public:
    // HKDF "info" labels shared with the service (15 and 14 ASCII characters).
    static constexpr const char *kSignLabel = "qel-api-sign-v3";
    static constexpr const char *kEncryptLabel = "qel-api-enc-v3";
    // Pattern of a client key: 32 bytes as base64url without padding.
    static constexpr const char *clientKeyPattern = "^[A-Za-z0-9_-]{43}$";

    ApiCrypto();
    ~ApiCrypto();
    ApiCrypto(const ApiCrypto &) = delete;
    ApiCrypto &operator=(const ApiCrypto &) = delete;

    // The keys of a client key; concurrent callers with the same key share one derivation.
    // Throws FormatException for a malformed client key.
    QCoro::Task<ApiKeys> keysFor(QString clientKey);

    // Synchronous derivation (what keysFor runs once per key).
    static ApiKeys deriveKeys(const QString &clientKey);
    static bool isClientKey(const QString &clientKey);

    // base64url(IV ‖ ciphertext ‖ tag) of the UTF-8 text under a fresh random IV.
    static QString encryptText(const QByteArray &encryptKey, const QByteArray &utf8);
    static QByteArray encryptBytes(const QByteArray &encryptKey, QByteArrayView utf8);
    // The inverse; returns a null QByteArray when the blob is malformed or fails authentication.
    static QByteArray decryptText(const QByteArray &encryptKey, const QString &blob);

    // Raw primitives (OpenSSL 3 EVP).
    static QByteArray aesGcmEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain,
                                    QByteArray *tag);
    static bool aesGcmDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher,
                              const QByteArray &tag, QByteArray *plain);
    static QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
    static QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info,
                                 int length);
    static QByteArray randomBytes(int count);

    static QString base64Url(const QByteArray &bytes);
    // Decodes base64url with or without padding; returns a null QByteArray on bad input.
    static QByteArray fromBase64Url(const QString &text);

    // RFC 3986 unreserved characters stand, every other UTF-8 byte becomes %XX (upper case).
    static QString encodeQueryComponent(const QString &text);
    // The seven-line text that is signed. Throws std::logic_error on a bad path or nonce.
    static QString signingString(const QString &method, const QString &path, const QString &payload,
                                 const QString &body, qint64 timestamp, const QString &nonce,
                                 const QString &uuid);
    static QString sign(const QByteArray &signKey, const QString &signingText);

    // The same on UTF-8 bytes, as every request is prepared. The method is taken as given
    // (upper-case it first).
    static QByteArray signingBytes(QByteArrayView method, QByteArrayView path, QByteArrayView payload,
                                   QByteArrayView body, qint64 timestamp, QByteArrayView nonce,
                                   QByteArrayView uuid);
    static QByteArray signBytes(const QByteArray &signKey, QByteArrayView signingText);

    // The wire texts of one signed request, all ASCII.
    struct SignedRequest {
        QByteArray payload;   // the value of "d" in the query: the encrypted parameters
        QByteArray body;      // {"xd":"…"} for POST, empty for GET
        QByteArray signature; // Qel-Sign
    };
    // Encrypts the compact JSON of the parameters and, for POST, of the body (each under its
    // own fresh IV), wraps the body and signs the request.
    static SignedRequest signRequest(const ApiKeys &keys, QByteArrayView method, QByteArrayView path,
                                     QByteArrayView paramsJson, std::optional<QByteArrayView> bodyJson,
                                     qint64 timestamp, QByteArrayView nonce, QByteArrayView uuid);

private:
    QString m_lastClientKey;
    std::unique_ptr<SharedFuture<ApiKeys>> m_lastKeys;
};

} // namespace velmora
