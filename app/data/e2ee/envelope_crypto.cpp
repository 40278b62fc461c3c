/*
 * Turns stored or received JSON into checked keys and device records, and opens sealed envelopes
 * with them. Parsing is strict: decoded sizes must match exactly and a device id is recomputed
 * from the keys, not taken on trust. An identity comes from generate or decode, both of which end
 * by deriving its id, and its secrets are reached through callbacks on guarded memory.
 * EnvelopeCrypto::open keeps no state between calls; it takes the identity, the expected context
 * and the sender's device from its caller, and runs its checks in a fixed order that decides which
 * error is reported.
 */
#include "data/e2ee/envelope_crypto.h"

#include "core/api/format_exception.h"
#include "data/e2ee/canonical_json.h"
#include "data/format_failure.h"

#include <QAnyStringView>
#include <QUtf8StringView>
#include <algorithm>
#include <sodium.h>

namespace velmora {

namespace {

const QString kInvalidDevice = QStringLiteral("Invalid device identity");

// Record and identity parsing both fail through here with the same text, so the error does not
// tell which field was wrong.
[[noreturn]] void invalidDevice()
{
    throw FormatException(kInvalidDevice);
}

// The result points into the JSON tree, so no copy is made and the tree must outlive it. decode
// relies on this: the secret texts it reads this way are the ones its Wiper clears.
const std::string *textField(const Json &object, const char *key)
{
    const Json &value = jsonField(object, key);
    return value.is_string() ? &value.get_ref<const std::string &>() : nullptr;
}

// Compares without converting between signed and unsigned. A float such as 1.0 is not accepted for
// 1.
bool isInteger(const Json &value, std::int64_t expected)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>() == expected;
    // Without the sign test an expected -1 would be cast to 18446744073709551615 and match that
    // unsigned value.
    if (value.is_number_unsigned())
        return expected >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
    return false;
}

std::optional<PublicKey> publicKeyField(const Json &object, const char *key)
{
    const std::string *text = textField(object, key);
    if (!text)
        return std::nullopt;
    PublicKey out;
    std::size_t length = 0;
    const char *end = nullptr;
    // The decoder fails when more than 32 bytes come out, but a shorter result is a success, hence
    // the length test. Because an end pointer is passed, it also stops at a foreign character
    // without failing, so the end must be compared with the end of the text. A valid key is 44
    // characters, the last one "=".
    if (sodium_base642bin(out.data(), out.size(), text->data(), text->size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text->data() + text->size() || length != out.size())
        return std::nullopt;
    return out;
}

// Decodes Base64 straight into guarded memory, so no plain copy of a secret exists.
bool decodeSecret(const std::string &text, GuardedKey &key, std::size_t size)
{
    // `size` may be smaller than the guarded region: the box secret fills the first 32 of its 64
    // bytes. The callback's verdict is handed back through write, and false means the region may
    // hold a partly written key.
    return key.write([&](unsigned char *bytes) {
        std::size_t length = 0;
        const char *end = nullptr;
        return sodium_base642bin(bytes, size, text.data(), text.size(), nullptr, &length, &end,
                                 sodium_base64_VARIANT_ORIGINAL) == 0 &&
               end == text.data() + text.size() && length == size;
    });
}

std::string encodeKey(const PublicKey &key)
{
    return base64Encode(key.data(), key.size());
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

} // namespace

std::string base64Encode(const unsigned char *bytes, std::size_t size)
{
    // The length macro counts a terminating zero: 32 bytes need a buffer of 45, which is cut to 44
    // characters below.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

std::optional<QByteArray> base64Decode(std::string_view text)
{
    // Three bytes for each group of four characters, plus three for a remainder, is always enough
    // room: 44 characters reserve 36 bytes and decode to 32. Truncation then drops the unused,
    // uninitialized tail. Empty text gives an empty array, not nullopt, so callers must check the
    // size themselves.
    QByteArray out(qsizetype(text.size() / 4 * 3 + 3), Qt::Uninitialized);
    std::size_t length = 0;
    const char *end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), std::size_t(out.size()), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

// The signing key is hashed first. PublicDevice's constructor takes the box key first, and both
// have the same type, so the compiler will not notice a swap; a swap would change the id and make
// stored records fail fromJson.
QString deviceIdOf(const PublicKey &signKey, const PublicKey &boxKey)
{
    unsigned char both[64];
    std::copy(signKey.begin(), signKey.end(), both);
    std::copy(boxKey.begin(), boxKey.end(), both + 32);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, both, sizeof both);
    // 32 digest bytes become 64 hex digits, with one more place for the zero that sodium_bin2hex
    // writes.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return QString::fromLatin1(hex, crypto_hash_sha256_BYTES * 2);
}

// ---- PublicDevice

PublicDevice::PublicDevice(std::int64_t userId, const PublicKey &boxKey, const PublicKey &signKey,
                           QString name)
    : m_userId(userId), m_boxKey(boxKey), m_signKey(signKey), m_name(std::move(name)),
      m_deviceId(deviceIdOf(signKey, boxKey))
{
}

Json PublicDevice::toJson() const
{
    Json json = Json::object();
    json["user_id"] = m_userId;
    json["device_id"] = m_deviceId.toStdString();
    json["box_key"] = encodeKey(m_boxKey);
    json["sign_key"] = encodeKey(m_signKey);
    json["name"] = m_name.toStdString();
    return json;
}

// Checks types before reading values, so a wrong type ends in the format error and not in a JSON
// type exception. A null name is accepted and becomes an empty one, which toJson writes as "".
PublicDevice PublicDevice::fromJson(const Json &json)
{
    if (!json.is_object())
        invalidDevice();
    const Json &userId = jsonField(json, "user_id");
    // An unsigned 9223372036854775808 does not fit std::int64_t and would turn negative in the
    // conversion below, so it is refused first. Zero and negative ids are refused further down,
    // together with missing keys.
    if (!userId.is_number_integer() ||
        (userId.is_number_unsigned() && userId.get<std::uint64_t>() > INT64_MAX))
        invalidDevice();
    const std::int64_t user = userId.get<std::int64_t>();
    const Json &name = jsonField(json, "name");
    if (!name.is_null() && !name.is_string())
        invalidDevice();
    const std::optional<PublicKey> box = publicKeyField(json, "box_key");
    const std::optional<PublicKey> sign = publicKeyField(json, "sign_key");
    const std::string *deviceId = textField(json, "device_id");
    if (!box || !sign || !deviceId || user <= 0)
        invalidDevice();
    PublicDevice device(user, *box, *sign, name.is_string() ? toQString(name.get<std::string>()) : QString());
    // The comparison is exact, so upper-case hex fails too. It ties the id to the keys: a record
    // cannot carry one device's id with another device's keys.
    if (device.deviceId().toStdString() != *deviceId)
        invalidDevice();
    return device;
}

// Hashes the keys again and leaves the name empty. The id equals identity.deviceId(), since both
// come from deviceIdOf over the same keys.
PublicDevice PublicDevice::ofIdentity(std::int64_t userId, const DeviceIdentity &identity)
{
    return PublicDevice(userId, identity.boxPublic(), identity.signPublic());
}

// ---- DeviceIdentity

DeviceIdentity::DeviceIdentity()
    : m_boxSecret(kBoxSecretSize + kMessageKeySize), m_signSecret(kSignSecretSize)
{
}

// Must run after both public keys are set; an id computed earlier would belong to the zero keys.
void DeviceIdentity::computeDeviceId()
{
    m_deviceId = deviceIdOf(m_signPublic, m_boxPublic);
}

DeviceIdentity DeviceIdentity::generate()
{
    DeviceIdentity identity;
    // crypto_box_keypair writes 32 bytes, so the message key slot behind the secret is left alone.
    identity.m_boxSecret.write(
        [&](unsigned char *secret) { crypto_box_keypair(identity.m_boxPublic.data(), secret); });
    identity.m_signSecret.write(
        [&](unsigned char *secret) { crypto_sign_keypair(identity.m_signPublic.data(), secret); });
    identity.computeDeviceId();
    return identity;
}

DeviceIdentity DeviceIdentity::decode(const QString &text)
{
    std::string utf8 = text.toStdString();
    Json json = parseJson(utf8);
    // The parsed tree now has its own copy of the secrets, so this one is cleared at once.
    sodium_memzero(utf8.data(), utf8.size());
    // Wipe the parsed secret texts whatever happens below.
    struct Wiper {
        // Declared after `json`, the wiper is destroyed before it and so still finds the strings
        // alive, both on return and when invalidDevice throws.
        Json &json;
        ~Wiper()
        {
            for (const char *key : {"box_secret", "sign_secret"}) {
                // These tests come first because operator[] throws on a non-object and inserts a
                // missing key, and an exception leaving a destructor would end the program.
                if (json.is_object() && json.contains(key) && json[key].is_string()) {
                    auto &secret = json[key].get_ref<std::string &>();
                    sodium_memzero(secret.data(), secret.size());
                }
            }
        }
    } wiper{json};

    DeviceIdentity identity;
    const std::optional<PublicKey> boxPublic = publicKeyField(json, "box_public");
    const std::optional<PublicKey> signPublic = publicKeyField(json, "sign_public");
    const std::string *boxSecret = textField(json, "box_secret");
    const std::string *signSecret = textField(json, "sign_secret");
    // The null tests must stay ahead of the decodeSecret calls, which dereference the pointers.
    // The secrets have to decode to exactly 32 and 64 bytes, that is 44 and 88 characters.
    if (!boxPublic || !signPublic || !boxSecret || !signSecret ||
        !decodeSecret(*boxSecret, identity.m_boxSecret, kBoxSecretSize) ||
        !decodeSecret(*signSecret, identity.m_signSecret, kSignSecretSize))
        invalidDevice();
    identity.m_boxPublic = *boxPublic;
    identity.m_signPublic = *signPublic;
    identity.computeDeviceId();
    return identity;
}

QString DeviceIdentity::encode() const
{
    // Takes kBoxSecretSize and not the region's size, because the second half is the message key
    // slot and does not belong in the stored text.
    std::string boxSecret =
        m_boxSecret.read([&](const unsigned char *secret) { return base64Encode(secret, kBoxSecretSize); });
    std::string signSecret = m_signSecret.read(
        [&](const unsigned char *secret) { return base64Encode(secret, m_signSecret.size()); });
    // The Base64 alphabet has no character that JSON must escape, so the text can be joined by
    // hand. The member names must stay those that decode reads.
    std::string text = "{\"box_public\":\"" + encodeKey(m_boxPublic) + "\",\"box_secret\":\"" + boxSecret +
                       "\",\"sign_public\":\"" + encodeKey(m_signPublic) + "\",\"sign_secret\":\"" +
                       signSecret + "\"}";
    QString out = QString::fromStdString(text);
    for (std::string *plain : {&boxSecret, &signSecret, &text})
        sodium_memzero(plain->data(), plain->size());
    return out;
}

// The public keys and the device id stay readable afterwards; only the secret halves are gone, so
// an envelope can no longer be opened with this identity.
void DeviceIdentity::release() noexcept
{
    m_boxSecret.release();
    m_signSecret.release();
}

// ---- EnvelopeCrypto

EnvelopeCrypto::EnvelopeCrypto()
{
    ensureSodium();
}

std::string EnvelopeCrypto::canonicalBytes(const Json &value)
{
    return canonicalJson(value);
}

// open builds the same layout itself, label first and then the canonical JSON without the
// signature. A change to one must be made in the other, or signatures stop matching.
std::string EnvelopeCrypto::signedBytes(const Json &value, std::string_view omitKey)
{
    std::string bytes(kEnvelopeContextLabel);
    bytes += canonicalJson(value, omitKey);
    return bytes;
}

// `sender` supplies the verifying key and the expected sender ids, so the caller must have chosen
// that device before the call. Faults in content, context, signature or addressing are format
// errors; a seal or ciphertext that fails cryptographically is a CryptoError.
Json EnvelopeCrypto::open(const QString &clientMessageId, const Json &envelope,
                          const DeviceIdentity &identity, std::int64_t ownUserId, std::int64_t roomId,
                          const PublicDevice &sender) const
{
    if (!envelope.is_object())
        throwFormatError("Malformed encrypted payload");

    // 1. Size, before any cryptography; a float anywhere fails here too. One canonical
    // writing serves steps 1, 3 and 6: the envelope without its signature after the context
    // label is what the signature covers, the header's canonical bytes lie inside it, and the
    // whole envelope's length is that plus the signature member's.
    std::string signedPart(kEnvelopeContextLabel);
    CanonicalSpan headerSpan;
    appendCanonicalJson(signedPart, envelope, "signature", "header", headerSpan);
    // The label is signed but is not part of the envelope, so it does not count towards the size
    // limit.
    std::size_t canonicalSize = signedPart.size() - kEnvelopeContextLabel.size();
    const std::string *signatureText = nullptr;
    if (const auto signature = envelope.find("signature"); signature != envelope.end()) {
        static const std::size_t keySize = canonicalJson(Json("signature")).size();
        // A signature that is not a string still counts towards the size, then leaves the pointer
        // null and fails in step 3 as an invalid signature.
        signatureText = signature->is_string() ? &signature->get_ref<const std::string &>() : nullptr;
        // A comma before it unless it is the only member ("{}" is the empty rest).
        canonicalSize += (canonicalSize > 2 ? 1 : 0) + keySize + 1 + canonicalJson(*signature).size();
    }
    if (canonicalSize > kEnvelopeSizeLimit)
        throwFormatError("Encrypted payload too large");

    // 2. Context.
    const Json &header = jsonField(envelope, "header");
    if (!header.is_object())
        throwFormatError("Malformed encrypted payload");
    const std::string *purpose = textField(header, "purpose");
    const std::string *clientId = textField(header, "client_id");
    const std::string *senderDevice = textField(header, "sender_device");
    // The expected values come from the caller, so an envelope replayed in another room, under
    // another message id or for another sender device is refused even though its signature is
    // genuine. The null tests precede each dereference.
    if (!isInteger(jsonField(header, "v"), 1) || !purpose || *purpose != "message" ||
        !isInteger(jsonField(header, "room_id"), roomId) || !clientId ||
        !QAnyStringView::equal(QUtf8StringView(*clientId), clientMessageId) ||
        !isInteger(jsonField(header, "sender_id"), sender.userId()) || !senderDevice ||
        !QAnyStringView::equal(QUtf8StringView(*senderDevice), sender.deviceId()))
        throwFormatError("Encrypted context mismatch");

    // 3. Signature over everything but itself.
    {
        const std::optional<QByteArray> signature =
            signatureText ? base64Decode(*signatureText) : std::nullopt;
        // The size is tested first because the verifier reads a fixed 64 bytes whatever the array
        // holds.
        if (!signature || signature->size() != crypto_sign_BYTES ||
            crypto_sign_verify_detached(bytesOf(*signature),
                                        reinterpret_cast<const unsigned char *>(signedPart.data()),
                                        signedPart.size(), sender.signKey().data()) != 0)
            throwFormatError("Invalid sender signature");
    }

    // 4. Addressing.
    // The identity's id, computed once from its public keys (PublicDevice::ofIdentity).
    const std::string ownId = identity.deviceId().toStdString();
    // This device must appear both in the header's list and as a member of "keys"; either alone is
    // not enough. Entries that are not strings are passed over, and a "devices" that is not an
    // array lists nobody.
    bool listed = false;
    if (const Json &devices = jsonField(header, "devices"); devices.is_array()) {
        for (const Json &device : devices)
            listed = listed || (device.is_string() && device.get_ref<const std::string &>() == ownId);
    }
    const std::string *sealedText = textField(jsonField(envelope, "keys"), ownId.c_str());
    if (!listed || !sealedText)
        throwFormatError("Message not addressed to this device");

    // 5 and 6. The message key is opened straight into the identity's guarded key slot,
    // which is unlocked only for this block and wiped before it is locked again.
    const std::optional<QByteArray> sealed = base64Decode(*sealedText);
    if (!sealed)
        throwFormatError("Malformed encrypted payload");
    // Decoded before the unlock to keep it short; their faults still rank after the seal's.
    const std::string *nonceText = textField(envelope, "nonce");
    const std::string *cipherText = textField(envelope, "ciphertext");
    const std::optional<QByteArray> nonce = nonceText ? base64Decode(*nonceText) : std::nullopt;
    const std::optional<QByteArray> ciphertext = cipherText ? base64Decode(*cipherText) : std::nullopt;
    // A view into signedPart, whose bytes must therefore stay unchanged until decryption is done.
    // The offset counts from the start of signedPart, label included.
    const std::string_view associated(signedPart.data() + headerSpan.offset, headerSpan.size);
    enum class Step { Opened, SealFailed, Malformed, Unauthentic };
    std::string plain;
    // The callback reports an outcome instead of throwing, so the errors are raised after the
    // guarded memory has been locked again.
    const Step step = identity.withBoxSecret([&](const unsigned char *secret, unsigned char *key) {
        // The destructor clears the slot on each way out of the callback, including the failures,
        // which meets withBoxSecret's demand that the caller wipe it.
        const struct Wipe {
            unsigned char *bytes;
            ~Wipe() { sodium_memzero(bytes, DeviceIdentity::kMessageKeySize); }
        } wipe{key};
        // Exactly 80 bytes: 48 of seal overhead and the 32-byte key. The test also protects the
        // slot, since a longer sealed text would make the library write past its 32 bytes.
        if (sealed->size() != qsizetype(crypto_box_SEALBYTES + DeviceIdentity::kMessageKeySize) ||
            crypto_box_seal_open(key, bytesOf(*sealed), static_cast<unsigned long long>(sealed->size()),
                                 identity.boxPublic().data(), secret) != 0)
            return Step::SealFailed;
        // The cipher reads a fixed 24 nonce bytes, so any other length must stop here.
        if (!nonce || !ciphertext || nonce->size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES)
            return Step::Malformed;
        // The 16-byte tag is subtracted below in unsigned arithmetic; a ciphertext of 15 bytes
        // would wrap round to a huge size.
        if (ciphertext->size() < qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES))
            return Step::Unauthentic;
        plain.resize(std::size_t(ciphertext->size()) - crypto_aead_xchacha20poly1305_ietf_ABYTES);
        unsigned long long plainLength = 0;
        // The header's canonical bytes are the associated data, so a ciphertext made for a
        // different header fails here although the key is right.
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char *>(plain.data()), &plainLength, nullptr, bytesOf(*ciphertext),
                static_cast<unsigned long long>(ciphertext->size()),
                reinterpret_cast<const unsigned char *>(associated.data()), associated.size(),
                bytesOf(*nonce), key) != 0)
            return Step::Unauthentic;
        plain.resize(std::size_t(plainLength));
        return Step::Opened;
    });
    switch (step) {
    case Step::SealFailed:
        throw CryptoError(QStringLiteral("crypto_box_seal_open failed"));
    case Step::Malformed:
        throwFormatError("Malformed encrypted payload");
    case Step::Unauthentic:
        throw CryptoError(QStringLiteral("crypto_aead_xchacha20poly1305_ietf_decrypt failed"));
    case Step::Opened:
        break;
    }

    // 7. The plain message is a JSON object.
    Json message = parseJson(plain);
    if (!message.is_object())
        throwFormatError("Malformed encrypted payload");
    return message;
}

} // namespace velmora
