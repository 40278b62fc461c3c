/*
 * Opens sealed chat messages with this device's identity and keeps the records that say which
 * sender devices are accepted. The identity is loaded once, on first need, and concurrent callers
 * wait for the same result. Decrypting looks up the sender's device in the local trust record,
 * asks the service directory once if it is absent, and fails with a keys-changed error if it is
 * still not accepted. Directory answers update review and trust records in one database
 * transaction. Disposal marks the service closed, waits for a running load and then releases the
 * identity.
 */
#include "data/e2ee/chat_encryption.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/storage/secure_store.h"
#include "data/e2ee/canonical_json.h"
#include "data/e2ee/envelope_crypto.h"
#include "data/link_card.h"
#include "data/local/chat_database.h"
#include "data/repository.h"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

const QString kDirectoryOperation = QStringLiteral("user@qel_chat_user_encryption_directory");

// Uses the same text as the strict parser, so a bad field and bad JSON look alike to callers.
[[noreturn]] void malformedEnvelope()
{
    throw FormatException(QStringLiteral("Malformed encrypted payload"));
}

[[noreturn]] void invalidMessage()
{
    throw FormatException(QStringLiteral("Invalid encrypted message"));
}

[[noreturn]] void keysChanged()
{
    throw ApiException(QString::fromLatin1(kKeysChangedCode), QStringLiteral("请核对发送方设备密钥"));
}

QString trustKey(std::int64_t userId)
{
    return QString::fromLatin1(kTrustKeyPrefix) + QString::number(userId);
}

QString reviewPrefix(std::int64_t roomId)
{
    // The closing dot keeps rooms apart: without it the prefix for room 1 would also match the
    // records of room 12.
    return QString::fromLatin1(kReviewKeyPrefix) + QString::number(roomId) + u'.';
}

// The trusted record of one device from a stored trust record, none when absent.
std::optional<Json> trustedEntry(const std::optional<QString> &stored, const std::string &deviceId)
{
    if (!stored)
        return std::nullopt;
    const Json record = parseJson(*stored);
    if (!record.is_object() || !record.contains(deviceId))
        return std::nullopt;
    return record.at(deviceId);
}

std::int64_t integerField(const Json &map, const char *key)
{
    const Json &value = jsonField(map, key);
    // is_number_integer also accepts unsigned values, and one above INT64_MAX would turn negative
    // in the conversion below.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        malformedEnvelope();
    return value.get<std::int64_t>();
}

// Returns a reference into map, which must stay alive and unchanged while the text is used.
const std::string &requiredTextField(const Json &map, const char *key)
{
    const Json &value = jsonField(map, key);
    if (!value.is_string())
        malformedEnvelope();
    return value.get_ref<const std::string &>();
}

// Checks the opened content before it reaches the message: a known kind, a text in message, and
// for a card also a card that LinkCard can read.
void checkPlainMessage(const Json &plain)
{
    static const std::set<std::string> kinds{"text", "image", "file", "voice", "video", "card"};
    const Json &kind = jsonField(plain, "message_kind");
    if (!kind.is_string() || !kinds.count(kind.get_ref<const std::string &>()) ||
        !jsonField(plain, "message").is_string())
        invalidMessage();
    if (kind == "card" && !LinkCard::fromJson(jsonField(plain, "card")))
        invalidMessage();
}

} // namespace

// The repository is held by reference across the wait, so the caller has to keep it alive until
// the call ends.
QCoro::Task<Json> encryptionDirectory(const Repository &repository, std::int64_t roomId, QString deviceId,
                                      std::optional<std::int64_t> messageId)
{
    Json query = Json::object();
    query["room_id"] = roomId;
    if (messageId)
        query["message_id"] = *messageId;
    query["device_id"] = deviceId.toStdString();
    co_return co_await repository.client().call(kDirectoryOperation, QStringLiteral("GET"), std::move(query));
}

ChatEncryption::ChatEncryption(std::int64_t userId, QString accountKey, std::shared_ptr<SecureStore> store,
                               std::shared_ptr<ChatDatabase> database, std::shared_ptr<Repository> repository)
    : m_userId(userId), m_accountKey(std::move(accountKey)), m_store(std::move(store)),
      m_database(std::move(database)), m_repository(std::move(repository))
{
}

ChatEncryption::~ChatEncryption() = default;

// Called again after waits, because dispose can run while a coroutine is suspended.
void ChatEncryption::throwIfDisposed() const
{
    if (m_disposed)
        throw CryptoError(QStringLiteral("Encryption service closed"));
}

QCoro::Task<> ChatEncryption::ensureReady()
{
    throwIfDisposed();
    if (!m_ready) {
        // Set before the load starts, so a second caller arriving during the load finds it and
        // does not start another. It is not reset after a failure, so later calls get the same
        // error.
        m_ready.emplace();
        auto running = runLoad(*m_ready);
    }
    const SharedResult<> ready = *m_ready;
    co_await ready;
}

QCoro::Task<> ChatEncryption::runLoad(SharedResult<> ready)
{
    // ensureReady does not await this coroutine, so it holds its own reference to keep the object
    // alive until the load ends.
    const auto self = weak_from_this().lock();
    try {
        co_await loadIdentity();
        ready.resolve();
    } catch (...) {
        // The error goes into the shared result, where every waiting caller receives it.
        ready.fail(std::current_exception());
    }
}

QCoro::Task<> ChatEncryption::loadIdentity()
{
    const auto self = weak_from_this().lock();
    m_primitives = std::make_unique<EnvelopeCrypto>();
    const QString key = QString::fromLatin1(kIdentityKeyPrefix) + m_accountKey;
    std::optional<QString> stored = co_await m_store->read(key);
    // If decoding the stored text throws, the load fails; a new identity is generated only when
    // nothing is stored.
    if (stored) {
        auto identity = std::make_unique<DeviceIdentity>(DeviceIdentity::decode(*stored));
        stored->fill(QChar(0));
        m_identity = std::move(identity);
        co_return;
    }
    auto identity = std::make_unique<DeviceIdentity>(DeviceIdentity::generate());
    QString text = identity->encode();
    // Stored before m_identity is set, so a failed write never leaves an identity in use that
    // would be gone at the next start.
    co_await m_store->write(key, text);
    text.fill(QChar(0));
    m_identity = std::move(identity);
}

QCoro::Task<Json> ChatEncryption::decryptMessage(Json message)
{
    const auto self = weak_from_this().lock();
    const Json &kind = jsonField(message, "message_kind");
    // Messages that are not sealed, and recalled ones, return unchanged without loading the
    // identity.
    if (!kind.is_string() || kind != "sealed" || !jsonField(message, "recalled_at").is_null())
        co_return message;
    co_await ensureReady();
    throwIfDisposed();

    const Json envelope = parseStrictJson(requiredTextField(message, "message"));
    const Json &header = jsonField(envelope, "header");
    if (!header.is_object())
        malformedEnvelope();
    // The sender and the room come from the outer message, the device id from the envelope header.
    // Together they pick the trust record and the entry in it.
    const std::int64_t sender = integerField(message, "user_id");
    const std::int64_t roomId = integerField(message, "room_id");
    const std::string senderDevice = requiredTextField(header, "sender_device");
    const QString clientMessageId = toQString(requiredTextField(message, "client_message_id"));

    const QString key = trustKey(sender);
    std::optional<QString> stored = co_await m_database->readValue(key);
    throwIfDisposed();
    std::optional<Json> entry = trustedEntry(stored, senderDevice);
    if (!entry) {
        const Json &messageId = jsonField(message, "message_id");
        std::optional<std::int64_t> id;
        if (messageId.is_number_integer())
            id = messageId.get<std::int64_t>();
        const QString device = toQString(senderDevice);
        // One refresh, then one more look. The answer itself is not used here: only what
        // updateTrust accepted into the stored record counts.
        co_await refreshDevices(roomId, device, id);
        stored = co_await m_database->readValue(key);
        throwIfDisposed();
        entry = trustedEntry(stored, senderDevice);
    }
    if (!entry || !entry->is_object())
        keysChanged();
    const PublicDevice device = PublicDevice::fromJson(*entry);
    // A record filed under another user (a hand-made import) vouches for nobody here.
    if (device.userId() != sender)
        keysChanged();

    // The user, the room and the client message id come from outside the envelope and are handed
    // in beside it.
    const Json plain = m_primitives->open(clientMessageId, envelope, *m_identity, m_userId, roomId, device);
    checkPlainMessage(plain);

    Json out = std::move(message);
    out["encrypted"] = true;
    // All six fields are overwritten, so values the outer message carried for them do not show
    // through. Other fields, such as the sender and the room, stay as they were.
    for (const char *key : {"message", "message_kind", "reply_to", "mentions", "attachment", "card"})
        out[key] = jsonField(plain, key);
    co_return out;
}

QCoro::Task<Json> ChatEncryption::refreshDevices(std::int64_t roomId, QString deviceId,
                                                 std::optional<std::int64_t> messageId)
{
    const auto self = weak_from_this().lock();
    co_await ensureReady();
    throwIfDisposed();
    Json answer = co_await encryptionDirectory(*m_repository, roomId, deviceId, messageId);
    throwIfDisposed();

    const Json &listed = jsonField(answer, "devices");
    if (!listed.is_array())
        throw FormatException(QStringLiteral("Invalid encryption directory"));
    // Every device is parsed before the transaction begins, so one invalid record ends the refresh
    // with nothing written.
    std::vector<PublicDevice> devices;
    devices.reserve(listed.size());
    for (const Json &record : listed)
        devices.push_back(PublicDevice::fromJson(record));
    std::optional<PublicDevice> verification;
    if (const Json &record = jsonField(answer, "verification_device"); record.is_object())
        verification = PublicDevice::fromJson(record);

    // Copied for the job, which then needs no access to this object.
    const QString ownDeviceId = m_identity->deviceId();
    const std::int64_t userId = m_userId;
    // The review record, the reviewed devices and the trust update form one transaction.
    // A named job: GCC 12 frees a capturing temporary inside a co_await expression twice.
    auto job = [devices = std::move(devices), verification, roomId, userId,
                ownDeviceId](ChatTransaction &t) mutable {
        const QString prefix = reviewPrefix(roomId);
        if (verification)
            t.putValue(prefix + verification->deviceId(), compactJsonText(verification->toJson()));
        // Read after the write above, so the device just put under review is part of the set.
        const QMap<QString, QString> reviewed = t.valuesWithPrefix(prefix);
        for (const QString &value : reviewed) {
            if (value.isEmpty())
                continue;
            PublicDevice device = PublicDevice::fromJson(parseJson(value));
            // A device in the directory list wins over a review record with the same id.
            const bool known = std::any_of(devices.begin(), devices.end(), [&](const PublicDevice &d) {
                return d.deviceId() == device.deviceId();
            });
            if (!known)
                devices.push_back(std::move(device));
        }
        updateTrust(t, devices, userId, ownDeviceId);
    };
    co_await m_database->transaction(std::move(job));
    co_return answer;
}

// The first record for a user takes in all devices given for that user. Once a record exists, an
// unknown device is not added, unless it is this user's own current device.
void ChatEncryption::updateTrust(ChatTransaction &transaction, const std::vector<PublicDevice> &devices,
                                 std::int64_t userId, const QString &ownDeviceId)
{
    std::vector<std::int64_t> users;
    for (const PublicDevice &device : devices) {
        if (std::find(users.begin(), users.end(), device.userId()) == users.end())
            users.push_back(device.userId());
    }
    for (const std::int64_t user : users) {
        const QString key = trustKey(user);
        const std::optional<QString> stored = transaction.readValue(key);
        Json record = Json::object();
        if (stored) {
            record = parseJson(*stored);
            // Starting over with an empty record here would drop the devices accepted so far, so
            // the update stops instead.
            if (!record.is_object())
                throw FormatException(QStringLiteral("Invalid trust record"));
        }
        for (const PublicDevice &device : devices) {
            if (device.userId() != user)
                continue;
            const std::string id = device.deviceId().toStdString();
            const bool ownDevice = user == userId && device.deviceId() == ownDeviceId;
            // With a stored record holding only device A, a new device B is skipped.
            // decryptMessage then finds no entry for B and reports changed keys.
            if (stored && !record.contains(id) && !ownDevice)
                continue;
            record[id] = device.toJson();
        }
        // Entries are never removed, so devices missing from the new list keep their place and
        // older messages from them can still be matched.
        transaction.putValue(key, compactJsonText(record));
    }
}

QCoro::Task<> ChatEncryption::dispose()
{
    const auto self = weak_from_this().lock();
    // Set before waiting, so new calls fail at once and suspended ones stop at their next check.
    m_disposed = true;
    if (m_ready) {
        const SharedResult<> ready = *m_ready;
        try {
            // The load does not look at m_disposed and could set m_identity later; waiting first
            // makes sure the release below sees it.
            co_await ready;
        } catch (...) {
            // A failed load left nothing to free.
        }
    }
    // Null when the load failed or was never started.
    if (m_identity)
        m_identity->release();
}

} // namespace velmora
