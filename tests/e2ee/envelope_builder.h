/*
 * Makes key pairs for test devices and builds encrypted, signed envelopes from them. A test gets
 * its devices from makeDevice, describes the message in EnvelopeParts, passes both to
 * buildEnvelope and can wrap the result with sealedMessage. The header has to be complete before
 * encryption, because its canonical bytes are authenticated along with the text, and the signature
 * comes last because it covers everything else. A test that alters a finished envelope can call
 * signEnvelope again to give it a matching signature.
 */
#pragma once

// Test-side maker of end-to-end envelopes, the sending half the client never has:
// libsodium key pairs, sealed message keys and detached signatures. Keys live in plain
// memory here; this is fixture code.

#include "core/json/json.h"
#include "data/e2ee/canonical_json.h"
#include "data/e2ee/envelope_crypto.h"

#include <QString>
#include <array>
#include <sodium.h>
#include <string>
#include <vector>

namespace velmora::test {

// One device with both halves of its two key pairs: the box pair receives sealed message keys, the
// sign pair signs envelopes.
struct TestDevice {
    std::int64_t userId = 0;
    PublicKey boxPublic{};
    PublicKey signPublic{};
    std::array<unsigned char, 32> boxSecret{};
    std::array<unsigned char, 64> signSecret{};

    // The id follows from both public keys. It takes the signing key first while PublicDevice
    // takes the box key first; both have the same type, so a swap would still compile.
    QString deviceId() const { return deviceIdOf(signPublic, boxPublic); }
    PublicDevice publicDevice(const QString &name = {}) const
    {
        return PublicDevice(userId, boxPublic, signPublic, name);
    }
    Json record(const QString &name = {}) const { return publicDevice(name).toJson(); }
    // The stored text of this device as an installation's identity.
    QString identityText() const
    {
        // Joined by hand without escaping, which works because base64 text holds no quotes or
        // backslashes.
        const std::string text = "{\"box_public\":\"" + base64Encode(boxPublic.data(), 32) +
                                 "\",\"box_secret\":\"" + base64Encode(boxSecret.data(), 32) +
                                 "\",\"sign_public\":\"" + base64Encode(signPublic.data(), 32) +
                                 "\",\"sign_secret\":\"" + base64Encode(signSecret.data(), 64) + "\"}";
        return QString::fromStdString(text);
    }
    // Goes through the stored text, so the identity is decoded the way a saved one would be.
    DeviceIdentity identity() const { return DeviceIdentity::decode(identityText()); }
};

inline TestDevice makeDevice(std::int64_t userId)
{
    // Repeated calls are fine: libsodium returns 1 when it is already initialised and a negative
    // number only on failure.
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    TestDevice device;
    device.userId = userId;
    crypto_box_keypair(device.boxPublic.data(), device.boxSecret.data());
    crypto_sign_keypair(device.signPublic.data(), device.signSecret.data());
    return device;
}

inline std::string base64Of(const std::string &bytes)
{
    return base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// Replaces the envelope's "signature" with the sender's signature of the rest.
inline void signEnvelope(Json &envelope, const TestDevice &sender)
{
    // An existing signature is left out of the signed bytes, so signing an envelope twice works.
    const std::string signedPart = EnvelopeCrypto::signedBytes(envelope, "signature");
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(signedPart.data()),
                         signedPart.size(), sender.signSecret.data());
    envelope["signature"] = base64Encode(signature, sizeof signature);
}

// What buildEnvelope should put into an envelope. The plain message has no default content: left
// unset, it is encrypted as the JSON text null.
struct EnvelopeParts {
    // The room and client id defaults equal those of sealedMessage; a test that changes them here
    // has to pass the same values there.
    std::int64_t roomId = 40;
    QString clientId = QStringLiteral("0123456789abcdef0123456789abcdef");
    Json plain;                                 // the plain message object
    // The pointers are not owned, so the devices must live until buildEnvelope returns.
    std::vector<const TestDevice *> recipients; // listed in "devices" and given a key
    std::vector<QString> listedWithoutKey;      // listed in "devices" only
    Json extraHeader = Json::object();          // further header keys
};

inline Json plainText(const QString &text)
{
    return Json{{"message_kind", "text"},    {"message", text.toStdString()}, {"reply_to", nullptr},
                {"mentions", Json::array()}, {"attachment", nullptr},         {"card", nullptr}};
}

// A signed envelope from `sender` with the given room, recipients and headers.
inline Json buildEnvelope(const TestDevice &sender, const EnvelopeParts &parts)
{
    Json header = Json::object();
    header["v"] = 1;
    header["purpose"] = "message";
    header["room_id"] = parts.roomId;
    header["client_id"] = parts.clientId.toStdString();
    header["sender_id"] = sender.userId;
    header["sender_device"] = sender.deviceId().toStdString();
    Json devices = Json::array();
    for (const TestDevice *device : parts.recipients)
        devices.push_back(device->deviceId().toStdString());
    for (const QString &id : parts.listedWithoutKey)
        devices.push_back(id.toStdString());
    header["devices"] = devices;
    // Merged last, so an extra key replaces a standard one: {"v": 2} here yields version 2 instead
    // of 1.
    for (const auto &[key, value] : parts.extraHeader.items())
        header[key] = value;

    unsigned char messageKey[32];
    crypto_aead_xchacha20poly1305_ietf_keygen(messageKey);
    Json keys = Json::object();
    // The one message key is sealed separately to each recipient's box key; each sealed copy takes
    // 48 + 32 = 80 bytes.
    for (const TestDevice *device : parts.recipients) {
        unsigned char sealed[crypto_box_SEALBYTES + 32];
        crypto_box_seal(sealed, messageKey, 32, device->boxPublic.data());
        keys[device->deviceId().toStdString()] = base64Encode(sealed, sizeof sealed);
    }
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    randombytes_buf(nonce, sizeof nonce);
    const std::string plain = compactJson(parts.plain);
    // The header travels readable but is bound to the ciphertext: opening fails unless the
    // receiver derives exactly these bytes.
    const std::string associated = EnvelopeCrypto::canonicalBytes(header);
    // The cipher appends a 16-byte tag, so 10 bytes of text give 26. The length reported back
    // equals this size, and nothing needs trimming.
    std::string cipher(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(cipher.data()), &cipherLength,
        reinterpret_cast<const unsigned char *>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char *>(associated.data()), associated.size(), nullptr, nonce,
        messageKey);
    sodium_memzero(messageKey, sizeof messageKey);

    Json envelope = Json::object();
    envelope["header"] = header;
    envelope["keys"] = keys;
    envelope["nonce"] = base64Encode(nonce, sizeof nonce);
    envelope["ciphertext"] = base64Of(cipher);
    signEnvelope(envelope, sender);
    return envelope;
}

// The message map of a sealed message as the service sends it.
inline Json sealedMessage(const Json &envelope, std::int64_t messageId, const TestDevice &sender,
                          std::int64_t roomId = 40,
                          const QString &clientId = QStringLiteral("0123456789abcdef0123456789abcdef"))
{
    // The envelope goes in as text, not as a nested object. Room and client id come from the
    // arguments, not from the envelope's header. Times grow with the id: message 5 is created at
    // 1700000005.
    return Json{{"message_id", messageId},
                {"room_id", roomId},
                {"user_id", sender.userId},
                {"client_message_id", clientId.toStdString()},
                {"message_kind", "sealed"},
                {"message", compactJson(envelope)},
                {"created_at", 1'700'000'000 + messageId},
                {"recalled_at", nullptr}};
}

} // namespace velmora::test
