#pragma once

#include "core/json/json.h"
#include "core/net/public_address.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

// The preview of a web page carried in a message card of type "link". Every text
// satisfies the card limits; the address is stored as given (callers check it first).
class LinkCard {
public:
    explicit LinkCard(QUrl url, const QString &title = {}, const QString &description = {},
                      const QString &favicon = {}, const QString &icon = {});

    const QUrl &url() const { return m_url; }
    const QString &title() const { return m_title; }
    const QString &description() const { return m_description; }
    const QString &favicon() const { return m_favicon; }
    const QString &icon() const { return m_icon; }

    static std::optional<LinkCard> fromJson(const Json &value);
    Json toJson() const;

    bool operator==(const LinkCard &other) const = default;

private:
    QUrl m_url;
    QString m_title;
    QString m_description;
    QString m_favicon;
    QString m_icon;
};

// Runs of control characters and blanks become one blank; trimmed; first `limit` code points.
QString clipCardText(const QString &text, int limit);
std::optional<QUrl> parseWebLink(const QString &text);
bool isCardIcon(const QString &text);

// Builds a card by fetching the page (four seconds at most, icon included). Every host is
// resolved before it is contacted; the connection goes to the checked address, so a name
// that resolves to a local or private address is never reached.
class LinkMetadata {
public:
    // Yields the one address to connect to, or none when the host must not be contacted.
    using Resolver = std::function<QCoro::Task<std::optional<QHostAddress>>(QString host)>;

    explicit LinkMetadata(Resolver resolver = {}, Clock *clock = nullptr);

    // Fails only with FormatException("Invalid link"); every other problem gives a card
    // with less content.
    QCoro::Task<LinkCard> fetch(QString address, QString title = {}) const;

    // The system's name lookup, refusing a host when any of its addresses is not public.
    static QCoro::Task<std::optional<QHostAddress>> resolvePublic(QString host);

private:
    Resolver m_resolver;
    Clock *m_clock;
};

// Reads title, description and icon address of a page.
LinkCard cardFromPage(const QUrl &page, const QString &html, const QString &title);
// A PNG of at most 32 x 32 pixels as base64, or the empty text.
QString cardIconPng(const QByteArray &bytes);

} // namespace velmora
