#pragma once

// The per-account service that opens end-to-end encrypted ("sealed") messages: it owns
// this installation's device identity, keeps the devices the user trusts for each
// contact (trust on first use) and refreshes them from the service's directory. It
// never makes envelopes and never publishes the identity's keys.

#include "core/api/shared_future.h"
#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class ChatTransaction;
class DeviceIdentity;
class EnvelopeCrypto;
class PublicDevice;
class Repository;
class SecureStore;

inline constexpr const char *kIdentityKeyPrefix = "chat.identity.";
inline constexpr const char *kTrustKeyPrefix = "e2ee.trust.";
inline constexpr const char *kReviewKeyPrefix = "e2ee.review.";
inline constexpr const char *kPendingKeyPrefix = "e2ee.pending.";
inline constexpr const char *kKeysChangedCode = "CHAT_KEYS_CHANGED";
// Stored in place of the text of a sealed message this device cannot open.
inline constexpr const char *kSealedPlaceholder = "加密消息：此设备暂无法解密显示";

// GET "user@qel_chat_user_encryption_directory" {"room_id", "message_id" (when given),
// "device_id"}: {"devices": [published records], "verification_device"?: record}.
QCoro::Task<Json> encryptionDirectory(const Repository &repository, std::int64_t roomId, QString deviceId,
                                      std::optional<std::int64_t> messageId);

// Create it with std::make_shared: an operation in flight keeps the service alive.
// Everything runs on the thread that made it.
class ChatEncryption : public std::enable_shared_from_this<ChatEncryption> {
public:
    ChatEncryption(std::int64_t userId, QString accountKey, std::shared_ptr<SecureStore> store,
                   std::shared_ptr<ChatDatabase> database, std::shared_ptr<Repository> repository);
    ~ChatEncryption();
    ChatEncryption(const ChatEncryption &) = delete;
    ChatEncryption &operator=(const ChatEncryption &) = delete;

    std::int64_t userId() const { return m_userId; }
    const QString &accountKey() const { return m_accountKey; }
    // Set by the first ensureReady; null before and when the load failed.
    const DeviceIdentity *identity() const { return m_identity.get(); }

    // Loads the identity once; every later call answers the same outcome, a failure
    // included. After dispose it fails.
    QCoro::Task<> ensureReady();
    // A sealed, not recalled message becomes its plain form with "encrypted": true; any
    // other message comes back unchanged. Fails with ApiException "CHAT_KEYS_CHANGED"
    // for an untrusted sender device, the format error "Invalid encrypted message" for
    // unacceptable content, and the envelope's own errors.
    QCoro::Task<Json> decryptMessage(Json message);
    // Asks the directory about a room and updates trust from its answer; answers it.
    QCoro::Task<Json> refreshDevices(std::int64_t roomId, QString deviceId,
                                     std::optional<std::int64_t> messageId);
    // Waits for a started identity load, then frees the secret keys.
    QCoro::Task<> dispose();

    // The identity from the secure store under "chat.identity." + account key, or a new
    // one written there.
    QCoro::Task<> loadIdentity();

    // Trust on first use, inside the refresh's transaction: a user seen for the first
    // time gets every listed device; a known user only has its known devices refreshed,
    // except that this installation's own device may join the signed-in user's record.
    static void updateTrust(ChatTransaction &transaction, const std::vector<PublicDevice> &devices,
                            std::int64_t userId, const QString &ownDeviceId);

private:
    QCoro::Task<bool> runLoad();
    void throwIfDisposed() const;

    std::int64_t m_userId;
    QString m_accountKey;
    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<ChatDatabase> m_database;
    std::shared_ptr<Repository> m_repository;
    std::unique_ptr<EnvelopeCrypto> m_primitives;
    std::unique_ptr<DeviceIdentity> m_identity;
    SharedFuture<bool> m_ready;
    bool m_disposed = false;
};

} // namespace velmora
