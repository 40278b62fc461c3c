#pragma once

// The frame envelope of the realtime protocol. Every frame is a text frame holding one
// JSON object. These are pure functions over outside input so they can be fuzzed alone.

#include "core/json/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace velmora {

// Largest incoming message the link accepts; the socket refuses anything bigger.
inline constexpr qint64 kMaxRealtimeMessageBytes = 8 * 1024 * 1024;

// One decoded server frame.
struct RealtimeFrame {
    Json object;          // the whole frame
    bool isPing = false;  // "type" is "ping"
    bool hasType = false; // "type" is text
    QString id;           // "id" when it is text, else empty (matches no request)
};

// The frame in UTF-8 text, or nothing when it is not a JSON object (the frame is dropped).
std::optional<RealtimeFrame> parseRealtimeFrame(QByteArrayView utf8);

// What a reply says: with `success` the "data" object (empty when absent or not an
// object), otherwise the server's code ("ERROR" when absent) and message ("" when absent).
struct RealtimeReply {
    bool success = false;
    Json data = Json::object();
    QString code;
    QString message;
};
RealtimeReply readRealtimeReply(const Json &frame);

// The request frame: a copy of the payload (an empty object when it is not one) with
// "type" and "id" set on it, overwriting keys of those names.
QByteArray encodeRealtimeRequest(const QString &type, const QString &id, const Json &payload);

// Exactly the answer to a server ping.
inline constexpr const char *kRealtimePong = R"({"type":"pong"})";

} // namespace velmora
