// The service's answer as the client reads it: the body decoded as a JSON envelope and
// turned into the answer's data or an ApiException; the AES-GCM blob format through
// decryption with a fixed key, and sealing and opening with that key as a pair.
#include "core/api/api_client.h"
#include "core/api/api_crypto.h"
#include "core/api/api_exception.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::Input;

namespace {

const QByteArray &encryptKey()
{
    static const QByteArray key =
        ApiCrypto::deriveKeys(QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8")).encryptKey;
    return key;
}

void readAnswer(const QByteArray &body)
{
    const Json answer = parseJson(body);
    if (answer.is_discarded() || !answer.is_object())
        return;
    // What the request step reads before it decides on a repeat.
    (void)jsonText(jsonField(answer, "error_code"));
    (void)jsonText(jsonField(jsonField(answer, "data"), "reason_code"));
    try {
        const Json data = ApiClient::readEnvelope(answer);
        FUZZ_CHECK(data.is_object());
    } catch (const ApiException &e) {
        FUZZ_CHECK(!e.code().isEmpty());
        FUZZ_CHECK(!e.data() || e.data()->is_object());
        (void)e.toString();
    }
}

bool isBase64Url(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const uint8_t mode = input.byte() % 3;
    const QByteArray rest = input.rest();
    if (mode == 0) {
        readAnswer(rest);
    } else if (mode == 1) {
        const QByteArray plain = ApiCrypto::decryptText(encryptKey(), QString::fromLatin1(rest));
        if (!plain.isNull())
            readAnswer(plain);
    } else {
        const QString blob = ApiCrypto::encryptText(encryptKey(), rest);
        FUZZ_CHECK(isBase64Url(blob));
        FUZZ_CHECK(blob.size() == (4 * (12 + rest.size() + 16) + 2) / 3); // unpadded base64 of IV, text and tag
        const QByteArray opened = ApiCrypto::decryptText(encryptKey(), blob);
        FUZZ_CHECK(opened == rest);
        readAnswer(opened);
    }
    return 0;
}
