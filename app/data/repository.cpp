/*
 * Turns account, sign-in, chat and group operations into named calls on a shared ApiClient, and
 * turns the JSON answers into typed values where the caller needs more than raw JSON. Most methods
 * build a JSON object and hand it to a few private helpers: get and post for authenticated calls,
 * postOpen for calls made without a session, openAction where the presence of a body picks the
 * method. The sign-in paths first obtain a device proof, then post without authentication, and end
 * in acceptGrant, which puts the token into the client; leaveSession takes it out again. The only
 * member is the client pointer, so session state lives in the client and is shared with whoever
 * else holds it.
 */
#include "data/repository.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "data/chat_models.h"

#include <QHostAddress>
#include <algorithm>
#include <QUrl>

namespace velmora {

namespace {

// Stands in for an unused query or body. A default-constructed Json is null, so using that instead
// would pass null where these calls pass an empty object.
Json object()
{
    return Json::object();
}

// Failures after which signing out still counts as done: the session is already gone
// on the service, or the service cannot be reached.
bool leaveFailureIsDone(const ApiException &error)
{
    // Built once, on the first call. The match is on the exact text of the code, so "40300" is
    // compared as a string, not as a number. Adding a code here makes leaveSession swallow that
    // failure.
    static const QStringList codes{
        QStringLiteral("AUTH_TOKEN_INVALID"),          QStringLiteral("AUTH_TOKEN_MISSING"),
        QStringLiteral("AUTH_ACCOUNT_STATUS_INVALID"), QStringLiteral("AUTH_LOGIN_REQUIRED"),
        QStringLiteral("AUTH_RENEWAL_INVALID"),        QStringLiteral("40300"),
        QStringLiteral("API_NETWORK_FAILED"),
    };
    return codes.contains(error.code());
}

} // namespace

// The objects are copied into the result, so callers may pass the temporary answer of a co_await
// directly; nothing returned points into it. Entries of other types are dropped without an error:
// a "list" of [{"a":1}, 5, null, {"b":2}] yields two elements, so positions in the result need not
// match positions in the answer.
std::vector<Json> jsonObjectList(const Json &data)
{
    std::vector<Json> result;
    const Json &list = jsonField(data, "list");
    if (!list.is_array())
        return result;
    for (const Json &item : list)
        if (item.is_object())
            result.push_back(item);
    return result;
}

// The client must not be null: client() and the operations dereference the pointer without a
// check.
Repository::Repository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

// Parameters are taken by value here and in the other coroutines because a coroutine keeps its
// by-value parameters in its own frame across a suspension, while a reference could dangle once
// the caller has moved on. Only the pointer to this object is kept, so the Repository has to
// outlive its pending tasks. The defaults in the declaration are an empty query and an
// authenticated call.
QCoro::Task<Json> Repository::get(QString operation, Json query, bool authenticate) const
{
    co_return co_await m_client->call(operation, QStringLiteral("GET"), std::move(query), object(),
                                      authenticate);
}

QCoro::Task<Json> Repository::post(QString operation, Json body) const
{
    co_return co_await m_client->call(operation, QStringLiteral("POST"), object(), std::move(body), true);
}

// The query is sent whichever method is chosen. No body with {"a":1} as query becomes a GET with
// that query and an empty object as body; a body of {} becomes a POST. Callers must therefore pass
// std::nullopt, not an empty object, when they want a GET.
QCoro::Task<Json> Repository::openAction(QString operation, std::optional<Json> body,
                                         std::optional<Json> query) const
{
    // A body, even an empty one, makes it a POST.
    const QString method = body ? QStringLiteral("POST") : QStringLiteral("GET");
    // Plain locals: conditional temporaries inside a co_await expression are miscompiled by GCC 12.
    Json sentQuery = object();
    if (query)
        sentQuery = std::move(*query);
    Json sentBody = object();
    if (body)
        sentBody = std::move(*body);
    co_return co_await m_client->call(operation, method, std::move(sentQuery), std::move(sentBody), true);
}

QCoro::Task<AppUser> Repository::bootstrapUser() const
{
    // The answer needs a name: jsonField hands back a reference that is still read in the lines
    // below, after a temporary would have been destroyed.
    const Json data = co_await get(QStringLiteral("user@qel_voip_user_bootstrap"));
    const Json &user = jsonField(data, "user");
    // A "user" that is null, a list or a text ends here with API_RESPONSE_INVALID, so
    // AppUser::fromJson is only reached with an object.
    if (!user.is_object())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Bootstrap has no user"));
    co_return AppUser::fromJson(user);
}

QCoro::Task<Json> Repository::loginIndex() const
{
    // The last argument turns authentication off, since this index is read before there is a
    // session; the empty query has to be spelled out to reach it.
    co_return co_await get(QStringLiteral("login@qel_passport_login_index"), object(), false);
}

QCoro::Task<Json> Repository::registerIndex() const
{
    co_return co_await get(QStringLiteral("register@qel_passport_register_index"), object(), false);
}

QCoro::Task<Captcha> Repository::captcha(QString purpose) const
{
    Json query = object();
    query["purpose"] = toJson(purpose);
    const Json data =
        co_await get(QStringLiteral("captcha@qel_passport_captcha_get"), std::move(query), false);
    co_return Captcha{jsonText(jsonField(data, "image")), jsonText(jsonField(data, "uuid"))};
}

// The counterpart of post for calls that cannot rely on a token. The sign-in, registration, code
// and device challenge requests go through here; using post for them would ask the client to
// authenticate before acceptGrant has stored anything.
QCoro::Task<Json> Repository::postOpen(QString operation, Json body) const
{
    co_return co_await m_client->call(operation, QStringLiteral("POST"), object(), std::move(body), false);
}

QCoro::Task<bool> Repository::requireCaptcha() const
{
    const Json index = co_await loginIndex();
    co_return jsonField(index, "require_captcha") == Json(true);
}

// The kind is used twice, as a value and as the name of the field that holds the identifier. With
// kindKey "method", kind "email" and identifier "x", the body holds "method":"email" and
// "email":"x" beside "uuid" and "code". A kind must therefore be a field name the service knows,
// and must not equal "uuid" or "code", which are written afterwards and would replace the
// identifier.
QCoro::Task<int> Repository::sendCode(QString operation, QString kindKey, QString kind, QString identifier,
                                      QString uuid, QString code) const
{
    Json body = object();
    body[kindKey.toStdString()] = toJson(kind);
    body[kind.toStdString()] = toJson(identifier);
    body["uuid"] = toJson(uuid);
    body["code"] = toJson(code);
    const Json answer = co_await postOpen(std::move(operation), std::move(body));
    const Json &retry = jsonField(answer, "retry_after");
    // The value is clamped as a 64-bit number before it is narrowed to int, so a huge wait cannot
    // overflow the cast. The range is -1 to 86400: 100000 becomes 86400, -5 becomes -1 and 30
    // stays 30. A fraction such as 30.5 or a text "30" is not an integer and falls through to 60.
    if (retry.is_number_integer())
        co_return static_cast<int>(std::clamp<qint64>(retry.get<qint64>(), -1, 24 * 3600));
    co_return 60;
}

QCoro::Task<int> Repository::sendLoginCode(QString kind, QString identifier, QString uuid, QString code) const
{
    co_return co_await sendCode(QStringLiteral("session@qel_passport_session_code"), QStringLiteral("method"),
                                std::move(kind), std::move(identifier), std::move(uuid), std::move(code));
}

QCoro::Task<int> Repository::sendRegisterCode(QString kind, QString identifier, QString uuid,
                                              QString code) const
{
    co_return co_await sendCode(QStringLiteral("register@qel_passport_register_send_code"),
                                QStringLiteral("registration_type"), std::move(kind), std::move(identifier),
                                std::move(uuid), std::move(code));
}

namespace {
// Sent by both login and registerAccount, so the two describe the device in the same way. The
// device challenge requests do not carry them.
const char *const kPlatform = "windows";
const char *const kDeviceName = "windows App";
} // namespace

// Fields that do not apply are still sent, as empty texts. The proof is fetched first, so a
// failure there ends the sign-in before any credentials are posted. The client's token is touched
// only in the last step, so a request that fails with an exception leaves the earlier token in
// place.
QCoro::Task<> Repository::login(SignInRequest request) const
{
    const QString proof = co_await m_client->deviceProof();
    Json body = object();
    body["user_name"] = toJson(request.identifier);
    body["password"] = toJson(request.password);
    body["uuid"] = toJson(request.uuid);
    body["code"] = toJson(request.code);
    body["mfa_code"] = toJson(request.mfaCode);
    body["login_type"] = toJson(request.loginType);
    body["verification_code"] = toJson(request.verificationCode);
    body["device_proof"] = toJson(proof);
    body["platform"] = kPlatform;
    body["device_name"] = kDeviceName;
    Json answer = co_await postOpen(QStringLiteral("session@qel_passport_session_enter"), std::move(body));
    co_await acceptGrant(std::move(answer));
}

QCoro::Task<> Repository::registerAccount(SignUpRequest request) const
{
    const QString proof = co_await m_client->deviceProof();
    const bool byAccount = request.registrationType == QLatin1String("user_name");
    Json body = object();
    body["registration_type"] = toJson(request.registrationType);
    // The identifier goes under a field named after the registration type. Type "user_name" gives
    // "user_name":identifier and no "verification_code"; a type such as "email" gives
    // "email":identifier plus the code that was sent to it. As in sendCode, the type has to be a
    // valid field name of the request.
    body[byAccount ? std::string("user_name") : request.registrationType.toStdString()] =
        toJson(request.identifier);
    if (!byAccount)
        body["verification_code"] = toJson(request.verificationCode);
    body["password"] = toJson(request.password);
    body["password_confirmation"] = toJson(request.passwordConfirmation);
    body["device_proof"] = toJson(proof);
    body["uuid"] = toJson(request.uuid);
    body["code"] = toJson(request.code);
    body["agree_terms"] = request.agreeTerms;
    body["terms_version"] = toJson(request.termsVersion);
    body["platform"] = kPlatform;
    body["device_name"] = kDeviceName;
    Json answer = co_await postOpen(QStringLiteral("session@qel_passport_session_join"), std::move(body));
    co_await acceptGrant(std::move(answer));
}

// Copies only the id and proof out of the challenge; other fields of it are not sent back. The
// answer is returned as it came and does not pass through acceptGrant, so this step stores no
// token. That happens in deviceLoginFinish.
QCoro::Task<Json> Repository::deviceLoginSend(Json challenge, QString method) const
{
    const QString proof = co_await m_client->deviceProof();
    Json body = object();
    body["challenge_id"] = toJson(jsonText(jsonField(challenge, "challenge_id")));
    body["challenge_proof"] = toJson(jsonText(jsonField(challenge, "challenge_proof")));
    body["device_proof"] = toJson(proof);
    body["method"] = toJson(method);
    co_return co_await postOpen(QStringLiteral("device_login@qel_passport_device_login_send"), std::move(body));
}

// Expects the challenge that is current at this point, since its id and proof are sent along with
// the code the user received. Success ends in acceptGrant, just as login does, so callers need no
// separate step to store the token.
QCoro::Task<> Repository::deviceLoginFinish(Json challenge, QString deviceCode) const
{
    const QString proof = co_await m_client->deviceProof();
    Json body = object();
    body["challenge_id"] = toJson(jsonText(jsonField(challenge, "challenge_id")));
    body["challenge_proof"] = toJson(jsonText(jsonField(challenge, "challenge_proof")));
    body["device_code"] = toJson(deviceCode);
    body["device_proof"] = toJson(proof);
    Json answer =
        co_await postOpen(QStringLiteral("device_login@qel_passport_device_login_finish"), std::move(body));
    co_await acceptGrant(std::move(answer));
}

QCoro::Task<> Repository::acceptGrant(Json answer) const
{
    const Json &type = jsonField(answer, "token_type");
    const Json &token = jsonField(answer, "access_token");
    // The order of the tests matters: get<std::string>() throws the JSON library's own type error
    // on a value that is not text, so is_string() has to come first for a bad token to end in
    // API_GRANT_INVALID. The type is compared exactly, so "bearer" in lower case is refused.
    if (type != Json("Bearer") || !token.is_string() || token.get<std::string>().empty())
        throw ApiException(QStringLiteral("API_GRANT_INVALID"),
                           QStringLiteral("The sign-in response has no Bearer session"));
    co_await m_client->setAccessToken(QString::fromStdString(token.get<std::string>()));
}

// The action is appended to the fixed prefix to form the operation name, so it must be just the
// ending, without the prefix. Whether this is a GET or a POST follows from openAction.
QCoro::Task<Json> Repository::security(QString action, std::optional<Json> body,
                                       std::optional<Json> query) const
{
    co_return co_await openAction(QStringLiteral("security@qel_passport_security_") + action, std::move(body),
                                  std::move(query));
}

QCoro::Task<Json> Repository::setNickname(QString nickname) const
{
    Json body = object();
    body["nickname"] = toJson(nickname);
    co_return co_await post(QStringLiteral("account@qel_passport_account_nickname"), std::move(body));
}

QCoro::Task<QString> Repository::setAvatar(QString image) const
{
    Json body = object();
    body["image"] = toJson(image);
    const Json answer = co_await post(QStringLiteral("account@qel_passport_account_avatar"), std::move(body));
    co_return jsonText(jsonField(answer, "avatar"));
}

// The leave request is an authenticated post, so it has to run before the token is cleared. A
// failure is stored rather than handled on the spot because C++ does not allow co_await inside a
// catch handler, and clearing the token is itself awaited. With AUTH_TOKEN_INVALID the task then
// ends normally; with an API code outside the list, or another kind of exception, the token is
// cleared first and the caller sees the failure afterwards.
QCoro::Task<> Repository::leaveSession() const
{
    std::exception_ptr failure;
    try {
        const QString proof = co_await m_client->deviceProof();
        Json body = object();
        body["device_proof"] = toJson(proof);
        co_await post(QStringLiteral("session@qel_passport_session_leave"), std::move(body));
    } catch (const ApiException &error) {
        // The stored exception must be taken here, while the handler is active;
        // std::current_exception() gives a null pointer after it has ended. Leaving failure null
        // is what marks the sign-out as done.
        if (!leaveFailureIsDone(error))
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Never leave a token behind, whatever the service said.
    co_await m_client->setAccessToken(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::vector<Json>> Repository::authorizedApps() const
{
    co_return jsonObjectList(co_await get(QStringLiteral("oidc_grant@qel_passport_oidc_grant_list")));
}

QCoro::Task<std::vector<Json>> Repository::devices() const
{
    co_return jsonObjectList(co_await get(QStringLiteral("session@qel_passport_session_devices")));
}

QCoro::Task<Json> Repository::revokeDevice(qint64 sessionId) const
{
    Json body = object();
    body["session_id"] = sessionId;
    co_return co_await post(QStringLiteral("session@qel_passport_session_revoke_device"), std::move(body));
}

QCoro::Task<Json> Repository::revokeAuthorizedApp(QString clientId) const
{
    Json body = object();
    body["client_id"] = toJson(clientId);
    co_return co_await post(QStringLiteral("oidc_grant@qel_passport_oidc_grant_revoke"), std::move(body));
}

QCoro::Task<Json> Repository::deviceLogin(QString action, std::optional<QString> id) const
{
    const QString operation = QStringLiteral("device_login@qel_passport_device_login_") + action;
    // Only the absence of an id selects the GET. An id that is present but empty is still posted
    // as "id":"".
    if (!id)
        co_return co_await get(operation);
    Json body = object();
    body["id"] = toJson(*id);
    co_return co_await post(operation, std::move(body));
}

bool isAcceptedRealtimeUrl(const QUrl &serviceUrl, const QString &url)
{
    if (url.startsWith(QLatin1StringView("wss://")))
        return true;
    // The plain link carries the ticket in the clear: only to a local development service.
    if (!url.startsWith(QLatin1StringView("ws://")) || serviceUrl.scheme() != QLatin1StringView("http"))
        return false;
    // QHostAddress parses numeric addresses and does no name lookup, so a host written as a name,
    // "localhost" included, does not count as loopback here. Both the service and the link have to
    // pass: a numeric loopback service with a link to another machine is refused.
    auto loopback = [](const QUrl &u) { return u.isValid() && QHostAddress(u.host()).isLoopback(); };
    return loopback(serviceUrl) && loopback(QUrl(url));
}

QCoro::Task<SocketTicket> Repository::socketTicket() const
{
    const Json data = co_await post(QStringLiteral("user@qel_passport_user_websocket_ticket"), object());
    const Json &url = jsonField(data, "url");
    const Json &token = jsonField(data, "token");
    // The type tests come before the conversions to text, which would otherwise throw the JSON
    // library's error. A missing token and an address that isAcceptedRealtimeUrl refuses end in
    // the same API_TICKET_INVALID, so a caller that gets a ticket holds an address that has passed
    // that rule.
    if (!url.is_string() || !token.is_string() ||
        !isAcceptedRealtimeUrl(m_client->baseUrl(), toQString(url.get<std::string>())))
        throw ApiException(QStringLiteral("API_TICKET_INVALID"),
                           QStringLiteral("Realtime ticket is invalid"));
    co_return SocketTicket{toQString(token.get<std::string>()), toQString(url.get<std::string>())};
}

QCoro::Task<Json> Repository::privacy(QString action, std::optional<Json> body,
                                      std::optional<Json> query) const
{
    co_return co_await openAction(QStringLiteral("privacy@qel_chat_privacy_") + action, std::move(body),
                                  std::move(query));
}

QCoro::Task<Json> Repository::resolvePrivacy(Json body) const
{
    // Because a body is always given, openAction makes this a POST, even when the body is an empty
    // object.
    co_return co_await privacy(QStringLiteral("resolve"), std::move(body));
}

// Like the remark and respond calls below, this returns the contact built from the service's
// answer, not from the arguments, so callers should take the new state from the result.
QCoro::Task<Contact> Repository::requestFriend(qint64 peerId, QString addProof,
                                               QString verificationMessage) const
{
    Json body = object();
    body["peer_id"] = peerId;
    body["add_proof"] = toJson(addProof);
    body["verification_message"] = toJson(verificationMessage);
    co_return Contact::fromJson(co_await post(QStringLiteral("user@qel_chat_user_request"), std::move(body)));
}

QCoro::Task<Contact> Repository::setContactRemark(qint64 contactId, QString remark) const
{
    Json body = object();
    body["contact_id"] = contactId;
    body["remark"] = toJson(remark);
    co_return Contact::fromJson(co_await post(QStringLiteral("user@qel_chat_user_remark"), std::move(body)));
}

QCoro::Task<Contact> Repository::respondFriendRequest(qint64 contactId, bool accept, qint64 requestVersion) const
{
    Json body = object();
    body["contact_id"] = contactId;
    body["accept"] = accept;
    body["request_version"] = requestVersion;
    co_return Contact::fromJson(co_await post(QStringLiteral("user@qel_chat_user_respond"), std::move(body)));
}

QCoro::Task<Json> Repository::unfriend(qint64 contactId) const
{
    Json body = object();
    body["contact_id"] = contactId;
    co_return co_await post(QStringLiteral("user@qel_chat_user_unfriend"), std::move(body));
}

QCoro::Task<Json> Repository::cancelUpload(QString clientMessageId) const
{
    Json body = object();
    body["client_message_id"] = toJson(clientMessageId);
    co_return co_await post(QStringLiteral("user@qel_chat_user_cancel_upload"), std::move(body));
}

// Calls the client directly instead of through post, because post has no way to pass the 60-second
// duration. An answer of {"offset":65536} gives that offset and no annex id;
// {"offset":200000,"annex_id":42} also fills the id, which tells the caller that the file is
// complete.
QCoro::Task<UploadAnswer> Repository::upload(Json body) const
{
    const Json data = co_await m_client->call(QStringLiteral("user@qel_chat_user_upload"), QStringLiteral("POST"),
                                              object(), std::move(body), true, std::chrono::seconds(60));
    // operator[] on a const JSON object requires the key to exist, hence contains() first, and
    // is_object() before both. An answer of another type yields null here and fails the integer
    // test below, so the later look at "annex_id" can rely on data being an object.
    const Json offset = data.is_object() && data.contains("offset") ? data["offset"] : Json();
    if (!offset.is_number_integer())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Upload progress missing"));
    UploadAnswer answer;
    answer.offset = offset.get<qint64>();
    if (data.contains("annex_id") && data["annex_id"].is_number_integer())
        answer.annexId = data["annex_id"].get<qint64>();
    co_return answer;
}

QCoro::Task<Json> Repository::reuseAttachment(Json body) const
{
    co_return co_await post(QStringLiteral("user@qel_chat_user_reuse_attachment"), std::move(body));
}

QCoro::Task<Json> Repository::forwardAttachment(Json body) const
{
    co_return co_await post(QStringLiteral("user@qel_chat_user_forward_attachment"), std::move(body));
}

QCoro::Task<Json> Repository::registerChatDevice(QString deviceKey) const
{
    Json body = object();
    body["device_key"] = toJson(deviceKey);
    co_return co_await post(QStringLiteral("user@qel_chat_user_device"), std::move(body));
}

QCoro::Task<Json> Repository::markChatRead(qint64 roomId, qint64 messageId) const
{
    Json body = object();
    body["room_id"] = roomId;
    body["message_id"] = messageId;
    co_return co_await post(QStringLiteral("user@qel_chat_user_read"), std::move(body));
}

QCoro::Task<Json> Repository::recall(qint64 messageId) const
{
    Json body = object();
    body["message_id"] = messageId;
    co_return co_await post(QStringLiteral("user@qel_chat_user_recall"), std::move(body));
}

// One operation serves both directions: true pins the message and false removes the pin.
QCoro::Task<Json> Repository::pinMessage(qint64 messageId, bool pinned) const
{
    Json body = object();
    body["message_id"] = messageId;
    body["pinned"] = pinned;
    co_return co_await post(QStringLiteral("user@qel_chat_user_pin_message"), std::move(body));
}

QCoro::Task<Json> Repository::react(qint64 messageId, QString emoji) const
{
    Json body = object();
    body["message_id"] = messageId;
    body["emoji"] = toJson(emoji);
    co_return co_await post(QStringLiteral("user@qel_chat_user_react"), std::move(body));
}

QCoro::Task<std::vector<Json>> Repository::pins(qint64 roomId) const
{
    Json query = object();
    // The room id is sent as text here, 42 as "42", whereas schedules and groupInvites put the
    // number itself into the query.
    query["room_id"] = toJson(QString::number(roomId));
    co_return jsonObjectList(co_await get(QStringLiteral("user@qel_chat_user_pins"), std::move(query)));
}

// The epoch and the two room ids share one type, so the compiler will not notice swapped
// arguments: roomId is sent as "room_id" and sourceRoomId as "source_room_id". The message ids
// keep the caller's order, duplicates included, and an empty vector is sent as [] rather than null
// because the value starts out as an array.
QCoro::Task<Json> Repository::mergeForward(QString clientMessageId, qint64 interactionEpoch,
                                           std::vector<qint64> messageIds, qint64 roomId,
                                           qint64 sourceRoomId) const
{
    Json ids = Json::array();
    for (qint64 id : messageIds)
        ids.push_back(id);
    Json body = object();
    body["source_room_id"] = sourceRoomId;
    body["message_ids"] = std::move(ids);
    body["room_id"] = roomId;
    body["client_message_id"] = toJson(clientMessageId);
    body["interaction_epoch"] = interactionEpoch;
    co_return co_await post(QStringLiteral("user@qel_chat_user_merge_forward"), std::move(body));
}

QCoro::Task<Json> Repository::forwardRecord(QString clientMessageId, qint64 interactionEpoch, qint64 roomId,
                                            qint64 sourceMessageId) const
{
    Json body = object();
    body["source_message_id"] = sourceMessageId;
    body["room_id"] = roomId;
    body["client_message_id"] = toJson(clientMessageId);
    body["interaction_epoch"] = interactionEpoch;
    co_return co_await post(QStringLiteral("user@qel_chat_user_forward_record"), std::move(body));
}

QCoro::Task<Json> Repository::scheduleMessage(qint64 roomId, QString clientMessageId, QString message,
                                              qint64 dueAt, qint64 interactionEpoch) const
{
    Json body = object();
    body["room_id"] = roomId;
    body["client_message_id"] = toJson(clientMessageId);
    body["message"] = toJson(message);
    body["due_at"] = dueAt;
    body["interaction_epoch"] = interactionEpoch;
    co_return co_await post(QStringLiteral("user@qel_chat_user_schedule"), std::move(body));
}

QCoro::Task<std::vector<Json>> Repository::schedules(qint64 roomId) const
{
    Json query = object();
    query["room_id"] = roomId;
    co_return jsonObjectList(co_await get(QStringLiteral("user@qel_chat_user_schedules"), std::move(query)));
}

QCoro::Task<Json> Repository::scheduleAction(qint64 scheduleId, QString action, std::optional<qint64> dueAt) const
{
    Json body = object();
    body["schedule_id"] = scheduleId;
    body["action"] = toJson(action);
    // Without a time the field is left out altogether instead of being sent as null. A time of 0
    // counts as given and is sent.
    if (dueAt)
        body["due_at"] = *dueAt;
    co_return co_await post(QStringLiteral("user@qel_chat_user_schedule_action"), std::move(body));
}

QCoro::Task<Json> Repository::report(Json body) const
{
    co_return co_await post(QStringLiteral("user@qel_chat_user_report"), std::move(body));
}

namespace {
// The common start of the group requests, returned by value so that each caller can add its own
// fields. Renaming the key here changes it for the whole group section, including groupInvites,
// which uses the object as a query.
Json roomBody(qint64 roomId)
{
    Json body = Json::object();
    body["room_id"] = roomId;
    return body;
}
} // namespace

QCoro::Task<Json> Repository::setGroupNickname(qint64 roomId, QString nickname) const
{
    Json body = roomBody(roomId);
    body["nickname"] = toJson(nickname);
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_nickname"), std::move(body));
}

QCoro::Task<Json> Repository::announceGroup(qint64 roomId, QString announcement) const
{
    Json body = roomBody(roomId);
    body["announcement"] = toJson(announcement);
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_announce"), std::move(body));
}

QCoro::Task<Json> Repository::renameGroup(qint64 roomId, QString title) const
{
    Json body = roomBody(roomId);
    body["title"] = toJson(title);
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_rename"), std::move(body));
}

// Sends the same two fields as transferGroup; only the operation name tells removing a member from
// handing the group over, so take care when copying one from the other.
QCoro::Task<Json> Repository::removeMember(qint64 roomId, qint64 userId) const
{
    Json body = roomBody(roomId);
    body["user_id"] = userId;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_remove"), std::move(body));
}

QCoro::Task<Json> Repository::transferGroup(qint64 roomId, qint64 userId) const
{
    Json body = roomBody(roomId);
    body["user_id"] = userId;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_transfer"), std::move(body));
}

QCoro::Task<Json> Repository::silenceMember(qint64 roomId, qint64 userId, bool silenced) const
{
    Json body = roomBody(roomId);
    body["user_id"] = userId;
    body["silenced"] = silenced;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_silence"), std::move(body));
}

QCoro::Task<Json> Repository::setGroupAdmin(qint64 roomId, qint64 userId, bool admin) const
{
    Json body = roomBody(roomId);
    body["user_id"] = userId;
    body["admin"] = admin;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_admin"), std::move(body));
}

bool invitePending(const Json &answer)
{
    return jsonField(answer, "pending") == Json(true);
}

// The answer is reduced to a single bool while the awaited temporary is still alive. False means
// only that "pending" was not a JSON true; the rest of the answer is not passed on.
QCoro::Task<bool> Repository::inviteToGroup(qint64 roomId, std::vector<qint64> userIds) const
{
    Json body = roomBody(roomId);
    Json ids = Json::array();
    for (const qint64 id : userIds)
        ids.push_back(id);
    body["peer_ids"] = std::move(ids);
    co_return invitePending(co_await post(QStringLiteral("user@qel_chat_user_group_invite"), std::move(body)));
}

QCoro::Task<Json> Repository::leaveGroup(qint64 roomId) const
{
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_leave"), roomBody(roomId));
}

QCoro::Task<Json> Repository::decideGroupInvite(qint64 roomId, qint64 inviteId, bool approve) const
{
    Json body = roomBody(roomId);
    body["invite_id"] = inviteId;
    body["approve"] = approve;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_decide"), std::move(body));
}

// Has the same body as setInviteApproval, with "enabled" as the wanted state rather than a toggle,
// so repeating a call asks for the same setting again.
QCoro::Task<Json> Repository::setMuteAll(qint64 roomId, bool enabled) const
{
    Json body = roomBody(roomId);
    body["enabled"] = enabled;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_mute"), std::move(body));
}

QCoro::Task<Json> Repository::setInviteApproval(qint64 roomId, bool enabled) const
{
    Json body = roomBody(roomId);
    body["enabled"] = enabled;
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_approval"), std::move(body));
}

QCoro::Task<Json> Repository::dissolveGroup(qint64 roomId) const
{
    co_return co_await post(QStringLiteral("user@qel_chat_user_group_dissolve"), roomBody(roomId));
}

QCoro::Task<QList<GroupInvite>> Repository::groupInvites(qint64 roomId) const
{
    // The room object travels as the query of a GET here, not as a request body as in the group
    // changes above.
    co_return groupInvitesFromAnswer(co_await get(QStringLiteral("user@qel_chat_user_group_invites"), roomBody(roomId)));
}

QCoro::Task<AttachmentAccess> Repository::attachmentAccess(qint64 messageId) const
{
    Json query = Json::object();
    query["message_id"] = messageId;
    const Json data = co_await get(QStringLiteral("user@qel_chat_user_attachment"), std::move(query));
    const Json &url = jsonField(data, "url");
    const Json &size = jsonField(data, "size");
    const Json &sha256 = jsonField(data, "sha256");
    // These three are required, and testing their types first keeps the conversions below from
    // throwing the JSON library's type error. "mime" and "name" are not part of the test, so an
    // answer without them still succeeds.
    if (!url.is_string() || !size.is_number_integer() || !sha256.is_string())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                           QStringLiteral("Attachment access is incomplete"));
    AttachmentAccess access;
    access.url = toQString(url.get<std::string>());
    access.size = size.get<qint64>();
    access.sha256 = toQString(sha256.get<std::string>());
    access.mime = jsonText(jsonField(data, "mime"));
    access.name = jsonText(jsonField(data, "name"));
    co_return access;
}

// Works on the address alone: the size and sha256 that attachmentAccess returns are not passed in,
// so comparing them with the received bytes falls to the caller.
QCoro::Task<QByteArray> Repository::download(QString url) const
{
    co_return co_await m_client->download(url);
}

} // namespace velmora
