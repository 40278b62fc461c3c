#pragma once

// Share links: the service's web page for a community post, a contact card, a group or an
// application, "<base>/qel_voip?<kind>=<value>", and their readers for text that arrives
// from outside (scanned codes, pasted text, messages). No reader ever throws.

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <optional>

namespace velmora {

// "<base>/qel_voip?post=<id>"; throws std::invalid_argument naming "id" for an id below 1.
QUrl postShareUri(qint64 id);
// "<base>/qel_voip?card=<token>" and "?group=<token>": the token is not checked, and goes in
// as one encoded query value ("a&group=b" stays one parameter).
QUrl cardShareUri(const QString &token);
QUrl groupShareUri(const QString &token);
// "<base>/qel_voip?application=<public id>": the application's QR card and recommendations;
// applicationIdFromLink reads it back.
QUrl applicationShareUri(const QString &publicId);

// The "group" or "card" token (32 lower-case hex digits) of a link to the service's host over
// http or https with the path "/qel_voip"; port, user info, fragment and other parameters
// are not looked at, as only the token is used.
std::optional<QString> groupLinkToken(const QString &text);
std::optional<QString> cardLinkToken(const QString &text);

// The post id of a link with exactly the service's scheme, host and port, no user info and
// no fragment, and "post" as its one parameter in plain decimal ("05", "+5", "5.0" refused).
std::optional<qint64> postIdFromLink(const QString &text);
// The application id ("a" + 20 lower-case hex digits) of such a link with "application".
std::optional<QString> applicationIdFromLink(const QString &text);
// An application id from a share link or a bare id; else none.
std::optional<QString> applicationIdOf(const QString &text);
// "a" followed by 20 lower-case hex digits, the whole text.
bool isApplicationId(const QString &text);

} // namespace velmora
