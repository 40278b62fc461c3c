#pragma once

// The formats of end-to-end encrypted messages (device ids, published device records,
// this installation's identity, envelopes) and the opening of an envelope. Byte values
// inside JSON are standard Base64 with padding.

#include "core/json/json.h"
#include "data/e2ee/guarded_key.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

using PublicKey = std::array<unsigned char, 32>;

// Precedes the canonical bytes in every envelope signature: 17 ASCII characters and a
// zero byte. Every client that exchanges envelopes with this one uses the same bytes.
inline constexpr std::string_view kEnvelopeContextLabel{"qimu-e2ee-sign-v1\0", 18};
static_assert(kEnvelopeContextLabel.size() == 18 && kEnvelopeContextLabel.back() == '\0');

// Envelopes whose canonical bytes are longer are refused before any cryptography.
inline constexpr std::size_t kEnvelopeSizeLimit = 65000;

// Standard Base64 with padding.
std::string base64Encode(const unsigned char *bytes, std::size_t size);
// The exact decoded bytes, or none when the text is not canonical standard Base64.
std::optional<QByteArray> base64Decode(std::string_view text);

// Lower-case hex SHA-256 of the signing key followed by the box key.
QString deviceIdOf(const PublicKey &signKey, const PublicKey &boxKey);

class DeviceIdentity;

// A device as the service's encryption directory lists it and trust records keep it.
class PublicDevice {
public:
    PublicDevice(std::int64_t userId, const PublicKey &boxKey, const PublicKey &signKey, QString name = {});

    std::int64_t userId() const { return m_userId; }
    const PublicKey &boxKey() const { return m_boxKey; }
    const PublicKey &signKey() const { return m_signKey; }
    const QString &name() const { return m_name; }
    const QString &deviceId() const { return m_deviceId; }

    // {"user_id", "device_id", "box_key", "sign_key", "name"} in this order.
    Json toJson() const;
    // Fails with the format error "Invalid device identity" unless the record is whole:
    // a user id above 0, both keys 32 bytes, and "device_id" equal to the computed id.
    static PublicDevice fromJson(const Json &json);
    static PublicDevice ofIdentity(std::int64_t userId, const DeviceIdentity &identity);

private:
    std::int64_t m_userId;
    PublicKey m_boxKey;
    PublicKey m_signKey;
    QString m_name;
    QString m_deviceId;
};

// This installation's box (X25519) and signing (Ed25519) key pairs; the secret halves
// live only in guarded memory.
class DeviceIdentity {
public:
    static constexpr std::size_t kBoxSecretSize = 32;
    static constexpr std::size_t kSignSecretSize = 64;
    static constexpr std::size_t kMessageKeySize = 32;

    DeviceIdentity(DeviceIdentity &&) noexcept = default;
    DeviceIdentity &operator=(DeviceIdentity &&) noexcept = default;

    static DeviceIdentity generate();
    // Reads the stored text; fails with the format error "Invalid device identity".
    static DeviceIdentity decode(const QString &text);
    // {"box_public", "box_secret", "sign_public", "sign_secret"}: the text for the secure
    // store, and nowhere else.
    QString encode() const;

    const PublicKey &boxPublic() const { return m_boxPublic; }
    const PublicKey &signPublic() const { return m_signPublic; }
    // Runs f(const unsigned char *boxSecret, unsigned char *messageKeySlot). The slot lies
    // in the same guarded pages as the box secret, so one unlock serves an opening (fresh
    // guarded pages or a second unlock per message would cost more than the cryptography).
    // The caller wipes the slot before f returns. One thread at a time.
    template <typename F> decltype(auto) withBoxSecret(F &&f) const
    {
        return m_boxSecret.write([&](unsigned char *bytes) { return f(bytes, bytes + kBoxSecretSize); });
    }
    const GuardedKey &signSecret() const { return m_signSecret; }
    const QString &deviceId() const { return m_deviceId; }

    // Frees the box secret key, then the signing secret key.
    void release() noexcept;
    bool isReleased() const { return m_boxSecret.isReleased() && m_signSecret.isReleased(); }

private:
    DeviceIdentity();
    void computeDeviceId();

    PublicKey m_boxPublic{};
    PublicKey m_signPublic{};
    mutable GuardedKey m_boxSecret; // the box secret key, then the message key slot
    GuardedKey m_signSecret;
    QString m_deviceId;
};

// Opens envelopes addressed to this installation.
class EnvelopeCrypto {
public:
    // Loads libsodium; throws CryptoError when it cannot start.
    EnvelopeCrypto();

    static std::string canonicalBytes(const Json &value);
    // The context label followed by the canonical bytes (of `value` without `omitKey`).
    static std::string signedBytes(const Json &value, std::string_view omitKey = {});

    // The plain message of a decoded envelope, after the checks in this order: canonical
    // size ("Encrypted payload too large"), header context ("Encrypted context
    // mismatch"), the sender's signature ("Invalid sender signature"), addressing
    // ("Message not addressed to this device"), then the sealed key and the ciphertext
    // (CryptoError). Type faults fail with "Malformed encrypted payload".
    Json open(const QString &clientMessageId, const Json &envelope, const DeviceIdentity &identity,
              std::int64_t ownUserId, std::int64_t roomId, const PublicDevice &sender) const;
};

} // namespace velmora
