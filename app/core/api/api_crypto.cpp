#include "core/api/api_crypto.h"

#include "core/api/format_exception.h"

#include <QRegularExpression>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace velmora {

namespace {

constexpr int kIvLength = 12;
constexpr int kTagLength = 16;

struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

ApiCrypto::ApiCrypto() = default;
ApiCrypto::~ApiCrypto() = default;

bool ApiCrypto::isClientKey(const QString &clientKey)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(clientKeyPattern)));
    return re.match(clientKey).hasMatch();
}

ApiKeys ApiCrypto::deriveKeys(const QString &clientKey)
{
    if (!isClientKey(clientKey))
        throw FormatException(QStringLiteral("client_key must be 43 base64url characters"));
    const QByteArray ikm = fromBase64Url(clientKey);
    if (ikm.size() != 32)
        throw FormatException(QStringLiteral("client_key must decode to 32 bytes"));
    return ApiKeys{hkdfSha256(ikm, {}, QByteArray(kSignLabel), 32),
                   hkdfSha256(ikm, {}, QByteArray(kEncryptLabel), 32)};
}

QCoro::Task<ApiKeys> ApiCrypto::keysFor(QString clientKey)
{
    // The derivation is synchronous, so a kept result is all the sharing there is to do.
    if (!m_lastKeys || clientKey != m_lastClientKey) {
        ApiKeys keys = deriveKeys(clientKey);
        m_lastClientKey = clientKey;
        m_lastKeys = std::move(keys);
    }
    // A local: GCC 12 moves from an lvalue given to co_return.
    const ApiKeys keys = *m_lastKeys;
    co_return keys;
}

QString ApiCrypto::encryptText(const QByteArray &encryptKey, const QByteArray &utf8)
{
    const QByteArray iv = randomBytes(kIvLength);
    QByteArray tag;
    const QByteArray cipher = aesGcmEncrypt(encryptKey, iv, utf8, &tag);
    return base64Url(iv + cipher + tag);
}

QByteArray ApiCrypto::decryptText(const QByteArray &encryptKey, const QString &blob)
{
    const QByteArray raw = fromBase64Url(blob);
    if (raw.isNull() || raw.size() < kIvLength + kTagLength)
        return {};
    QByteArray plain;
    if (!aesGcmDecrypt(encryptKey, raw.left(kIvLength),
                       raw.mid(kIvLength, raw.size() - kIvLength - kTagLength), raw.right(kTagLength),
                       &plain))
        return {};
    if (plain.isNull())
        plain = QByteArray("");
    return plain;
}

QByteArray ApiCrypto::aesGcmEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain,
                                    QByteArray *tag)
{
    if (iv.size() != kIvLength)
        throw std::logic_error("AES-GCM IV must be 12 bytes");
    if (key.size() != 32)
        throw std::logic_error("AES-256-GCM key must be 32 bytes");
    CipherCtx c;
    QByteArray out(plain.size(), Qt::Uninitialized);
    int len = 0;
    bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLength, nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
    if (ok && !plain.isEmpty())
        ok = EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                               reinterpret_cast<const unsigned char *>(plain.constData()),
                               static_cast<int>(plain.size())) == 1;
    int tail = 0;
    ok = ok && EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &tail) == 1;
    QByteArray t(kTagLength, Qt::Uninitialized);
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLength, t.data()) == 1;
    if (!ok)
        throw std::runtime_error("AES-GCM encryption failed");
    out.resize(len + tail);
    if (tag)
        *tag = t;
    return out;
}

bool ApiCrypto::aesGcmDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher,
                              const QByteArray &tag, QByteArray *plain)
{
    if (key.size() != 32 || iv.size() != kIvLength || tag.size() != kTagLength)
        return false;
    CipherCtx c;
    QByteArray out(cipher.size(), Qt::Uninitialized);
    int len = 0;
    bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLength, nullptr) == 1 &&
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
    if (ok && !cipher.isEmpty())
        ok = EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                               reinterpret_cast<const unsigned char *>(cipher.constData()),
                               static_cast<int>(cipher.size())) == 1;
    QByteArray t = tag;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLength, t.data()) == 1;
    int tail = 0;
    ok = ok && EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &tail) == 1;
    if (!ok)
        return false;
    out.resize(len + tail);
    if (plain)
        *plain = out;
    return true;
}

QByteArray ApiCrypto::hmacSha256(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()),
              reinterpret_cast<unsigned char *>(out.data()), &len) ||
        len != 32)
        throw std::runtime_error("HMAC-SHA256 failed");
    return out;
}

QByteArray ApiCrypto::hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info,
                                 int length)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    QByteArray out(length, Qt::Uninitialized);
    size_t outLen = static_cast<size_t>(length);
    // An empty salt means a zero-filled one of hash length (RFC 5869); OpenSSL does that itself.
    const bool ok =
        ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) == 1 &&
        (salt.isEmpty() ||
         EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char *>(salt.constData()),
                                     static_cast<int>(salt.size())) == 1) &&
        EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char *>(ikm.constData()),
                                   static_cast<int>(ikm.size())) == 1 &&
        (info.isEmpty() ||
         EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char *>(info.constData()),
                                     static_cast<int>(info.size())) == 1) &&
        EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), &outLen) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok || outLen != static_cast<size_t>(length))
        throw std::runtime_error("HKDF-SHA256 failed");
    return out;
}

QByteArray ApiCrypto::randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

QString ApiCrypto::base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray ApiCrypto::fromBase64Url(const QString &text)
{
    QByteArray latin = text.toLatin1();
    // Restore the padding that the wire leaves out.
    while (latin.size() % 4 != 0)
        latin.append('=');
    auto result = QByteArray::fromBase64Encoding(latin, QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    QByteArray decoded = *result;
    if (decoded.isNull())
        decoded = QByteArray("");
    return decoded;
}

QString ApiCrypto::encodeQueryComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.append(QLatin1Char(static_cast<char>(b)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

QString ApiCrypto::signingString(const QString &method, const QString &path, const QString &payload,
                                 const QString &body, qint64 timestamp, const QString &nonce,
                                 const QString &uuid)
{
    if (!path.startsWith(QLatin1Char('/')))
        throw std::logic_error("Signed path must start with /");
    // ^[A-Za-z0-9_-]{16,128}$, checked by hand: this runs for every request.
    bool nonceOk = nonce.size() >= 16 && nonce.size() <= 128;
    for (const QChar c : nonce) {
        const char16_t u = c.unicode();
        nonceOk = nonceOk && ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                              u == '_' || u == '-');
    }
    if (!nonceOk)
        throw std::logic_error("Invalid nonce");
    // The signed query is the single pair d=payload, so it is already in canonical order.
    const QString query =
        encodeQueryComponent(QStringLiteral("d")) + QLatin1Char('=') + encodeQueryComponent(payload);
    return method.toUpper() + QLatin1Char('\n') + path + QLatin1Char('\n') + query + QLatin1Char('\n') +
           body + QLatin1Char('\n') + QString::number(timestamp) + QLatin1Char('\n') + nonce +
           QLatin1Char('\n') + uuid;
}

QString ApiCrypto::sign(const QByteArray &signKey, const QString &signingText)
{
    return base64Url(hmacSha256(signKey, signingText.toUtf8()));
}

} // namespace velmora
