/*
 * Turns a web address into a preview card and keeps card contents within fixed limits. A fetch
 * races a coroutine against a deadline: fetchSteps follows redirects by hand, each hop passing
 * through parseWebLink and the address check in sendGet, then cardFromPage reads the HTML and
 * fetchCardIcon adds a small PNG. FetchContext and FetchRace are shared by the coroutine and the
 * timer, so whichever ends later still finds them alive. If nothing usable arrives in time, the
 * caller gets a bare card made from the address and the given title. LinkCard's constructor
 * enforces the text and icon limits for fetched and stored cards alike.
 */
#include "data/link_card.h"

#include "core/api/format_exception.h"
#include "core/time/clock.h"

#include <QBuffer>
#include <QHostInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <memory>

#include <gumbo.h>
#include <qcoro/qcorofuture.h>
#include "core/api/reply_finished.h"
#include <qcoro/qcorosignal.h>

namespace velmora {

namespace {

constexpr qsizetype kLongestLink = 2048;
constexpr int kTitleLimit = 120;
constexpr int kDescriptionLimit = 300;
// Counted in base64 characters: 6144 of them carry 4608 bytes of PNG.
constexpr qsizetype kIconTextLimit = 6144;
constexpr int kIconSide = 32;
// Covers the page and its redirects, so three redirects can be followed before the last request
// must deliver the page. The icon request is not counted.
constexpr int kRequestsPerFetch = 4;
constexpr qint64 kPageLimit = 524'288;
constexpr qint64 kIconBodyLimit = 131'072;
constexpr int kIconSourceSide = 512;
// An area, unlike the side limit above it: 262,144 pixels equal 512 x 512.
constexpr qint64 kIcoPixelLimit = 262'144;
constexpr std::chrono::milliseconds kFetchTime{4000};

bool isClipped(char32_t c)
{
    return c <= 0x20 || c == 0x7F;
}

// The caller ensures that four bytes exist from `at` on. The quint8 casts stop a byte of 0x80 or
// more from being sign-extended into the higher bits.
quint32 bigEndian32(const QByteArray &bytes, int at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

QString attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

// Tells an absent attribute from one with an empty value, which attribute() reports alike as empty
// text.
bool hasAttribute(const GumboElement &element, const char *name)
{
    return gumbo_get_attribute(&element.attributes, name) != nullptr;
}

// Depth-first, document order; stops when the visitor answers true.
template <typename Visit> bool walk(const GumboNode *node, Visit &visit)
{
    // Gumbo keeps node data in a union, so the type must be known before v.document or v.element
    // is read. Text and comment nodes end the descent; the document node is passed through without
    // a visit.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE &&
        node->type != GUMBO_NODE_DOCUMENT)
        return false;
    const GumboVector *children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
        children = &node->v.document.children;
    } else {
        if (visit(node->v.element))
            return true;
        children = &node->v.element.children;
    }
    for (unsigned i = 0; i < children->length; ++i) {
        if (walk(static_cast<const GumboNode *>(children->data[i]), visit))
            return true;
    }
    return false;
}

void collectText(const GumboNode *node, QString &out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
        out += QString::fromUtf8(node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectText(static_cast<const GumboNode *>(children.data[i]), out);
}

// Builds the Host value for a request whose URL carries a numeric address instead. IPv6 hosts get
// their brackets back, and a port appears only when it is not the scheme's own: https on 443 gives
// "example.com", on 8443 "example.com:8443".
QString hostHeader(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port();
    const int standard = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (port != -1 && port != standard)
        host += QLatin1Char(':') + QString::number(port);
    return host;
}

// Settles once, either when the fetch finishes or when its time is up.
class FetchRace : public QObject {
    Q_OBJECT
public:
    std::optional<LinkCard> card;
    // Lets fetch() see that the race ended before it began to wait for done().
    bool settled = false;
    void settle()
    {
        if (settled)
            return;
        // Set before the signal, so a receiver that leads back into settle() does not emit a
        // second time.
        settled = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// Deletion waits for the event loop, because the last reference to the context may be dropped by a
// coroutine that was resumed from one of this manager's replies.
struct NamDeleter {
    void operator()(QNetworkAccessManager *nam) const { nam->deleteLater(); }
};

struct FetchContext {
    std::unique_ptr<QNetworkAccessManager, NamDeleter> nam;
    LinkMetadata::Resolver resolver;
    bool expired = false;
    // Becomes null by itself when the reply is deleted, so expire() cannot abort a dangling
    // pointer.
    QPointer<QNetworkReply> current;

    void expire()
    {
        // The flag is raised before the abort, since aborting finishes the reply and can resume
        // the waiting coroutine, which then checks `expired`.
        expired = true;
        if (current)
            current->abort();
    }
};

struct Response {
    int status = 0;
    QByteArray location;
    QString contentType;
    QByteArray body;
    // When this is set the body is unusable, being either empty or longer than the cap, so callers
    // test it before reading.
    bool overflow = false;
};

// One GET to a checked address, without following redirects, reading at most `cap` bytes.
QCoro::Task<std::optional<Response>> sendGet(std::shared_ptr<FetchContext> ctx, QUrl url, bool acceptHtml,
                                             qint64 cap)
{
    if (ctx->expired || !isPublicHost(url.host()))
        co_return std::nullopt;
    // Named rather than temporary: GCC 12 can destroy temporaries of a co_await twice.
    QCoro::Task<std::optional<QHostAddress>> lookup = ctx->resolver(url.host());
    const std::optional<QHostAddress> address = co_await std::move(lookup);
    // Time may have run out during the lookup, so `expired` is tested again after the await.
    if (ctx->expired || !address || address->isNull())
        co_return std::nullopt;

    // Connect to the address that was checked, naming the host in the request and the
    // TLS handshake, so a second lookup cannot send the request elsewhere.
    QUrl target = url;
    target.setHost(address->toString());
    QNetworkRequest request(target);
    request.setRawHeader("Host", hostHeader(url).toUtf8());
    // The URL now holds an address, but the certificate is issued for a name, so verification
    // needs the original host.
    if (url.scheme() == QLatin1String("https"))
        request.setPeerVerifyName(url.host());
    // Redirects come back to fetchSteps as plain answers, so the next host passes the same checks
    // before it is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 names the site in its own :authority field, whereas the name here travels in the Host
    // header set above.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (acceptHtml)
        request.setRawHeader("Accept", "text/html,application/xhtml+xml");

    QNetworkReply *reply = ctx->nam->get(request);
    ctx->current = reply;
    // Shared by both handlers and this coroutine, which needs it to tell an abort for size from a
    // network failure.
    auto overflow = std::make_shared<bool>(false);
    // A declared length above the cap ends the request before the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, overflow] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > cap) {
            *overflow = true;
            reply->abort();
        }
    });
    // Covers answers that declare no length or a wrong one, by counting what has arrived.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cap, overflow](qint64 received, qint64) {
                         if (received > cap) {
                             *overflow = true;
                             reply->abort();
                         }
                     });
    const bool finished = co_await replyFinished(reply);
    ctx->current = nullptr;
    if (!finished)
        co_return std::nullopt; // deleted with its manager
    reply->deleteLater();
    if (ctx->expired)
        co_return std::nullopt;

    Response response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.location = reply->rawHeader("location");
    response.contentType = QString::fromLatin1(reply->rawHeader("content-type")).toLower();
    response.overflow = *overflow;
    // A 404 counts as an error in Qt and yields no response. A 3xx status is returned even with an
    // error, because its Location is all the caller needs, and an overflow is returned with an
    // empty body for the caller to refuse.
    if (!response.overflow && reply->error() == QNetworkReply::NoError) {
        response.body = reply->readAll();
        // The handlers judge reported numbers; this judges the bytes actually read.
        if (response.body.size() > cap)
            response.overflow = true;
    } else if (!response.overflow && (response.status < 300 || response.status > 399)) {
        // A transport failure without a usable answer.
        co_return std::nullopt;
    }
    co_return response;
}

// Yields empty text on every handled failure, so a missing icon does not cost the card its title
// and description. A redirect counts as such a failure, since only status 200 is accepted.
QCoro::Task<QString> fetchCardIcon(std::shared_ptr<FetchContext> ctx, QString favicon)
{
    const std::optional<QUrl> url = parseWebLink(favicon);
    if (!url || !isPublicHost(url->host()))
        co_return QString();
    auto get = sendGet(ctx, *url, false, kIconBodyLimit);
    const std::optional<Response> response = co_await std::move(get);
    if (!response || response->status != 200 || response->overflow)
        co_return QString();
    const QByteArray body = response->body;
    // The body is captured by value because decoding runs on a worker thread.
    auto work = [body] { return cardIconPng(body); };
    const QString icon = co_await QtConcurrent::run(std::move(work));
    co_return ctx->expired ? QString() : icon;
}

QCoro::Task<std::optional<LinkCard>> fetchSteps(std::shared_ptr<FetchContext> ctx, QUrl first, QString title)
{
    QUrl current = first;
    for (int request = 0; request < kRequestsPerFetch; ++request) {
        auto get = sendGet(ctx, current, true, kPageLimit);
        const std::optional<Response> response = co_await std::move(get);
        if (!response)
            co_return std::nullopt;
        if (response->status >= 300 && response->status <= 399) {
            if (response->location.isEmpty())
                co_return std::nullopt;
            const QUrl next = current.resolved(QUrl(QString::fromUtf8(response->location)));
            // The new address must pass the same rules as the one typed in, which rules out other
            // schemes and embedded credentials.
            const std::optional<QUrl> accepted = parseWebLink(next.toString(QUrl::FullyEncoded));
            if (!accepted)
                co_return std::nullopt;
            current = *accepted;
            continue;
        }
        if (response->status != 200 || !response->contentType.contains(QLatin1String("html")) ||
            response->overflow)
            co_return std::nullopt;
        // Uses the address reached after redirects, because relative icon links refer to that
        // page.
        const LinkCard page = cardFromPage(current, QString::fromUtf8(response->body), title);
        auto iconFetch = fetchCardIcon(ctx, page.favicon());
        const QString icon = co_await std::move(iconFetch);
        if (ctx->expired)
            co_return std::nullopt;
        // The card keeps the address the user gave, not the one the redirects ended at.
        co_return LinkCard(first, page.title(), page.description(), page.favicon(), icon);
    }
    co_return std::nullopt;
}

// Started without being awaited, so it has to settle the race itself whatever happens. Exceptions
// are turned into "no card"; one that escaped would leave fetch() waiting for the deadline.
QCoro::Task<> runFetch(std::shared_ptr<FetchContext> ctx, std::shared_ptr<FetchRace> race, QUrl first,
                       QString title)
{
    std::optional<LinkCard> card;
    try {
        auto steps = fetchSteps(ctx, first, title);
        card = co_await std::move(steps);
    } catch (...) {
        card.reset();
    }
    // A result that comes after the deadline is dropped.
    if (!race->settled)
        race->card = std::move(card);
    race->settle();
}

} // namespace

// Works on code points, so the cut cannot split a surrogate pair. With limit 3, " a\t\n bcd"
// collapses to " a bcd", is trimmed to "a bcd" and ends as "a b". A negative limit gives empty
// text.
QString clipCardText(const QString &text, int limit)
{
    QString collapsed;
    collapsed.reserve(text.size());
    bool inRun = false;
    for (const char32_t c : text.toUcs4()) {
        if (isClipped(c)) {
            if (!inRun)
                collapsed += QLatin1Char(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        collapsed += QString::fromUcs4(&c, 1);
    }
    const std::u32string points = collapsed.trimmed().toStdU32String();
    const size_t keep = std::min(points.size(), size_t(std::max(0, limit)));
    return QString::fromUcs4(points.data(), qsizetype(keep));
}

// The title falls back to the host, read from m_url because `url` has already been moved from;
// this relies on m_url being declared before m_title. A favicon or icon that breaks its rules is
// replaced by empty text instead of failing.
LinkCard::LinkCard(QUrl url, const QString &title, const QString &description, const QString &favicon,
                   const QString &icon)
    : m_url(std::move(url)), m_title(clipCardText(title.isEmpty() ? m_url.host() : title, kTitleLimit)),
      m_description(clipCardText(description, kDescriptionLimit)),
      m_favicon(parseWebLink(favicon) ? favicon : QString()), m_icon(isCardIcon(icon) ? icon : QString())
{
}

// Only a wrong type or an unacceptable url rejects the card. Other fields that are absent or not
// text become empty, and the constructor applies the limits to the rest.
std::optional<LinkCard> LinkCard::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json &type = jsonField(value, "type");
    const Json &url = jsonField(value, "url");
    if (!type.is_string() || type.get<std::string>() != "link" || !url.is_string())
        return std::nullopt;
    const std::optional<QUrl> parsed = parseWebLink(toQString(url.get<std::string>()));
    if (!parsed)
        return std::nullopt;
    auto text = [&value](const char *key) {
        const Json &field = jsonField(value, key);
        return field.is_string() ? toQString(field.get<std::string>()) : QString();
    };
    return LinkCard(*parsed, text("title"), text("description"), text("favicon"), text("icon"));
}

Json LinkCard::toJson() const
{
    Json json = Json::object();
    json["type"] = "link";
    // The namespace is spelled out because the member toJson hides the free function inside this
    // class.
    json["url"] = velmora::toJson(m_url.toString(QUrl::FullyEncoded));
    json["title"] = velmora::toJson(m_title);
    json["description"] = velmora::toJson(m_description);
    json["favicon"] = velmora::toJson(m_favicon);
    json["icon"] = velmora::toJson(m_icon);
    return json;
}

// Accepts only absolute http or https addresses with a host and no credentials. The text is
// refused rather than repaired, so callers can use the result as it is.
std::optional<QUrl> parseWebLink(const QString &text)
{
    // Some parsers read a backslash as a slash and would then see a different host in the same
    // text.
    if (text.size() > kLongestLink || text.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (const QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return std::nullopt;
    return url;
}

// Checks the encoding, the PNG signature and the size in the header, without decoding pixels.
// Empty text is valid and means no icon.
bool isCardIcon(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (text.size() > kIconTextLimit)
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A PNG starts with 8 bytes of signature, 4 of chunk length and 4 of chunk type, then width
    // and height with 4 each. That puts them at offsets 16 and 20 and makes 24 bytes the least
    // that can be read.
    if (!decoded || decoded.decoded.size() < 24)
        return false;
    const QByteArray &png = decoded.decoded;
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return false;
    const quint32 width = bigEndian32(png, 16);
    const quint32 height = bigEndian32(png, 20);
    return width >= 1 && width <= kIconSide && height >= 1 && height <= kIconSide;
}

// An empty resolver or a null clock selects the system's own. The clock is not owned and must
// outlive this object.
LinkMetadata::LinkMetadata(Resolver resolver, Clock *clock)
    : m_resolver(resolver ? std::move(resolver) : Resolver(&LinkMetadata::resolvePublic)),
      m_clock(clock ? clock : &Clock::system())
{
}

QCoro::Task<std::optional<QHostAddress>> LinkMetadata::resolvePublic(QString host)
{
    // QHostInfo::fromName blocks until the lookup ends, so it runs on a worker thread.
    auto lookup = [host] { return QHostInfo::fromName(host); };
    const QHostInfo info = co_await QtConcurrent::run(std::move(lookup));
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        co_return std::nullopt;
    std::optional<QHostAddress> chosen;
    for (const QHostAddress &address : info.addresses()) {
        if (!isPublicAddress(address))
            co_return std::nullopt;
        // The first address is kept unless it is not IPv4 and an IPv4 one follows. For an IPv6
        // address followed by two IPv4 ones the first IPv4 address wins. The loop still visits the
        // whole list, since one non-public entry refuses the host.
        if (!chosen || (chosen->protocol() != QAbstractSocket::IPv4Protocol &&
                        address.protocol() == QAbstractSocket::IPv4Protocol))
            chosen = address;
    }
    co_return chosen;
}

QCoro::Task<LinkCard> LinkMetadata::fetch(QString address, QString title) const
{
    const std::optional<QUrl> first = parseWebLink(address);
    if (!first)
        throw FormatException(QStringLiteral("Invalid link"));
    // Built before any network use, so an answer is ready when the fetch fails or runs out of
    // time.
    LinkCard bare(*first, title);

    auto ctx = std::make_shared<FetchContext>();
    ctx->nam.reset(new QNetworkAccessManager);
    // Our own address checks decide what is contacted; a proxy would bypass them.
    ctx->nam->setProxy(QNetworkProxy::NoProxy);
    ctx->nam->setTransferTimeout(int(kFetchTime.count()));
    ctx->resolver = m_resolver;
    auto race = std::make_shared<FetchRace>();
    auto deadline = m_clock->singleShot(kFetchTime, [ctx, race] {
        ctx->expire();
        race->settle();
    });
    // The coroutine runs at once up to its first real wait and may already have settled. In that
    // case done() has been emitted and waiting for it would not end, hence the test before the
    // await.
    runFetch(ctx, race, *first, title);
    if (!race->settled) {
        auto settled = qCoro(race.get(), &FetchRace::done);
        co_await std::move(settled);
    }
    deadline.reset();
    if (race->card)
        co_return *race->card;
    co_return bare;
}

LinkCard cardFromPage(const QUrl &page, const QString &html, const QString &title)
{
    // Must outlive the parse result, whose nodes point back into this buffer.
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> guard(
        output, [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });

    // The first matching element decides, even when its content is empty. Both "property" and
    // "name" are compared, as pages use either for these entries.
    auto meta = [output](const char *name) {
        QString content;
        const QString wanted = QString::fromUtf8(name);
        auto visit = [&](const GumboElement &element) {
            if (element.tag != GUMBO_TAG_META)
                return false;
            if (attribute(element, "property") != wanted && attribute(element, "name") != wanted)
                return false;
            content = attribute(element, "content").trimmed();
            return true;
        };
        walk(output->document, visit);
        return content;
    };

    QString pageTitle = meta("og:title");
    if (pageTitle.isEmpty()) {
        auto visit = [&](const GumboElement &element) {
            if (element.tag != GUMBO_TAG_TITLE)
                return false;
            QString text;
            for (unsigned i = 0; i < element.children.length; ++i)
                collectText(static_cast<const GumboNode *>(element.children.data[i]), text);
            pageTitle = text.trimmed();
            return true;
        };
        walk(output->document, visit);
    }
    QString description = meta("og:description");
    if (description.isEmpty())
        description = meta("description");

    QString icon;
    auto visitIcon = [&](const GumboElement &element) {
        if (element.tag != GUMBO_TAG_LINK || !hasAttribute(element, "rel") || !hasAttribute(element, "href"))
            return false;
        // Whole words are compared: "shortcut icon" matches, "apple-touch-icon" does not.
        const QStringList words = attribute(element, "rel")
                                      .toLower()
                                      .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (!words.contains(QLatin1String("icon")))
            return false;
        icon = page.resolved(QUrl(attribute(element, "href"))).toString(QUrl::FullyEncoded);
        return true;
    };
    if (!walk(output->document, visitIcon))
        icon = page.resolved(QUrl(QStringLiteral("/favicon.ico"))).toString(QUrl::FullyEncoded);

    // The caller's title comes first, then og:title, then the title element; if all are empty the
    // constructor uses the host.
    return LinkCard(page, title.isEmpty() ? pageTitle : title, description, icon);
}

QString cardIconPng(const QByteArray &bytes)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    if (!reader.canRead())
        return {};
    const bool ico = reader.format() == "ico" || reader.format() == "cur";
    const QSize header = reader.size();
    // Nothing is decoded before the header declared a size within bounds: the reader's
    // allocation limit is one setting for the whole process, never changed per read.
    if (!header.isValid() || header.width() < 1 || header.height() < 1)
        return {};
    // Icon files are bounded by area, other formats by each side, so a PNG of 600 x 100 is refused
    // here. An ICO of 1024 x 256 just meets the area limit but fails the side test after decoding.
    if (ico ? qint64(header.width()) * header.height() > kIcoPixelLimit
            : header.width() > kIconSourceSide || header.height() > kIconSourceSide)
        return {};
    const QImage frame = reader.read();
    // The decoded frame is measured again because it may differ from what the header declared.
    if (frame.isNull() || frame.width() > kIconSourceSide || frame.height() > kIconSourceSide)
        return {};
    if (ico && qint64(frame.width()) * frame.height() > kIcoPixelLimit)
        return {};
    QImage fitted = frame;
    // Larger images shrink in proportion, 64 x 32 becoming 32 x 16; smaller ones are not enlarged.
    if (frame.width() > kIconSide || frame.height() > kIconSide)
        fitted = frame.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!fitted.save(&out, "png"))
        return {};
    const QString text = QString::fromLatin1(png.toBase64());
    // The encoded result must pass the rule for stored icons too: a PNG above 4608 bytes exceeds
    // the text limit and gives no icon.
    return isCardIcon(text) ? text : QString();
}

} // namespace velmora

#include "link_card.moc"
