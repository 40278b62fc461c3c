// The pattern checks of the client credential and the device proof against plain
// character-by-character readings of the same forms, and the stored credential record.
#include "core/api/api_client.h"
#include "core/api/api_credential.h"
#include "core/api/api_crypto.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::Input;

namespace {

// Letter case is the caller's choice: the UUID check passes true, the device proof check false, so
// "AB" counts as hex only in a UUID.
bool isHex(char16_t c, bool upperToo)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (upperToo && c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 hex digits, either case; version digit 1 to 8, variant 8, 9, a or b.
bool isUuidForm(const QString &text)
{
    // Checking the length first keeps each fixed index below in range; size() counts UTF-16 units,
    // not bytes of the input.
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!isHex(c, true)) {
            return false;
        }
    }
    // Index 14 opens the third group (8 + 1 + 4 + 1) and 19 the fourth (14 + 4 + 1). Lowercasing
    // the variant lets 'A' and 'B' pass too.
    const char16_t version = text.at(14).unicode();
    const char16_t variant = text.at(19).toLower().unicode();
    return version >= '1' && version <= '8' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool isClientKeyForm(const QString &text)
{
    // 43 unpadded base64url characters carry 258 bits: 32 bytes and two bits left over.
    if (text.size() != 43)
        return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

bool isDeviceProofForm(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!isHex(c.unicode(), false))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    // The low bit of the first byte picks the branch; the remaining bytes become the text.
    const bool asStoredRecord = input.byte() & 1;
    const QString text = QString::fromUtf8(input.rest());

    if (asStoredRecord) {
        const std::optional<ApiCredential> stored = ApiCredential::fromStoredText(text);
        if (!stored)
            return 0;
        // A record can be read and still be malformed, so this compares verdicts instead of
        // demanding a well-formed one.
        FUZZ_CHECK(stored->isWellFormed() == (isUuidForm(stored->uuid) && isClientKeyForm(stored->clientKey)));
        const std::optional<ApiCredential> again = ApiCredential::fromStoredText(stored->toStoredText());
        FUZZ_CHECK(again && again->uuid == stored->uuid && again->clientKey == stored->clientKey &&
                   again->expiresAt == stored->expiresAt);
        return 0;
    }

    // Equality catches a pattern that is too loose as well as one too strict: a valid UUID plus a
    // newline has 37 characters, so both sides must refuse it.
    FUZZ_CHECK(ApiCredential::isUuid(text) == isUuidForm(text));
    FUZZ_CHECK(ApiClient::isDeviceProof(text) == isDeviceProofForm(text));
    const bool clientKey = ApiCrypto::isClientKey(text);
    FUZZ_CHECK(clientKey == isClientKeyForm(text));
    if (clientKey) {
        // Every key of the pattern's form derives (43 characters always decode to 32 bytes).
        const ApiKeys keys = ApiCrypto::deriveKeys(text);
        FUZZ_CHECK(keys.signKey.size() == 32 && keys.encryptKey.size() == 32);
    }
    return 0;
}
