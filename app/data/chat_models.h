/*
 * Defines the value types the chat works with: messages and calls as entries of one list, their
 * quotes and attachments, rooms, contacts and groups. They are plain copyable structs whose
 * defaults describe an empty, delivered record, and fromJson fills them from the service's or
 * stored JSON. An optional field separates "not given" from 0 or an empty text. Equality compares
 * all fields, so a new field takes part in change detection as soon as it is declared.
 */
#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

// A ChatEntry starts as delivered; sending and failed describe messages that have not got through.
enum class Delivery { sending, delivered, failed };

// A self-contained copy of the quoted message, so a reply can be shown without loading the
// original.
struct Quote {
    std::int64_t messageId = 0;
    std::int64_t userId = 0;
    QString senderName;
    QString messageKind;
    QString text;
    std::optional<std::int64_t> duration;
    bool recalled = false;
    // True when text is a chosen part of the message, false when it is the message's own
    // beginning.
    bool excerpt = false;

    static Quote fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const Quote &) const = default;
};

struct Attachment {
    std::optional<std::int64_t> forwardSourceMessageId;
    QString name;
    std::int64_t size = 0;
    QString mime;
    // The encryption object exactly as received; none means the attachment came without one.
    std::optional<Json> encryption;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> duration;

    // Throws FormatException when "encryption" is neither an object nor absent/null.
    static Attachment fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const Attachment &) const = default;
};

// Both one-to-one and group calls. A missing acceptedAt means the call was not answered, and
// duration() is then 0.
struct CallRecord {
    std::int64_t id = 0;
    std::int64_t roomId = 0;
    std::int64_t callerId = 0;
    std::optional<std::int64_t> calleeId;
    QString mode;
    QString reason;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> acceptedAt;
    std::optional<std::int64_t> endedAt;
    bool group = false;

    static CallRecord fromJson(const Json &json, bool group = false);
    Json toJson() const;
    std::int64_t duration() const;
    bool isVideo() const { return mode == QLatin1String("video"); }
    bool operator==(const CallRecord &) const = default;
};

// One row of a room's list, either a message or a call. The pair rank and sortId breaks ties
// between equal timestamps, and entryKey identifies the row across both sorts.
struct ChatEntry {
    QString entryKey;
    std::int64_t roomId = 0;
    // Set for entries built from a message object and none for calls, whose own id is in sortId
    // and call.
    std::optional<std::int64_t> messageId;
    QString clientMessageId;
    std::int64_t userId = 0;
    QString senderName;
    QString kind;
    QString body;
    bool encrypted = false;
    std::int64_t timestamp = 0;
    // 0 for messages, 1 for calls, 2 for group calls; compared before sortId because ids of
    // different sorts say nothing about each other's order.
    std::int64_t rank = 0;
    std::int64_t sortId = 0;
    std::optional<std::int64_t> recalledAt;
    std::optional<Quote> reply;
    // User ids; 0 stands for everyone in the room.
    QList<std::int64_t> mentions;
    std::optional<Attachment> attachment;
    std::optional<std::int64_t> attachmentExpiresAt;
    std::optional<Json> card;
    std::optional<CallRecord> call;
    std::optional<bool> played;
    std::optional<QString> localPath;
    Delivery delivery = Delivery::delivered;
    std::optional<QString> error;

    // A message object of the service.
    static ChatEntry fromJson(const Json &json);
    static ChatEntry fromCall(const CallRecord &record);

    // What copyWith should change. A default Changes changes nothing; setting localPath to an
    // inner none removes the path, while leaving the outer optional empty keeps it.
    struct Changes {
        std::optional<std::optional<QString>> localPath;
        std::optional<std::optional<bool>> played;
        bool recall = false;
    };
    ChatEntry copyWith(const Changes &changes) const;

    // Negative, zero or positive like a comparator. Zero means the same position, not equal
    // contents.
    int comparePosition(const ChatEntry &other) const;
    bool mentionsUser(std::int64_t userId) const;
    bool isMessage() const;
    std::optional<QString> cardType() const;
    Quote toQuote(const std::optional<QString> &excerpt = std::nullopt) const;

    bool operator==(const ChatEntry &) const = default;
};

QString deliveryName(Delivery delivery);

struct Room {
    std::int64_t id = 0;
    QString kind;
    QString title;
    std::optional<std::int64_t> peerId;
    QString avatar;
    std::optional<std::int64_t> pinnedAt;
    bool muted = false;
    std::int64_t memberCount = 0;
    QList<std::int64_t> faces;
    QString role;
    bool saved = false;
    std::int64_t pendingInvites = 0;
    std::int64_t readMessageId = 0;
    std::optional<std::int64_t> peerReadMessageId;
    std::int64_t membersAt = 0;
    std::int64_t interactionEpoch = 0;
    bool blockedByMe = false;
    // Holds an object by default and after fromJson, never null.
    Json business = Json::object();

    static Room fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const Room &) const = default;
};

struct Contact {
    std::int64_t id = 0;
    std::int64_t peerId = 0;
    QString name;
    std::optional<QString> remark;
    QString avatar;
    bool incoming = false;
    std::optional<std::int64_t> roomId;
    QString source;
    std::optional<std::int64_t> acceptedAt;
    std::int64_t status = 0;
    std::int64_t requestVersion = 0;
    std::int64_t requestedAt = 0;
    QString channel;
    QString verificationMessage;
    bool expired = false;
    bool blockedByMe = false;
    // False when no valid requestVersion was received, in which case its number must not be relied
    // on.
    bool hasRequestVersion = false;

    static Contact fromJson(const Json &json);
    Json toJson() const;
    QString displayName() const;
    bool operator==(const Contact &) const = default;
};

struct GroupMember {
    std::int64_t id = 0;
    QString name;
    QString nickname;
    QString avatar;
    QString role;
    bool silenced = false;

    static GroupMember fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const GroupMember &) const = default;
};

struct GroupDetails {
    std::int64_t id = 0;
    QString title;
    QString announcement;
    QString role;
    QString nickname;
    bool saved = false;
    bool inviteApproval = false;
    bool muteAll = false;
    std::int64_t membersAt = 0;
    std::int64_t interactionEpoch = 0;
    bool blockedByMe = false;
    std::int64_t pendingInvites = 0;
    QList<GroupMember> members;

    static GroupDetails fromJson(const Json &json);
    Json toJson() const;
    bool canManage() const;
    // None when the user is not in the loaded member list.
    std::optional<GroupMember> memberOf(std::int64_t userId) const;
    bool operator==(const GroupDetails &) const = default;
};

} // namespace velmora
