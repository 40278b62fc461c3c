/*
 * Converts chat records between the service's JSON and typed values, and derives what the chat
 * needs from them: list position, quotes, call length, names and rights. Small readers at the top
 * turn a missing or mistyped field into none or a default; FormatException is thrown directly only
 * for a malformed attachment encryption and a negative message id. ChatEntry::fromJson builds its
 * quote and attachment through their own fromJson, while fromCall turns a CallRecord into an entry
 * of the same list. Each toJson writes the keys its fromJson reads, so a field added to one
 * belongs in the other too.
 */
#include "data/chat_models.h"
#include "data/entry_keys.h"
#include "data/json_fields.h"

#include "core/api/format_exception.h"

#include <QStringList>
#include <charconv>

namespace velmora {

namespace {

// Reads an optional integer strictly: a JSON integer, or a value whose text is one whole decimal
// number. Text " 42 " gives 42, "42px" gives none. Meant for fields where a malformed value has to
// read as absent; presentInt differs in giving a number for whatever is not null.
std::optional<std::int64_t> intOrNull(const Json &object, const char *key)
{
    const Json &v = jsonField(object, key);
    if (v.is_null())
        return std::nullopt;
    if (v.is_number_integer())
        return jsonInt(v);
    const std::string text = jsonText(v).trimmed().toStdString();
    std::int64_t out = 0;
    // from_chars accepts no leading space or plus sign and reports a number beyond 64 bits through
    // ec. It stops quietly at the first other character, so only the comparison of ptr with the
    // end refuses "42px".
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return out;
}

// None only for null. Any other value goes through jsonInt, so presence is kept even when the
// value is not a proper number.
std::optional<std::int64_t> presentInt(const Json &object, const char *key)
{
    const Json &v = jsonField(object, key);
    if (v.is_null())
        return std::nullopt;
    return jsonInt(v);
}

// Only a JSON true counts: 1, "true" and null all read as false.
bool flag(const Json &object, const char *key)
{
    const Json &v = jsonField(object, key);
    return v.is_boolean() && v.get<bool>();
}

std::int64_t intAt(const Json &object, const char *key)
{
    return jsonInt(jsonField(object, key));
}

// A value that is not an array gives an empty list. Items are converted and not filtered, so the
// result is as long as the array.
QList<std::int64_t> intList(const Json &value)
{
    QList<std::int64_t> out;
    if (!value.is_array())
        return out;
    for (const Json &item : value)
        out.append(jsonInt(item));
    return out;
}

// Writes none as an explicit null, which intOrNull and presentInt both read back as none.
Json nullable(const std::optional<std::int64_t> &v)
{
    return v ? Json(*v) : Json();
}

// Starting from Json::array() makes an empty list come out as [] and not as null.
Json ids(const QList<std::int64_t> &list)
{
    Json out = Json::array();
    for (auto id : list)
        out.push_back(id);
    return out;
}

// Cuts at 80 code points, not 80 UTF-16 units, so an emoji stored as a surrogate pair is not split
// in half. A text of exactly 80 comes back unchanged; one of 81 loses its last.
QString shortExcerpt(const QString &text)
{
    const auto points = text.toUcs4();
    if (points.size() <= 80)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 80);
}

} // namespace

// There is no default case, so a compiler can warn when an enumerator is added and not handled.
// The return after the switch also covers a value outside the enum.
QString deliveryName(Delivery delivery)
{
    switch (delivery) {
    case Delivery::sending:
        return QStringLiteral("sending");
    case Delivery::failed:
        return QStringLiteral("failed");
    case Delivery::delivered:
        break;
    }
    return QStringLiteral("delivered");
}

// The duration uses the strict reader, so a malformed one becomes none instead of a made-up
// length.
Quote Quote::fromJson(const Json &json)
{
    Quote q;
    q.messageId = intAt(json, "message_id");
    q.userId = intAt(json, "user_id");
    q.senderName = textAt(json, "sender_name");
    q.messageKind = textAt(json, "message_kind");
    q.text = textAt(json, "text");
    q.duration = intOrNull(json, "duration");
    q.recalled = flag(json, "recalled");
    q.excerpt = flag(json, "excerpt");
    return q;
}

// The calls are qualified with velmora:: because inside the struct the plain name toJson finds
// this member first and hides the function for strings.
Json Quote::toJson() const
{
    Json out = Json::object();
    out["message_id"] = messageId;
    out["user_id"] = userId;
    out["sender_name"] = velmora::toJson(senderName);
    out["message_kind"] = velmora::toJson(messageKind);
    out["text"] = velmora::toJson(text);
    out["duration"] = nullable(duration);
    out["recalled"] = recalled;
    // Written only when set. An absent key reads back as false, so the round trip still gives an
    // equal quote.
    if (excerpt)
        out["excerpt"] = true;
    return out;
}

Attachment Attachment::fromJson(const Json &json)
{
    Attachment a;
    a.forwardSourceMessageId = intOrNull(json, "forward_source_message_id");
    a.name = textAt(json, "name");
    a.size = intAt(json, "size");
    a.mime = textAt(json, "mime");
    // An encryption value of another type, such as a string, is refused. Reading it as none would
    // make the attachment look unencrypted.
    const Json &enc = jsonField(json, "encryption");
    if (enc.is_object())
        a.encryption = enc;
    else if (!enc.is_null())
        throw FormatException(QStringLiteral("Invalid attachment encryption"));
    a.width = intOrNull(json, "width");
    a.height = intOrNull(json, "height");
    a.duration = intOrNull(json, "duration");
    return a;
}

Json Attachment::toJson() const
{
    Json out = Json::object();
    out["name"] = velmora::toJson(name);
    out["size"] = size;
    out["mime"] = velmora::toJson(mime);
    out["width"] = nullable(width);
    out["height"] = nullable(height);
    out["duration"] = nullable(duration);
    out["encryption"] = encryption ? *encryption : Json();
    // Left out when none, unlike the dimensions above, which are written as null. intOrNull reads
    // both forms as none.
    if (forwardSourceMessageId)
        out["forward_source_message_id"] = *forwardSourceMessageId;
    return out;
}

// The group argument can only switch the mark on: it is for callers that know the record is a
// group call even when the JSON lacks the flag. A true in the JSON wins over the default false.
CallRecord CallRecord::fromJson(const Json &json, bool group)
{
    CallRecord c;
    c.id = intAt(json, "id");
    c.roomId = intAt(json, "room_id");
    c.callerId = intAt(json, "caller_id");
    c.calleeId = intOrNull(json, "callee_id");
    c.mode = textAt(json, "mode");
    c.reason = textAt(json, "reason");
    c.createdAt = intAt(json, "created_at");
    c.acceptedAt = intOrNull(json, "accepted_at");
    c.endedAt = intOrNull(json, "ended_at");
    c.group = group || flag(json, "group");
    return c;
}

Json CallRecord::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["room_id"] = roomId;
    out["caller_id"] = callerId;
    out["callee_id"] = nullable(calleeId);
    out["mode"] = velmora::toJson(mode);
    out["reason"] = velmora::toJson(reason);
    out["created_at"] = createdAt;
    out["accepted_at"] = nullable(acceptedAt);
    out["ended_at"] = nullable(endedAt);
    out["group"] = group;
    return out;
}

// Time from acceptance to end, in the unit of the stored times. Accepted at 100 and ended at 160
// gives 60; a call never accepted or not yet ended gives 0, and so does an end before the
// acceptance.
std::int64_t CallRecord::duration() const
{
    if (!acceptedAt || !endedAt)
        return 0;
    // Saturating: a corrupt pair of times must not overflow.
    const __int128 d = static_cast<__int128>(*endedAt) - *acceptedAt;
    if (d < 0)
        return 0;
    // The difference is limited to 2147483648 while still 128 bits wide, so the cast back to 64
    // bits cannot lose anything.
    constexpr std::int64_t cap = std::int64_t{1} << 31;
    return d > cap ? cap : static_cast<std::int64_t>(d);
}

// Message 17 gets "message:17". The prefix keeps it apart from the keys fromCall builds out of
// call ids.
QString messageEntryKey(std::int64_t messageId)
{
    return QStringLiteral("message:") + QString::number(messageId);
}

// Builds a delivered entry from the service's object. Fields known only on this device (localPath,
// played, error) are not read and keep their defaults, so a caller replacing a stored entry has to
// carry them over itself. A FormatException from the attachment passes through.
ChatEntry ChatEntry::fromJson(const Json &json)
{
    ChatEntry e;
    const std::int64_t id = intAt(json, "message_id");
    // Ids are handed out upwards from 1; a negative one would sort and key as no real
    // message does.
    if (id < 0)
        throw FormatException(QStringLiteral("Invalid message id"));
    // The one id feeds three fields: the optional messageId, the key and the sort id. Rank stays
    // 0, which places messages before calls of the same timestamp.
    e.messageId = id;
    e.entryKey = messageEntryKey(id);
    e.sortId = id;
    e.roomId = intAt(json, "room_id");
    e.clientMessageId = textAt(json, "client_message_id");
    e.userId = intAt(json, "user_id");
    e.senderName = textAt(json, "sender_name");
    e.kind = textAt(json, "message_kind");
    if (e.kind.isEmpty())
        e.kind = QStringLiteral("text");
    e.body = textAt(json, "message");
    e.encrypted = flag(json, "encrypted");
    e.timestamp = intAt(json, "timestamp");
    e.recalledAt = intOrNull(json, "recalled_at");
    // A reply or card that is not an object is ignored, and the message is still shown without it.
    const Json &reply = jsonField(json, "reply_to");
    if (reply.is_object())
        e.reply = Quote::fromJson(reply);
    e.mentions = intList(jsonField(json, "mentions"));
    const Json &attachment = jsonField(json, "attachment");
    if (attachment.is_object())
        e.attachment = Attachment::fromJson(attachment);
    e.attachmentExpiresAt = intOrNull(json, "attachment_expires_at");
    const Json &card = jsonField(json, "card");
    if (card.is_object())
        e.card = card;
    return e;
}

// Turns a call into an entry that sorts among the messages. It has no messageId, so code that
// needs one has to check for it first.
ChatEntry ChatEntry::fromCall(const CallRecord &record)
{
    ChatEntry e;
    // Separate prefixes let a call and a conference with the same number coexist: id 9 gives
    // "call:9" or "conference:9".
    e.entryKey =
        (record.group ? QStringLiteral("conference:") : QStringLiteral("call:")) + QString::number(record.id);
    e.roomId = record.roomId;
    e.userId = record.callerId;
    e.kind = QStringLiteral("call");
    // A finished call stands where it ended, a running one where it was created, so its position
    // can move once the end is known.
    e.timestamp = record.endedAt.value_or(record.createdAt);
    e.rank = record.group ? 2 : 1;
    e.sortId = record.id;
    e.call = record;
    return e;
}

// Returns a changed copy and leaves this entry alone. In localPath and played the outer optional
// says whether to change the field and the inner one gives the new value, so an outer value
// holding none clears it.
ChatEntry ChatEntry::copyWith(const Changes &changes) const
{
    ChatEntry e = *this;
    if (changes.played)
        e.played = *changes.played;
    // A recall removes the content and takes precedence over a localPath passed with it, so a
    // recalled entry cannot gain a file again. It does not touch recalledAt, which has to come
    // from elsewhere.
    if (changes.recall) {
        e.body.clear();
        e.mentions.clear();
        e.reply.reset();
        e.attachment.reset();
        e.card.reset();
        e.localPath.reset();
    } else if (changes.localPath) {
        e.localPath = *changes.localPath;
    }
    return e;
}

// Orders by timestamp, then rank, then sortId. At timestamp 500 a message (rank 0) comes before a
// call (1) and a conference (2), whatever their ids. Values are compared and not subtracted, since
// a difference could overflow.
int ChatEntry::comparePosition(const ChatEntry &other) const
{
    if (timestamp != other.timestamp)
        return timestamp < other.timestamp ? -1 : 1;
    if (rank != other.rank)
        return rank < other.rank ? -1 : 1;
    if (sortId != other.sortId)
        return sortId < other.sortId ? -1 : 1;
    return 0;
}

// A user's own messages and recalled ones do not count as mentions. Id 0 in the list addresses
// everybody, so it matches any other user.
bool ChatEntry::mentionsUser(std::int64_t user) const
{
    if (userId == user || recalledAt)
        return false;
    for (auto id : mentions)
        if (id == 0 || id == user)
            return true;
    return false;
}

// Tests for the two exceptions, so a kind this code does not know still counts as a message.
bool ChatEntry::isMessage() const
{
    return kind != QLatin1String("call") && kind != QLatin1String("system");
}

std::optional<QString> ChatEntry::cardType() const
{
    if (!card)
        return std::nullopt;
    const Json &type = jsonField(*card, "type");
    if (!type.is_string())
        return std::nullopt;
    return toQString(type.get<std::string>());
}

// Builds the quote a reply to this entry carries. Without a usable excerpt, a text message is
// quoted from its start; other kinds get an empty text and are told apart by messageKind.
Quote ChatEntry::toQuote(const std::optional<QString> &excerptText) const
{
    Quote q;
    const QString excerpt = excerptText.value_or(QString()).trimmed();
    const bool isText = kind == QLatin1String("text");
    // The excerpt must be a real part of the body and not all of it. For the body "see you at
    // noon", " at noon " is trimmed and quoted as an excerpt, while the full sentence or words not
    // in the body fall back to the ordinary quote.
    if (isText && !excerpt.isEmpty() && excerpt != body.trimmed() && body.contains(excerpt)) {
        q.text = shortExcerpt(excerpt);
        q.excerpt = true;
    } else {
        q.text = isText ? shortExcerpt(body) : QString();
    }
    // An entry without a message id, such as a call, is quoted with id 0.
    q.messageId = messageId.value_or(0);
    q.userId = userId;
    q.senderName = senderName;
    q.messageKind = kind;
    if (kind == QLatin1String("voice") && attachment)
        q.duration = attachment->duration;
    q.recalled = recalledAt.has_value();
    return q;
}

Room Room::fromJson(const Json &json)
{
    Room r;
    r.id = intAt(json, "id");
    r.kind = textAt(json, "kind");
    r.title = textAt(json, "title");
    r.peerId = presentInt(json, "peer_id");
    r.avatar = textAt(json, "avatar");
    r.pinnedAt = presentInt(json, "pinned_at");
    r.muted = flag(json, "muted");
    r.memberCount = intAt(json, "member_count");
    r.faces = intList(jsonField(json, "faces"));
    r.role = textAt(json, "role");
    r.saved = flag(json, "saved");
    r.pendingInvites = intAt(json, "pending_invites");
    r.readMessageId = intAt(json, "read_message_id");
    r.peerReadMessageId = presentInt(json, "peer_read_message_id");
    r.membersAt = intAt(json, "members_at");
    r.interactionEpoch = intAt(json, "interaction_epoch");
    r.blockedByMe = flag(json, "blocked_by_me");
    const Json &business = jsonField(json, "business");
    // Anything but an object becomes {}, so business can be used as an object without a check and
    // is written back as one.
    r.business = business.is_object() ? business : Json::object();
    return r;
}

Json Room::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["kind"] = velmora::toJson(kind);
    out["title"] = velmora::toJson(title);
    out["peer_id"] = nullable(peerId);
    out["avatar"] = velmora::toJson(avatar);
    out["pinned_at"] = nullable(pinnedAt);
    out["muted"] = muted;
    out["member_count"] = memberCount;
    out["faces"] = ids(faces);
    out["role"] = velmora::toJson(role);
    out["saved"] = saved;
    out["pending_invites"] = pendingInvites;
    out["read_message_id"] = readMessageId;
    out["peer_read_message_id"] = nullable(peerReadMessageId);
    out["members_at"] = membersAt;
    out["interaction_epoch"] = interactionEpoch;
    out["blocked_by_me"] = blockedByMe;
    out["business"] = business;
    return out;
}

Contact Contact::fromJson(const Json &json)
{
    Contact c;
    c.id = intAt(json, "id");
    c.peerId = intAt(json, "peer_id");
    c.name = textAt(json, "name");
    const Json &remark = jsonField(json, "remark");
    // None and an empty remark stay distinct here and in toJson, though displayName treats them
    // alike.
    if (remark.is_string())
        c.remark = toQString(remark.get<std::string>());
    c.avatar = textAt(json, "avatar");
    c.incoming = flag(json, "incoming");
    c.roomId = presentInt(json, "room_id");
    c.source = textAt(json, "source");
    c.acceptedAt = presentInt(json, "accepted_at");
    c.status = intAt(json, "status");
    const Json &version = jsonField(json, "request_version");
    c.requestVersion = jsonInt(version);
    // The flag tells a version that was sent, even 0, from one that is missing or malformed. It
    // needs the whole text to be a non-negative integer: "3" sets it, while "3x" and "-1" do not.
    // No trimming is done, unlike in intOrNull.
    if (!version.is_null()) {
        const std::string text = jsonText(version).toStdString();
        std::int64_t parsed = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        c.hasRequestVersion =
            !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && c.requestVersion >= 0;
    }
    c.channel = textAt(json, "channel");
    c.verificationMessage = textAt(json, "verification_message");
    c.requestedAt = intAt(json, "requested_at");
    c.expired = flag(json, "expired");
    c.blockedByMe = flag(json, "blocked_by_me");
    return c;
}

Json Contact::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["peer_id"] = peerId;
    out["name"] = velmora::toJson(name);
    out["remark"] = remark ? velmora::toJson(*remark) : Json();
    out["avatar"] = velmora::toJson(avatar);
    out["incoming"] = incoming;
    out["room_id"] = nullable(roomId);
    out["source"] = velmora::toJson(source);
    out["accepted_at"] = nullable(acceptedAt);
    out["status"] = status;
    // A version that was not validly received is left out, so reading the result back does not
    // turn the default 0 into a received one.
    if (hasRequestVersion)
        out["request_version"] = requestVersion;
    out["channel"] = velmora::toJson(channel);
    out["verification_message"] = velmora::toJson(verificationMessage);
    out["requested_at"] = requestedAt;
    out["expired"] = expired;
    out["blocked_by_me"] = blockedByMe;
    return out;
}

// A remark that is missing or empty falls back to the contact's own name.
QString Contact::displayName() const
{
    return remark && !remark->isEmpty() ? *remark : name;
}

GroupMember GroupMember::fromJson(const Json &json)
{
    GroupMember m;
    m.id = intAt(json, "id");
    m.name = textAt(json, "name");
    m.nickname = textAt(json, "nickname");
    m.avatar = textAt(json, "avatar");
    m.role = textAt(json, "role");
    // A missing role gets the one without management rights, so canManage stays false for
    // incomplete data.
    if (m.role.isEmpty())
        m.role = QStringLiteral("member");
    m.silenced = flag(json, "silenced");
    return m;
}

Json GroupMember::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["name"] = velmora::toJson(name);
    out["nickname"] = velmora::toJson(nickname);
    out["avatar"] = velmora::toJson(avatar);
    out["role"] = velmora::toJson(role);
    out["silenced"] = silenced;
    return out;
}

GroupDetails GroupDetails::fromJson(const Json &json)
{
    GroupDetails g;
    g.id = intAt(json, "id");
    g.title = textAt(json, "title");
    g.announcement = textAt(json, "announcement");
    g.role = textAt(json, "role");
    if (g.role.isEmpty())
        g.role = QStringLiteral("member");
    g.nickname = textAt(json, "nickname");
    g.saved = flag(json, "saved");
    g.inviteApproval = flag(json, "invite_approval");
    g.muteAll = flag(json, "mute_all");
    g.membersAt = intAt(json, "members_at");
    g.interactionEpoch = intAt(json, "interaction_epoch");
    g.blockedByMe = flag(json, "blocked_by_me");
    g.pendingInvites = intAt(json, "pending_invites");
    const Json &members = jsonField(json, "members");
    // Items that are not objects are skipped, and the remaining members still load.
    if (members.is_array())
        for (const Json &m : members)
            if (m.is_object())
                g.members.append(GroupMember::fromJson(m));
    return g;
}

Json GroupDetails::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["title"] = velmora::toJson(title);
    out["announcement"] = velmora::toJson(announcement);
    out["role"] = velmora::toJson(role);
    out["nickname"] = velmora::toJson(nickname);
    out["saved"] = saved;
    out["invite_approval"] = inviteApproval;
    out["mute_all"] = muteAll;
    out["members_at"] = membersAt;
    out["interaction_epoch"] = interactionEpoch;
    out["blocked_by_me"] = blockedByMe;
    out["pending_invites"] = pendingInvites;
    Json list = Json::array();
    for (const auto &m : members)
        list.push_back(m.toJson());
    out["members"] = list;
    return out;
}

bool GroupDetails::canManage() const
{
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

// Scans the list in order and returns a copy, so changing the result does not change the group.
// With duplicate ids the first one wins.
std::optional<GroupMember> GroupDetails::memberOf(std::int64_t userId) const
{
    for (const auto &m : members)
        if (m.id == userId)
            return m;
    return std::nullopt;
}

} // namespace velmora
