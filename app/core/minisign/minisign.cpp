/*
 * Checks a downloaded file against a minisign signature and an announced version, returning
 * normally only if every check passes. The key and signature texts are each unwrapped from base64
 * into lines, then their payload lines are decoded and cut into fixed-size fields. Verification
 * then runs in a fixed order: key ids, the file's signature, the signature over the trusted
 * comment, and last the version inside that comment. Refusals throw MinisignException, while
 * unreadable files and a libsodium start-up failure throw std::runtime_error.
 */
#include "core/minisign/minisign.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <sodium.h>
#include <stdexcept>

namespace velmora {

const char *const Minisign::builtInPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTEzNkM2QUNCMzc3ODkxOQpSV1FaaVhlenJNWTJrY2d2U1hrNS9S"
    "VE9pSWQrYzRyTm5pV0RWODR0R25vRk1mcGtpaXI4WkhRego=";

// m_what is built through toString(), which reads m_message, so m_message must stay declared first
// in the class. The text is stored because what() returns a pointer into it.
MinisignException::MinisignException(QString message)
    : m_message(std::move(message)), m_what(toString().toStdString())
{
}

namespace {

constexpr int keyIdSize = 8;
constexpr int keySize = crypto_sign_PUBLICKEYBYTES;
constexpr int signatureSize = crypto_sign_BYTES;

struct PublicKey {
    QByteArray keyId;
    QByteArray publicKey;
};

struct Signature {
    // True for algorithm "ED", where the signature covers the file's BLAKE2b-512 digest; false for
    // "Ed", where it covers the file's own bytes.
    bool prehashed = false;
    QByteArray keyId;
    QByteArray signature;
    QString trustedComment;
    // Covers the signature bytes followed by the trusted comment, which ties the comment to this
    // one signature.
    QByteArray globalSignature;
};

// Stops at an illegal character instead of skipping it. Empty text is no error and gives zero
// bytes, so callers must check sizes.
std::optional<QByteArray> decodeBase64(const QString &text)
{
    auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QStringList readBase64TextFile(const QString &text)
{
    auto bytes = decodeBase64(text);
    if (!bytes)
        throw MinisignException(QStringLiteral("not base64 text"));
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(*bytes);
    // Decoding happens on conversion to QString, so the error flag means something only after that
    // conversion.
    if (decoder.hasError())
        throw MinisignException(QStringLiteral("not base64 text"));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString &line : decoded.split(lineBreak)) {
        // Trimming serves only the blank test; lines are kept whole because spaces in the trusted
        // comment are part of what was signed.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

QByteArray decodePayload(const QString &line)
{
    auto bytes = decodeBase64(line);
    if (!bytes)
        throw MinisignException(QStringLiteral("bad payload"));
    return *bytes;
}

PublicKey parsePublicKey(const QString &text)
{
    QString keyLine;
    for (const QString &line : readBase64TextFile(text)) {
        if (!line.startsWith(QLatin1String("untrusted comment:"))) {
            keyLine = line;
            break;
        }
    }
    // With no key line found, keyLine is empty and decodes to zero bytes, which the size check
    // refuses.
    const QByteArray raw = decodePayload(keyLine);
    // 2 algorithm bytes, 8 of key id and 32 of key make 42. The size is tested first so that
    // indexing stays in range.
    if (raw.size() != 2 + keyIdSize + keySize || raw[0] != 'E' || raw[1] != 'd')
        throw MinisignException(QStringLiteral("bad public key"));
    return {raw.mid(2, keyIdSize), raw.mid(2 + keyIdSize, keySize)};
}

Signature parseSignature(const QString &text)
{
    const QStringList lines = readBase64TextFile(text);
    // After blank lines are dropped the order is untrusted comment, signature, trusted comment,
    // global signature; further lines are ignored.
    if (lines.size() < 4 || !lines[0].startsWith(QLatin1String("untrusted comment:")) ||
        !lines[2].startsWith(QLatin1String("trusted comment: ")))
        throw MinisignException(QStringLiteral("bad signature layout"));
    const QByteArray raw = decodePayload(lines[1]);
    // Here the total is 2 + 8 + 64 = 74 bytes.
    if (raw.size() != 2 + keyIdSize + signatureSize || raw[0] != 'E' || (raw[1] != 'D' && raw[1] != 'd'))
        throw MinisignException(QStringLiteral("bad signature"));
    const QByteArray global = decodePayload(lines[3]);
    if (global.size() != signatureSize)
        throw MinisignException(QStringLiteral("bad global signature"));
    Signature s;
    s.prehashed = raw[1] == 'D';
    s.keyId = raw.mid(2, keyIdSize);
    s.signature = raw.mid(2 + keyIdSize, signatureSize);
    // 17 is the length of "trusted comment: " with its final space.
    s.trustedComment = lines[2].mid(17);
    s.globalSignature = global;
    return s;
}

// Streams the file through BLAKE2b-512, so large installers are never held in memory.
QByteArray blake2b512(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()).toStdString());
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // A file of 150,000 bytes is read as 65,536, 65,536 and 18,928 bytes, then 0 ends the loop.
    // Only the n bytes just read are hashed, never the rest of the buffer.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            throw std::runtime_error(
                QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
        if (n == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                  static_cast<unsigned long long>(n));
    }
    QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(digest.data()), digest.size());
    return digest;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll() cannot report failure itself, so a partial read shows only in error().
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return bytes;
}

// libsodium takes the signature and key as bare pointers, so they must be 64 and 32 bytes long;
// the parsers enforce that.
bool ed25519Verify(const QByteArray &signature, const QByteArray &message, const QByteArray &publicKey)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

} // namespace

void Minisign::verify(const QString &filePath, const QString &signatureText, const QString &announcedVersion)
{
    verify(filePath, signatureText, announcedVersion, QString::fromLatin1(builtInPublicKey));
}

void Minisign::verify(const QString &filePath, const QString &signatureText, const QString &announcedVersion,
                      const QString &publicKeyText)
{
    // Repeated calls are fine: sodium_init returns 1 when already initialised and a negative value
    // only on failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    const PublicKey key = parsePublicKey(publicKeyText);
    const Signature sig = parseSignature(signatureText);
    // Compared before the file is opened, so a signature from another key is refused without
    // reading a large installer.
    if (key.keyId.size() != keyIdSize || sig.keyId.size() != keyIdSize || key.keyId != sig.keyId)
        throw MinisignException(QStringLiteral("key id mismatch"));

    const QByteArray message = sig.prehashed ? blake2b512(filePath) : readWhole(filePath);
    if (!ed25519Verify(sig.signature, message, key.publicKey))
        throw MinisignException(QStringLiteral("file signature invalid"));
    if (!ed25519Verify(sig.globalSignature, sig.signature + sig.trustedComment.toUtf8(), key.publicKey))
        throw MinisignException(QStringLiteral("comment signature invalid"));

    // Read only now that the comment's signature holds. Fields are separated by tabs and the first
    // "version:" wins, so "timestamp:1", tab, "version:1.2.3" gives "1.2.3".
    std::optional<QString> signedVersion;
    for (const QString &field : sig.trustedComment.split(QLatin1Char('\t'))) {
        if (field.startsWith(QLatin1String("version:"))) {
            signedVersion = field.mid(8);
            break;
        }
    }
    // A missing field stays nullopt, which equals no string, not even an empty one. The match is
    // on exact text: "1.2" and "1.2.0" differ.
    if (signedVersion != announcedVersion)
        throw MinisignException(QStringLiteral("signed for version %1, announced %2")
                                    .arg(signedVersion.value_or(QStringLiteral("null")), announcedVersion));
}

} // namespace velmora
