#pragma once

#include "core/json/json.h"
#include "data/app_user.h"
#include "data/group_codes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QUrl;

namespace velmora {

class ApiClient;
struct Contact;

// The realtime link's ticket.
struct SocketTicket {
    QString token;
    QString url;
};

// What the service grants for one attachment: where to fetch it and what to expect.
struct AttachmentAccess {
    QString url;
    qint64 size = 0;
    QString sha256;
    QString mime; // empty when absent
    QString name; // empty when absent
};

// A room's settings as the service answers a change.
struct RoomSettings {
    bool muted = false;
    std::optional<qint64> pinnedAt;
    bool saved = false;
    // "pinned_at" when an integer; "muted" and "saved" true only for a JSON true.
    static RoomSettings fromAnswer(const Json &answer);
};
// The room id of a new group's answer: an integer "room_id", else none.
std::optional<qint64> createdGroupRoom(const Json &answer);
// The file-transfer room of the answer: an integer "room_id" above 0, else none.
std::optional<qint64> fileAssistantRoomOf(const Json &answer);

// An invitation's answer: pending only for a JSON true under "pending".
bool invitePending(const Json &answer);

// A picture code and its id.
// How far the service holds an upload, and the file's annex id once it has all of it.
struct UploadAnswer {
    std::optional<qint64> annexId;
    qint64 offset = 0;
};

struct Captcha {
    QString image;
    QString uuid;
};

// What a sign-in sends; empty texts for what does not apply.
struct SignInRequest {
    QString identifier;
    QString uuid;
    QString code;
    QString loginType;
    QString mfaCode;
    QString password;
    QString verificationCode;
};

struct SignUpRequest {
    QString identifier;
    bool agreeTerms = false;
    QString uuid;
    QString code;
    QString passwordConfirmation;
    QString password;
    QString registrationType;
    QString termsVersion;
    QString verificationCode;
};

// Whether the realtime link may be opened at `url`: always "wss://", and "ws://" only to a
// loopback host while the service itself is plain http on a loopback address.
bool isAcceptedRealtimeUrl(const QUrl &serviceUrl, const QString &url);

// The shared gateway to the account, friend, message-action and group operations of
// the service. Stateless: one request per operation, no retries, no caching.
class Repository {
public:
    explicit Repository(std::shared_ptr<ApiClient> client);

    ApiClient &client() const { return *m_client; }

    // Account, session and sign-in
    QCoro::Task<AppUser> bootstrapUser() const;
    QCoro::Task<Json> loginIndex() const;
    QCoro::Task<Json> registerIndex() const;
    QCoro::Task<Captcha> captcha(QString purpose) const;
    // A fresh sign-in index: true only for a JSON true under "require_captcha".
    QCoro::Task<bool> requireCaptcha() const;
    // Seconds until another code may be asked for: "retry_after" when an integer, else 60.
    QCoro::Task<int> sendLoginCode(QString kind, QString identifier, QString uuid, QString code) const;
    QCoro::Task<int> sendRegisterCode(QString kind, QString identifier, QString uuid, QString code) const;
    // The sign-in operations end with acceptGrant: the new token is in the client when they return.
    QCoro::Task<> login(SignInRequest request) const;
    QCoro::Task<> registerAccount(SignUpRequest request) const;
    // The answer is the next challenge.
    QCoro::Task<Json> deviceLoginSend(Json challenge, QString method) const;
    QCoro::Task<> deviceLoginFinish(Json challenge, QString deviceCode) const;
    // Refuses anything but a "Bearer" grant with a non-empty token (API_GRANT_INVALID),
    // storing nothing; else hands the token to the client.
    QCoro::Task<> acceptGrant(Json answer) const;
    // POST when a body is given (even an empty one), else GET.
    QCoro::Task<Json> security(QString action, std::optional<Json> body = std::nullopt,
                               std::optional<Json> query = std::nullopt) const;
    QCoro::Task<Json> setNickname(QString nickname) const;
    // The base64 JPEG of the new avatar, or "" to remove it; yields the answer's "avatar"
    // (the new picture's address), "" when it has none.
    QCoro::Task<QString> setAvatar(QString image) const;
    // Always clears the access token; network and ended-session failures count as done.
    QCoro::Task<> leaveSession() const;
    QCoro::Task<std::vector<Json>> authorizedApps() const;
    QCoro::Task<std::vector<Json>> devices() const;
    QCoro::Task<Json> revokeDevice(qint64 sessionId) const;
    QCoro::Task<Json> revokeAuthorizedApp(QString clientId) const;
    // "device_login@qel_passport_device_login_" + action: a POST {"id"} with an id, else a GET.
    QCoro::Task<Json> deviceLogin(QString action, std::optional<QString> id = std::nullopt) const;
    QCoro::Task<SocketTicket> socketTicket() const;

    // Privacy and friends
    QCoro::Task<Json> privacy(QString action, std::optional<Json> body = std::nullopt,
                              std::optional<Json> query = std::nullopt) const;
    QCoro::Task<Json> resolvePrivacy(Json body) const;
    QCoro::Task<Contact> requestFriend(qint64 peerId, QString addProof, QString verificationMessage) const;
    QCoro::Task<Contact> setContactRemark(qint64 contactId, QString remark) const;
    QCoro::Task<Json> unfriend(qint64 contactId) const;
    // Accepts or declines the request in the version the caller holds; the answer is the
    // request as the service now has it.
    QCoro::Task<Contact> respondFriendRequest(qint64 contactId, bool accept, qint64 requestVersion) const;

    // Message actions
    QCoro::Task<Json> cancelUpload(QString clientMessageId) const;
    // One chunk of an attachment (60 s); fails with "API_RESPONSE_INVALID" when the answer
    // has no integer "offset".
    QCoro::Task<UploadAnswer> upload(Json body) const;
    QCoro::Task<Json> reuseAttachment(Json body) const;
    QCoro::Task<Json> forwardAttachment(Json body) const;
    QCoro::Task<Json> recall(qint64 messageId) const;
    // Chat sync: this installation's device key, and how far the user has read a room.
    QCoro::Task<Json> registerChatDevice(QString deviceKey) const;
    QCoro::Task<Json> markChatRead(qint64 roomId, qint64 messageId) const;
    QCoro::Task<Json> pinMessage(qint64 messageId, bool pinned) const;
    QCoro::Task<Json> react(qint64 messageId, QString emoji) const;
    // The room's pinned messages in the service's order: the objects of the answer's "list".
    QCoro::Task<std::vector<Json>> pins(qint64 roomId) const;
    QCoro::Task<Json> mergeForward(QString clientMessageId, qint64 interactionEpoch,
                                   std::vector<qint64> messageIds, qint64 roomId, qint64 sourceRoomId) const;
    QCoro::Task<Json> forwardRecord(QString clientMessageId, qint64 interactionEpoch, qint64 roomId,
                                    qint64 sourceMessageId) const;
    QCoro::Task<Json> scheduleMessage(qint64 roomId, QString clientMessageId, QString message, qint64 dueAt,
                                      qint64 interactionEpoch) const;
    // The room's scheduled messages in the service's order: the objects of the answer's "list".
    QCoro::Task<std::vector<Json>> schedules(qint64 roomId) const;
    // "now", "reschedule" (with the new time) or "cancel".
    QCoro::Task<Json> scheduleAction(qint64 scheduleId, QString action, std::optional<qint64> dueAt) const;
    QCoro::Task<Json> report(Json body) const;

    // Group administration
    QCoro::Task<Json> setGroupNickname(qint64 roomId, QString nickname) const;
    QCoro::Task<Json> announceGroup(qint64 roomId, QString announcement) const;
    QCoro::Task<Json> renameGroup(qint64 roomId, QString title) const;
    QCoro::Task<Json> removeMember(qint64 roomId, qint64 userId) const;
    QCoro::Task<Json> transferGroup(qint64 roomId, qint64 userId) const;
    QCoro::Task<Json> silenceMember(qint64 roomId, qint64 userId, bool silenced) const;
    QCoro::Task<Json> setGroupAdmin(qint64 roomId, qint64 userId, bool admin) const;
    // True when the invitation waits for the owner's or an admin's approval.
    QCoro::Task<bool> inviteToGroup(qint64 roomId, std::vector<qint64> userIds) const;
    QCoro::Task<Json> leaveGroup(qint64 roomId) const;
    QCoro::Task<Json> decideGroupInvite(qint64 roomId, qint64 inviteId, bool approve) const;
    QCoro::Task<Json> setMuteAll(qint64 roomId, bool enabled) const;
    QCoro::Task<Json> setInviteApproval(qint64 roomId, bool enabled) const;
    QCoro::Task<Json> dissolveGroup(qint64 roomId) const;
    // The requests to join that wait for a manager, in the service's order.
    QCoro::Task<QList<GroupInvite>> groupInvites(qint64 roomId) const;
    // The new group's room id; API_RESPONSE_INVALID "Group was not created" without an integer one.
    QCoro::Task<qint64> createGroup(QString title, std::vector<qint64> peerIds, QString requestKey) const;
    // The user's file-transfer room; API_RESPONSE_INVALID "File assistant room missing" unless
    // the answer names a positive integer room id.
    QCoro::Task<qint64> fileAssistantRoom() const;
    // Sends only the settings given; the answer as the service set them.
    QCoro::Task<RoomSettings> roomSettings(qint64 roomId, std::optional<bool> muted, std::optional<bool> pinned,
                                           std::optional<bool> saved) const;

    // Calls: the service's call JSON maps, objects only.
    QCoro::Task<std::vector<Json>> listCalls(std::optional<qint64> callId = std::nullopt) const;
    // Group calls configured ("enabled" exactly true) and the running ones.
    struct ConferenceList {
        bool enabled = false;
        std::vector<Json> list;
    };
    QCoro::Task<ConferenceList> listConferences() const;

    // Files
    // Needs a text "url", an integer "size" and a text "sha256" in the answer.
    QCoro::Task<AttachmentAccess> attachmentAccess(qint64 messageId) const;
    QCoro::Task<QByteArray> download(QString url) const;

private:
    QCoro::Task<Json> get(QString operation, Json query = Json::object(), bool authenticate = true) const;
    QCoro::Task<Json> post(QString operation, Json body) const;
    QCoro::Task<Json> postOpen(QString operation, Json body) const;
    QCoro::Task<int> sendCode(QString operation, QString kindKey, QString kind, QString identifier,
                              QString uuid, QString code) const;
    QCoro::Task<Json> openAction(QString operation, std::optional<Json> body,
                                 std::optional<Json> query) const;

    std::shared_ptr<ApiClient> m_client;
};

// The objects of a list answer's "list", in order; anything else gives an empty list.
std::vector<Json> jsonObjectList(const Json &data);

} // namespace velmora
