// What arrives with an attachment: the downloaded envelope of an end-to-end encrypted
// file opened with its descriptor, and the file name a peer gave it. The envelope is the
// input as it was downloaded, or a plaintext sealed here under the fixed descriptor (so
// that opening and the size check are reached), or the descriptor itself is the input.
// A name made safe is always one the file system takes.
#include "core/api/format_exception.h"
#include "data/attachment_rules.h"
#include "fuzz_support.h"
#include "support/test_support.h"

#include <sodium.h>

using namespace velmora;
using velmora::fuzz::Input;

namespace {

QByteArray fixedBytes(int count, int step)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(i * step + 1);
    return bytes;
}

const Json &descriptor()
{
    static const Json json{{"key", fixedBytes(32, 7).toBase64().toStdString()},
                           {"nonce", fixedBytes(24, 5).toBase64().toStdString()},
                           {"client_id", "c-1"}};
    return json;
}

QByteArray sealed(const QByteArray &plain)
{
    const QByteArray key = fixedBytes(32, 7);
    const QByteArray nonce = fixedBytes(24, 5);
    QByteArray cipher(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(cipher.data()), &length,
        reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<unsigned long long>(plain.size()),
        reinterpret_cast<const unsigned char *>("c-1"), 3, nullptr,
        reinterpret_cast<const unsigned char *>(nonce.constData()),
        reinterpret_cast<const unsigned char *>(key.constData()));
    return QByteArray::fromStdString(compactJson(Json{{"v", 1}, {"ciphertext", cipher.toBase64().toStdString()}}));
}

// The plaintext, or nothing when the envelope was refused as it should be.
std::optional<QByteArray> open(const QByteArray &envelope, const Json &encryption, qint64 size)
{
    try {
        return velmora::test::runTask(decryptAttachmentBytes(envelope, encryption, size));
    } catch (const FormatException &) {
    } catch (const AttachmentDecryptionFailed &) {
    }
    return std::nullopt;
}

void checkSafeName(const QString &name)
{
    const QString safe = safeFileName(name);
    FUZZ_CHECK(!safe.isEmpty() && safe != QLatin1String(".") && safe != QLatin1String(".."));
    FUZZ_CHECK(safe.size() <= 120 && safe.toUtf8().size() <= 200);
    for (const QChar c : safe) {
        const char16_t u = c.unicode();
        FUZZ_CHECK(u > 0x1F && !QStringView(u"<>:\"/\\|?*").contains(c));
    }
    for (const char *kind : {"image", "voice", "video", "file"}) {
        try {
            validateAttachment(name, 1024, QLatin1String(kind));
        } catch (const AttachmentRejected &rejected) {
            FUZZ_CHECK(!attachmentRejectedText(true, rejected).isEmpty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (sodium_init() < 0)
        velmora::fuzz::fault(__FILE__, __LINE__, "sodium_init");
    velmora::fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray rest = input.rest();
    switch (mode % 4) {
    case 0:
        // Downloaded bytes under the fixed descriptor: only our own sealing opens.
        (void)open(rest, descriptor(), mode >> 2);
        break;
    case 1: {
        // Opens to the plaintext exactly when the size it was sent with is the size given.
        const bool rightSize = mode & 4;
        const qint64 declared = rightSize ? rest.size() : rest.size() + 1;
        const std::optional<QByteArray> plain = open(sealed(rest), descriptor(), declared);
        FUZZ_CHECK(plain.has_value() == rightSize);
        FUZZ_CHECK(!plain || *plain == rest);
        break;
    }
    case 2: {
        // A descriptor from a message; only the fixed one opens the fixed envelope.
        static const QByteArray envelope = sealed("hello");
        const Json encryption = parseJson(rest);
        if (encryption.is_discarded())
            break;
        if (open(envelope, encryption, 5))
            FUZZ_CHECK(QByteArray::fromBase64(jsonText(jsonField(encryption, "key")).toLatin1()) == fixedBytes(32, 7) &&
                       jsonText(jsonField(encryption, "client_id")) == QLatin1String("c-1"));
        break;
    }
    default:
        checkSafeName(QString::fromUtf8(rest));
        break;
    }
    return 0;
}
