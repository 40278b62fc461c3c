/*
 * Encrypts and signs requests with AES-256-GCM and HMAC-SHA256, and opens encrypted blobs. HKDF
 * turns the 32 bytes of a client key into one signing and one encryption key. A request is
 * encrypted first and signed second, so the signature covers the texts that go on the wire. Blobs
 * hold IV, ciphertext and tag in that order, written as base64url without padding. The contexts
 * for encrypting and for the MAC belong to a thread, while an ApiCrypto object holds just the last
 * client key and its derivation.
 */
#include "core/api/api_crypto.h"

#include "core/api/format_exception.h"
#include "core/api/shared_future.h"

#include <QRegularExpression>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <cstring>
#include <stdexcept>

namespace velmora {

namespace {

constexpr int kIvLength = 12;
constexpr int kTagLength = 16;

// Owns one OpenSSL cipher context. ctx is null when the allocation failed, so users test it before
// the first call; freeing null does nothing.
struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Fetched once: an implicit fetch by name on every use costs about as much as encrypting
// a kilobyte. Kept for the life of the process.
const EVP_CIPHER *aes256Gcm()
{
    // The result of the first fetch stays for good, even a null one, which is why sealGcm tests it
    // on each use.
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

void randomInto(unsigned char *out, int count)
{
    // RAND_bytes reports success with 1 alone. Any other result throws, so no caller goes on with
    // an unfilled IV.
    if (count > 0 && RAND_bytes(out, count) != 1)
        throw std::runtime_error("secure random source failed");
}

// IV ‖ ciphertext ‖ tag of one message into out (size + 28 bytes). One context per thread,
// re-keyed for every message.
void sealGcm(const QByteArray &key, const unsigned char *iv, QByteArrayView plain, unsigned char *out)
{
    // OpenSSL gets a bare pointer and reads 32 bytes from it, so a shorter key has to be stopped
    // here.
    if (key.size() != 32)
        throw std::logic_error("AES-256-GCM key must be 32 bytes");
    thread_local CipherCtx c;
    std::memcpy(out, iv, kIvLength);
    unsigned char *cipher = out + kIvLength;
    int len = 0;
    // Cipher, key and IV are given anew for each message, which restarts the reused context. The
    // IV length need not be set, as 12 bytes is the GCM default.
    bool ok = c.ctx && aes256Gcm() &&
              EVP_EncryptInit_ex2(c.ctx, aes256Gcm(), reinterpret_cast<const unsigned char *>(key.constData()),
                                  iv, nullptr) == 1;
    // An empty message skips this step and yields just IV and tag, 28 bytes, which still
    // authenticate.
    if (ok && !plain.isEmpty())
        ok = EVP_EncryptUpdate(c.ctx, cipher, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                               static_cast<int>(plain.size())) == 1;
    int tail = 0;
    // GCM adds no padding, so the ciphertext is as long as the text. The final call is still
    // needed, because the tag can't be read before it.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, cipher + len, &tail) == 1 && len + tail == plain.size();
    // The tag goes right behind the ciphertext. For a 5-byte text the IV takes bytes 0 to 11, the
    // ciphertext 12 to 16 and the tag 17 to 32, 33 bytes in all.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLength, cipher + plain.size()) == 1;
    if (!ok)
        throw std::runtime_error("AES-GCM encryption failed");
}

// With - and _ in the last two places, the output needs no escaping in a query or in JSON.
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Appends base64url without padding.
void appendBase64Url(QByteArray &out, const unsigned char *in, qsizetype size)
{
    const qsizetype start = out.size();
    // Rounds up to the exact unpadded length: 1 byte gives 2 characters, 2 give 3, 3 give 4 and 32
    // give 43. The writes below go through a raw pointer and must fill just that many.
    out.resize(start + (size * 4 + 2) / 3);
    char *p = out.data() + start;
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        p[0] = kBase64Url[v >> 18];
        p[1] = kBase64Url[(v >> 12) & 63];
        p[2] = kBase64Url[(v >> 6) & 63];
        p[3] = kBase64Url[v & 63];
        p += 4;
    }
    // One leftover byte makes two characters and two make three, with the missing low bits taken
    // as zero. The single byte 0xFF gives the indexes 63 and 48, so "_w".
    if (size - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        p[0] = kBase64Url[v >> 18];
        p[1] = kBase64Url[(v >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        p[0] = kBase64Url[v >> 18];
        p[1] = kBase64Url[(v >> 12) & 63];
        p[2] = kBase64Url[(v >> 6) & 63];
    }
}

// Appends the base64url blob of one message encrypted under the given IV.
void appendEncrypted(QByteArray &out, const QByteArray &key, const unsigned char *iv, QByteArrayView plain)
{
    // May start uninitialized, because sealGcm either fills every byte or throws.
    QByteArray raw(plain.size() + kIvLength + kTagLength, Qt::Uninitialized);
    sealGcm(key, iv, plain, reinterpret_cast<unsigned char *>(raw.data()));
    appendBase64Url(out, reinterpret_cast<const unsigned char *>(raw.constData()), raw.size());
}

bool isUnreserved(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

void appendQueryComponent(QByteArray &out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        // char may be signed; without the cast a byte above 0x7F could give a negative index into
        // hex.
        const auto b = static_cast<unsigned char>(ch);
        if (isUnreserved(b)) {
            out.append(ch);
        } else {
            const char escaped[3] = {'%', hex[b >> 4], hex[b & 0xF]};
            out.append(escaped, 3);
        }
    }
}

// HMAC-SHA256 into out (32 bytes). The request key stays the same for thousands of
// requests, so each thread keeps one context keyed with the last key it saw and only
// re-initialises it.
class KeyedMac {
public:
    // Runs when the owning thread ends, as the object is thread-local. The key copy is wiped
    // before its memory is released.
    ~KeyedMac()
    {
        EVP_MAC_CTX_free(m_ctx);
        OPENSSL_cleanse(m_key.data(), static_cast<std::size_t>(m_key.size()));
    }

    void compute(const QByteArray &key, QByteArrayView data, unsigned char *out)
    {
        static EVP_MAC *const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        bool ok = hmac != nullptr;
        if (ok && !m_ctx)
            ok = (m_ctx = EVP_MAC_CTX_new(hmac)) != nullptr;
        // The lengths must match before the comparison, which reads key.size() bytes from both
        // sides. CRYPTO_memcmp takes the same time wherever the keys differ.
        const bool sameKey = m_keyed && m_key.size() == key.size() &&
                             CRYPTO_memcmp(m_key.constData(), key.constData(),
                                           static_cast<std::size_t>(key.size())) == 0;
        if (ok && sameKey) {
            // A null key tells OpenSSL to start a new message under the key the context already
            // has.
            ok = EVP_MAC_init(m_ctx, nullptr, 0, nullptr) == 1;
        } else if (ok) {
            // Cleared before the new key goes in, so that a failed initialisation can't leave
            // m_key describing a context that no longer matches it.
            m_keyed = false;
            char digest[] = "SHA256";
            // The parameter stores a pointer to digest, not a copy, so the array has to live until
            // the init call returns. Size 0 lets OpenSSL measure the string itself.
            const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                         OSSL_PARAM_construct_end()};
            ok = EVP_MAC_init(m_ctx, reinterpret_cast<const unsigned char *>(key.constData()),
                              static_cast<std::size_t>(key.size()), params) == 1;
            if (ok) {
                OPENSSL_cleanse(m_key.data(), static_cast<std::size_t>(m_key.size()));
                m_key = QByteArray(key.constData(), key.size()); // a copy of our own to wipe
                m_keyed = true;
            }
        }
        std::size_t len = 0;
        // The 32 is the room in out, so the caller's buffer must have at least that much.
        ok = ok &&
             EVP_MAC_update(m_ctx, reinterpret_cast<const unsigned char *>(data.data()),
                            static_cast<std::size_t>(data.size())) == 1 &&
             EVP_MAC_final(m_ctx, out, &len, 32) == 1 && len == 32;
        if (!ok) {
            // After a failure the state of the context is unknown; this makes the next call set
            // the key again.
            m_keyed = false;
            throw std::runtime_error("HMAC-SHA256 failed");
        }
    }

private:
    EVP_MAC_CTX *m_ctx = nullptr;
    // The key now held by m_ctx, meaningful only while m_keyed is true.
    QByteArray m_key;
    bool m_keyed = false;
};

void hmacInto(const QByteArray &key, QByteArrayView data, unsigned char *out)
{
    // One object per thread, so the context and its cached key need no lock.
    thread_local KeyedMac mac;
    mac.compute(key, data, out);
}

} // namespace

ApiCrypto::ApiCrypto() = default;
// Defined here, where SharedFuture is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
ApiCrypto::~ApiCrypto() = default;

bool ApiCrypto::isClientKey(const QString &clientKey)
{
    static const QRegularExpression re(QString::fromLatin1(clientKeyPattern));
    return re.match(clientKey).hasMatch();
}

ApiKeys ApiCrypto::deriveKeys(const QString &clientKey)
{
    if (!isClientKey(clientKey))
        throw FormatException(QStringLiteral("client_key must be 43 base64url characters"));
    const QByteArray ikm = fromBase64Url(clientKey);
    // 43 characters carry 258 bits, that is 32 bytes and 2 spare bits. A failed decoding comes
    // back null with size 0 and is refused here too.
    if (ikm.size() != 32)
        throw FormatException(QStringLiteral("client_key must decode to 32 bytes"));
    // Both keys come from the same input with no salt, and only the label sets them apart.
    // Changing a label changes its key, and the service would no longer agree with it.
    return ApiKeys{hkdfSha256(ikm, {}, QByteArray(kSignLabel), 32),
                   hkdfSha256(ikm, {}, QByteArray(kEncryptLabel), 32)};
}

QCoro::Task<ApiKeys> ApiCrypto::keysFor(QString clientKey)
{
    // Checked before the cache is touched, so a malformed key doesn't push out the current one.
    // The exception reaches the caller when the task is awaited.
    if (!isClientKey(clientKey))
        throw FormatException(QStringLiteral("client_key must be 43 base64url characters"));
    // Only one client key is remembered: asking for A, then B, then A again derives three times.
    if (!m_lastKeys || clientKey != m_lastClientKey) {
        m_lastClientKey = clientKey;
        // The key is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda.
        m_lastKeys = std::make_unique<SharedFuture<ApiKeys>>(SharedFuture<ApiKeys>::start(
            [](QString key) -> QCoro::Task<ApiKeys> { co_return deriveKeys(key); }(clientKey)));
    }
    // Awaits a local copy, because a call with another client key may replace m_lastKeys while
    // this one is suspended.
    const SharedFuture<ApiKeys> keys = *m_lastKeys;
    co_return co_await keys;
}

QString ApiCrypto::encryptText(const QByteArray &encryptKey, const QByteArray &utf8)
{
    return QString::fromLatin1(encryptBytes(encryptKey, utf8));
}

QByteArray ApiCrypto::encryptBytes(const QByteArray &encryptKey, QByteArrayView utf8)
{
    unsigned char iv[kIvLength];
    // A new IV for each call, so the same text gives a different blob each time. Repeating an IV
    // under one key would break both the secrecy and the authentication of GCM.
    randomInto(iv, kIvLength);
    QByteArray out;
    appendEncrypted(out, encryptKey, iv, utf8);
    return out;
}

QByteArray ApiCrypto::decryptText(const QByteArray &encryptKey, const QString &blob)
{
    const QByteArray raw = fromBase64Url(blob);
    // Below 28 bytes there is no room for IV and tag. Exactly 28 is valid and stands for an empty
    // text.
    if (raw.isNull() || raw.size() < kIvLength + kTagLength)
        return {};
    QByteArray plain;
    if (!aesGcmDecrypt(encryptKey, raw.left(kIvLength),
                       raw.mid(kIvLength, raw.size() - kIvLength - kTagLength), raw.right(kTagLength),
                       &plain))
        return {};
    // Null is the sign of failure, so a message that decrypts to nothing has to come back empty
    // but not null.
    if (plain.isNull())
        plain = QByteArray("");
    return plain;
}

QByteArray ApiCrypto::aesGcmEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain,
                                    QByteArray *tag)
{
    // The IV is the caller's choice here, and the caller must not use one twice with the same key.
    if (iv.size() != kIvLength)
        throw std::logic_error("AES-GCM IV must be 12 bytes");
    QByteArray raw(plain.size() + kIvLength + kTagLength, Qt::Uninitialized);
    sealGcm(key, reinterpret_cast<const unsigned char *>(iv.constData()), plain,
            reinterpret_cast<unsigned char *>(raw.data()));
    // sealGcm writes one contiguous blob, which is cut into tag and ciphertext here. A caller that
    // passes no tag pointer can't authenticate the result later.
    if (tag)
        *tag = raw.right(kTagLength);
    return raw.mid(kIvLength, plain.size());
}

bool ApiCrypto::aesGcmDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher,
                              const QByteArray &tag, QByteArray *plain)
{
    // Wrong sizes count as a failed decryption and return false, whereas aesGcmEncrypt throws on
    // them.
    if (key.size() != 32 || iv.size() != kIvLength || tag.size() != kTagLength)
        return false;
    CipherCtx c;
    QByteArray out(cipher.size(), Qt::Uninitialized);
    int len = 0;
    // The order matters: the cipher is chosen first, then the IV length, and only then are key and
    // IV handed over, since the IV is read at the length set by then.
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
    // The expected tag has to be in place before the final call, which compares it. The copy
    // exists because the control call takes a non-const pointer.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLength, t.data()) == 1;
    int tail = 0;
    // Until this succeeds the bytes in out are unverified, so plain is assigned only afterwards
    // and stays untouched on failure.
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
    hmacInto(key, data, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray ApiCrypto::hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info,
                                 int length)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    QByteArray out(length, Qt::Uninitialized);
    // Goes in as the room in out and comes back as the number of bytes written. HKDF with SHA-256
    // yields at most 255 blocks of 32 bytes, so a length above 8160 fails.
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
    // Freed ahead of the check so that the throw doesn't leak it; a null context is accepted.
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
    // The 43 characters of a client key, for example, get one "=" to reach 44.
    QByteArray latin = text.toLatin1();
    // Restore the padding that the wire leaves out.
    while (latin.size() % 4 != 0)
        latin.append('=');
    // Without the abort option Qt would skip invalid characters and return whatever is left.
    auto result = QByteArray::fromBase64Encoding(latin, QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    QByteArray decoded = *result;
    // Keeps an empty text, which decodes to no bytes, apart from the null that reports bad input.
    if (decoded.isNull())
        decoded = QByteArray("");
    return decoded;
}

// A space becomes %20 and not "+": "a b/é" gives "a%20b%2F%C3%A9".
QString ApiCrypto::encodeQueryComponent(const QString &text)
{
    QByteArray out;
    appendQueryComponent(out, text.toUtf8());
    return QString::fromLatin1(out);
}

QString ApiCrypto::signingString(const QString &method, const QString &path, const QString &payload,
                                 const QString &body, qint64 timestamp, const QString &nonce,
                                 const QString &uuid)
{
    // The lines are joined by line feeds, so no surrogate pair spans two of them and their
    // UTF-8 forms joined are the UTF-8 of the whole text.
    return QString::fromUtf8(signingBytes(method.toUpper().toUtf8(), path.toUtf8(), payload.toUtf8(),
                                          body.toUtf8(), timestamp, nonce.toUtf8(), uuid.toUtf8()));
}

QString ApiCrypto::sign(const QByteArray &signKey, const QString &signingText)
{
    return QString::fromLatin1(signBytes(signKey, signingText.toUtf8()));
}

QByteArray ApiCrypto::signingBytes(QByteArrayView method, QByteArrayView path, QByteArrayView payload,
                                   QByteArrayView body, qint64 timestamp, QByteArrayView nonce,
                                   QByteArrayView uuid)
{
    if (!path.startsWith('/'))
        throw std::logic_error("Signed path must start with /");
    // ^[A-Za-z0-9_-]{16,128}$, checked by hand: this runs for every request.
    bool nonceOk = nonce.size() >= 16 && nonce.size() <= 128;
    // The allowed characters leave out the line feed, so a nonce can't add a line to the signed
    // text.
    for (const char c : nonce) {
        nonceOk = nonceOk && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '-');
    }
    if (!nonceOk)
        throw std::logic_error("Invalid nonce");
    QByteArray out;
    // Sized for the worst case, where each payload byte grows to %XX. The 32 covers six line
    // feeds, "d=" and up to 20 characters of timestamp, 28 together.
    out.reserve(method.size() + path.size() + 3 * payload.size() + body.size() + nonce.size() + uuid.size() +
                32);
    out.append(method).append('\n').append(path).append('\n');
    // The signed query is the single pair d=payload, so it is already in canonical order.
    out.append("d=");
    appendQueryComponent(out, payload);
    // An empty body still gets its own line, so the text has seven lines for GET as well.
    out.append('\n').append(body).append('\n');
    out.append(QByteArray::number(timestamp)).append('\n').append(nonce).append('\n').append(uuid);
    return out;
}

QByteArray ApiCrypto::signBytes(const QByteArray &signKey, QByteArrayView signingText)
{
    unsigned char mac[32];
    hmacInto(signKey, signingText, mac);
    QByteArray out;
    // 32 MAC bytes make 43 base64url characters.
    out.reserve(43);
    appendBase64Url(out, mac, sizeof mac);
    return out;
}

ApiCrypto::SignedRequest ApiCrypto::signRequest(const ApiKeys &keys, QByteArrayView method, QByteArrayView path,
                                                QByteArrayView paramsJson, std::optional<QByteArrayView> bodyJson,
                                                qint64 timestamp, QByteArrayView nonce, QByteArrayView uuid)
{
    // Both IVs in one draw: each encryption still gets fresh random bytes of its own.
    unsigned char ivs[2 * kIvLength];
    // Draws 24 bytes with a body and 12 without. The parameters use the first 12, the body the
    // second 12.
    randomInto(ivs, bodyJson ? 2 * kIvLength : kIvLength);
    SignedRequest request;
    appendEncrypted(request.payload, keys.encryptKey, ivs, paramsJson);
    // Presence decides, not length: an empty but present body is still encrypted and wrapped.
    if (bodyJson) {
        // The compact JSON of {"xd": blob}: base64url needs no escaping.
        request.body.reserve((bodyJson->size() + kIvLength + kTagLength) * 4 / 3 + 12);
        request.body.append("{\"xd\":\"");
        appendEncrypted(request.body, keys.encryptKey, ivs + kIvLength, *bodyJson);
        request.body.append("\"}");
    }
    // Signs the encrypted payload and the wrapped body, so both must be sent byte for byte as
    // returned; re-encoding the JSON would invalidate the signature.
    request.signature =
        signBytes(keys.signKey, signingBytes(method, path, request.payload, request.body, timestamp, nonce, uuid));
    return request;
}

} // namespace velmora
