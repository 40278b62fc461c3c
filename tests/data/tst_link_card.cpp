/*
 * Tests link cards from address checks up to whole fetches. Table-driven slots cover the pure
 * functions for links, hosts, addresses, icons, JSON and page parsing. The fetch tests start a
 * PageServer on loopback, register routes, and run LinkMetadata with testResolve, which maps two
 * test names to that server and refuses other hosts. They then compare the card with the expected
 * one and use the server's recorded hits to see which requests were really made. Pages that cannot
 * be used still yield a bare card, while an unacceptable address throws.
 */
#include "core/api/format_exception.h"
#include "core/time/clock.h"
#include "data/link_card.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <map>
#include <thread>

using namespace velmora;

namespace {

// A loopback HTTP/1.1 server answering each path with a canned response.
class PageServer : public QObject {
public:
    // Filled by position in the tests, as in {200, {}, {}, true}, so the order of the fields
    // matters.
    struct Route {
        int status = 200;
        // Sent as given. serve() adds Content-Length and Connection itself, so routes leave those
        // out.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false; // never answers
    };
    // What a client asked for, kept so that tests can check the number, order and headers of
    // requests.
    struct Hit {
        QByteArray path;
        QByteArray host;
        QByteArray accept;
    };

    PageServer()
    {
        // Port 0 lets the system pick a free port, so servers in parallel test runs do not
        // collide. Tests read the choice through port().
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained each time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Takes the socket over from m_server. It then lives as long as this object, so
                // its address stays a unique key in m_pending.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Registering a path a second time replaces its earlier answer.
    void route(const QByteArray &path, Route route) { m_routes[path] = std::move(route); }
    void page(const QByteArray &path, const QByteArray &html,
              const QByteArray &type = "text/html; charset=utf-8")
    {
        route(path, Route{200, {{"Content-Type", type}}, html});
    }
    // The location is sent verbatim, so tests can pass a relative path or a full address on
    // another host.
    void redirect(const QByteArray &path, const QByteArray &location, int status = 302)
    {
        route(path, Route{status, {{"Location", location}}, {}});
    }
    // In order of arrival, including requests that end in a 404 or get no answer.
    QList<Hit> hits;

private:
    // Runs whenever bytes arrive and answers once the blank line that ends the headers is there. A
    // request body is not read, which is enough for GET.
    void serve(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered per socket until the
        // end of the headers shows up.
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        // For "GET /a HTTP/1.1" the path is the second word, "/a". value() gives an empty array
        // instead of failing when a part is absent.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Hit hit{requestLine.value(1), {}, {}};
        for (const QByteArray &line : lines.mid(1)) {
            // Only the first colon separates name from value, so "Host: site.test:8080" keeps its
            // port. The trimming also removes the carriage return left by the split at line feeds.
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "host")
                hit.host = value;
            if (name == "accept")
                hit.accept = value;
        }
        // Recorded before the route is looked up, so even a silent route leaves a hit that a test
        // can wait for.
        hits.append(hit);
        const auto found = m_routes.find(hit.path);
        Route route = found == m_routes.end() ? Route{404, {}, "missing"} : found->second;
        // Returning without closing keeps the connection open and the client waiting, which is
        // what a timeout test needs.
        if (route.silent)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        for (const auto &[name, value] : route.headers)
            response += name + ": " + value + "\r\n";
        response +=
            "Content-Length: " + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(response + route.body);
        // Qt closes the socket only after the queued bytes are written, so the response is not cut
        // short. Closing after each answer means one request per connection.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Looked up by the exact request path, including any query.
    std::map<QByteArray, Route> m_routes;
    // Received bytes whose header block is not complete yet.
    std::map<QTcpSocket *, QByteArray> m_pending;
};

// Test names "site.test" and "other.test" lead to the loopback server; everything else
// is refused, as the real resolver refuses local addresses.
QCoro::Task<std::optional<QHostAddress>> testResolve(QString host)
{
    if (host == QLatin1String("site.test") || host == QLatin1String("other.test"))
        co_return QHostAddress(QHostAddress::LocalHost);
    co_return std::nullopt;
}

QByteArray fixture(const char *name)
{
    QFile file(velmora::test::fixturePath(u"link_cards/") + QLatin1String(name));
    // Ends the whole test program, since a missing fixture would otherwise look like an empty page
    // and fail in a misleading way.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// An opaque picture in one colour, so the dimensions are what sets one result apart from another
// and the files stay small even for large sizes.
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return out;
}

} // namespace

class TestLinkCard : public QObject {
    Q_OBJECT

    QString base(const PageServer &server, const char *host = "site.test")
    {
        // The port differs per run, so expected addresses have to be built from the running
        // server.
        return QStringLiteral("http://%1:%2").arg(QLatin1String(host)).arg(server.port());
    }
    // metadata stays alive while runTask drives the fetch, since the task works on that object.
    LinkCard fetch(const QString &address, const QString &title = {})
    {
        LinkMetadata metadata(&testResolve);
        return test::runTask(metadata.fetch(address, title));
    }

private Q_SLOTS:
    void parseWebLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://example.com/a?b=c#d" << true;
        QTest::newRow("http upper scheme") << "HTTP://example.com" << true;
        QTest::newRow("blank inside") << "https://example.com/a b" << false;
        QTest::newRow("tab") << "https://example.com/\ta" << false;
        // Parsers disagree on whether a backslash ends the host, so this text could mean
        // example.com to one and evil.com to another. It is refused instead of interpreted.
        QTest::newRow("backslash") << "https://example.com\\@evil.com" << false;
        QTest::newRow("ftp") << "ftp://example.com/file" << false;
        QTest::newRow("user info") << "https://user:pw@example.com/" << false;
        // An at sign with nothing before it is refused just like a real user name and password.
        QTest::newRow("empty user info") << "https://@example.com/" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "/just/a/path" << false;
        QTest::newRow("2048 chars") << "https://example.com/" + QString(2048 - 20, u'a') << true;
        QTest::newRow("2049 chars") << "https://example.com/" + QString(2049 - 20, u'a') << false;
    }
    void parseWebLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // The qualification is needed because the slot has the same name and would hide the free
        // function. The same holds for the other slots named after what they test.
        QCOMPARE(velmora::parseWebLink(text).has_value(), accepted);
    }

    void isPublicHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        for (const char *refused :
             {"localhost", "LOCALHOST", "printer.local", "a.localhost", "intranet", "127.0.0.1", "10.1.2.3",
              "172.20.0.1", "192.168.1.1", "100.100.1.1", "169.254.1.1", "0.1.2.3", "239.1.1.1",
              "255.255.255.255", "::ffff:8.8.8.8"})
            QTest::newRow(refused) << QString::fromLatin1(refused) << false;
        for (const char *accepted : {"172.32.0.1", "100.128.0.1", "8.8.8.8", "example.com", "172.15.255.255"})
            QTest::newRow(accepted) << QString::fromLatin1(accepted) << true;
    }
    void isPublicHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QCOMPARE(velmora::isPublicHost(host), accepted);
    }

    void isPublicAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        for (const char *refused :
             {"127.0.0.1", "127.1.2.3", "10.0.0.8", "192.168.0.1", "100.64.0.1", "169.254.9.9", "198.18.0.1",
              "::1", "fe80::1", "fd00::1", "::ffff:192.168.1.1", "ff02::1", "2001:db8::1", "0.0.0.0"})
            QTest::newRow(refused) << QString::fromLatin1(refused) << false;
        for (const char *accepted : {"8.8.8.8", "2606:4700::1111", "::ffff:8.8.8.8"})
            QTest::newRow(accepted) << QString::fromLatin1(accepted) << true;
    }
    void isPublicAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(velmora::isPublicAddress(QHostAddress(address)), accepted);
    }

    void systemResolverRefusesLocalNames()
    {
        // Calls the resolver that testResolve replaces elsewhere, so its own refusal of local
        // hosts is covered too.
        for (const char *host : {"localhost", "127.0.0.1", "10.0.0.1"})
            QVERIFY2(!test::runTask(LinkMetadata::resolvePublic(QString::fromLatin1(host))).has_value(),
                     host);
    }

    void constructorCleansTexts()
    {
        const QUrl url(QStringLiteral("https://example.com/x"));
        QString longTitle;
        for (int i = 0; i < 20; ++i)
            longTitle += QStringLiteral("line %1\r\n\t").arg(i, 3, 10, QLatin1Char('0'));
        longTitle += QString(200, u'x');
        // Each argument breaks a different rule: an overlong title with line breaks, control
        // characters in the description, a favicon that is not a web link, and an icon larger than
        // 32 x 32. The bad parts are cleaned or emptied and the card is still made.
        const LinkCard card(url, longTitle, QStringLiteral("  a \x01\x7f b  "),
                            QStringLiteral("javascript:alert(1)"),
                            QString::fromLatin1(pngOf(64, 64).toBase64()));
        QCOMPARE(card.title().size(), 120);
        QVERIFY(!card.title().contains(u'\n') && !card.title().contains(u'\t'));
        QVERIFY(card.title().startsWith(QStringLiteral("line 000 line 001")));
        QCOMPARE(card.description(), QStringLiteral("a b"));
        QCOMPARE(card.favicon(), QString());
        QCOMPARE(card.icon(), QString());
        // With no title given, the host stands in for it.
        QCOMPARE(LinkCard(url).title(), QStringLiteral("example.com"));
        // Code points, not UTF-16 units: an astral character counts once and is never split.
        const LinkCard emoji(url, QString(130, QChar(u'a')).replace(0, 1, QStringLiteral("😀")));
        // The input has 130 code points in 131 UTF-16 units. Cutting at 120 code points keeps 121
        // units, so counting units would give a different result.
        QCOMPARE(emoji.title().toUcs4().size(), 120);
        QVERIFY(emoji.title().startsWith(QStringLiteral("😀")));
    }

    void isCardIcon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Empty text is valid and stands for a card without an icon.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("32x32") << QString::fromLatin1(pngOf(32, 32).toBase64()) << true;
        QTest::newRow("1x1") << QString::fromLatin1(pngOf(1, 1).toBase64()) << true;
        // The limit of 32 applies to each side, so a width of 33 is enough to refuse a picture
        // that is only 10 high.
        QTest::newRow("33x10") << QString::fromLatin1(pngOf(33, 10).toBase64()) << false;
        QTest::newRow("64x64") << QString::fromLatin1(pngOf(64, 64).toBase64()) << false;
        QTest::newRow("not base64") << QStringLiteral("%%%%") << false;
        // Just the eight signature bytes: it starts like a PNG but has no header to read
        // dimensions from.
        QTest::newRow("short") << QString::fromLatin1(QByteArray("\x89PNG\r\n\x1a\n").toBase64()) << false;
        QTest::newRow("jpeg magic") << QString::fromLatin1(QByteArray(32, '\xff').toBase64()) << false;
    }
    void isCardIcon()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(velmora::isCardIcon(text), accepted);
    }

    void jsonForm()
    {
        const QString icon = QString::fromLatin1(pngOf(16, 16).toBase64());
        // The description is a number on purpose. A field of the wrong type is read as empty and
        // does not reject the card.
        const Json json = parseJson(
            QStringLiteral("{\"type\":\"link\",\"url\":\"https://example.com/p\",\"title\":\"T\","
                           "\"description\":7,\"favicon\":\"https://example.com/f.ico\",\"icon\":\"%1\"}")
                .arg(icon));
        const std::optional<LinkCard> card = LinkCard::fromJson(json);
        QVERIFY(card);
        QCOMPARE(card->description(), QString());
        QCOMPARE(card->icon(), icon);
        // Compares the exact text, so the order of the keys is fixed as well, and the empty
        // description is written out instead of left out.
        QCOMPARE(
            compactJsonText(card->toJson()),
            QStringLiteral(
                "{\"type\":\"link\",\"url\":\"https://example.com/p\",\"title\":\"T\",\"description\":\"\","
                "\"favicon\":\"https://example.com/f.ico\",\"icon\":\"%1\"}")
                .arg(icon));

        // An oversized icon is dropped while the rest of the card survives, and the absent title
        // falls back to the host.
        const QString big = QString::fromLatin1(pngOf(64, 64).toBase64());
        const auto withBigIcon = LinkCard::fromJson(parseJson(
            QStringLiteral("{\"type\":\"link\",\"url\":\"https://e.com\",\"icon\":\"%1\"}").arg(big)));
        QVERIFY(withBigIcon);
        QCOMPARE(withBigIcon->icon(), QString());
        QCOMPARE(withBigIcon->title(), QStringLiteral("e.com"));

        // Unlike a bad icon or description, a wrong type, an unusable url or JSON that is not an
        // object leaves no card at all.
        for (const char *refused :
             {"{\"type\":\"link\",\"url\":\"ftp://e.com\"}", "{\"type\":\"file\",\"url\":\"https://e.com\"}",
              "{\"type\":\"link\",\"url\":5}", "[\"link\"]", "null"})
            QVERIFY2(!LinkCard::fromJson(parseJson(std::string(refused))), refused);
    }

    void cardFromPage_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("favicon");
        // The icon address is resolved against the page, so for /dir/page it lands under /dir/.
        // The same fixture served from /start gives /icons/icon.png in fetchesPageAndIcon.
        QTest::newRow("og tags and shortcut icon")
            << fixture("full.html") << QString() << QStringLiteral("栖木 Neighbours")
            << QStringLiteral("Shops and errands near you")
            << QStringLiteral("https://e.com/dir/icons/icon.png");
        QTest::newRow("empty og:title falls back to title element")
            << fixture("title_only.html") << QString() << QStringLiteral("Word")
            << QStringLiteral("From name") << QStringLiteral("https://e.com/favicon.ico");
        QTest::newRow("given title wins")
            << fixture("full.html") << QStringLiteral("Mine") << QStringLiteral("Mine")
            << QStringLiteral("Shops and errands near you")
            << QStringLiteral("https://e.com/dir/icons/icon.png");
        // When no usable icon link is found, the address falls back to /favicon.ico at the root of
        // the site, not beside the page.
        QTest::newRow("apple-touch-icon is not an icon")
            << fixture("no_icon.html") << QString() << QStringLiteral("No icon") << QString()
            << QStringLiteral("https://e.com/favicon.ico");
        QTest::newRow("no title at all") << QByteArray("<p>x") << QString() << QStringLiteral("e.com")
                                         << QString() << QStringLiteral("https://e.com/favicon.ico");
    }
    void cardFromPage()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, given);
        const LinkCard card = velmora::cardFromPage(QUrl(QStringLiteral("https://e.com/dir/page")),
                                                    QString::fromUtf8(html), given);
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no QFETCH.
        QTEST(card.title(), "title");
        QTEST(card.description(), "description");
        QTEST(card.favicon(), "favicon");
    }

    void iconMaking()
    {
        // Read before the first icon is made, so the last check can tell whether cardIconPng left
        // the global limit changed.
        const int allocationLimit = QImageReader::allocationLimit();
        const QString icon = cardIconPng(pngOf(64, 64));
        QImage decoded;
        QVERIFY(decoded.loadFromData(QByteArray::fromBase64(icon.toLatin1())));
        QCOMPARE(decoded.size(), QSize(32, 32));
        // The longer side is halved from 64 to 32 and the other follows, from 16 to 8, so the
        // proportions are kept.
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(cardIconPng(pngOf(64, 16)).toLatin1())).size(),
                 QSize(32, 8));
        // Too large a source and bytes that are no picture both give an empty string, not an
        // exception.
        QCOMPARE(cardIconPng(pngOf(1000, 1000)), QString());
        QCOMPARE(cardIconPng("not an image"), QString());
        // The limit is process-wide: icons must not leave theirs for every other picture.
        QCOMPARE(QImageReader::allocationLimit(), allocationLimit);
    }

    // Icons are made on workers while other pictures decode elsewhere: a 2400 x 2400 picture
    // (22 MB of pixels) keeps decoding while icons are made beside it.
    void iconsLeaveOtherDecodesAlone()
    {
        const QByteArray big = pngOf(2400, 2400);
        const QByteArray small = pngOf(64, 64);
        // Atomic because the worker reads it while this thread writes it.
        std::atomic<bool> stop = false;
        std::thread icons([&] {
            while (!stop)
                (void)cardIconPng(small);
        });
        int decoded = 0;
        // Failures are counted and checked after the join. A QVERIFY inside the loop could return
        // while the thread is still joinable, and destroying such a thread ends the program.
        for (int i = 0; i < 12; ++i)
            decoded += QImage::fromData(big).isNull() ? 0 : 1;
        // Has to come before join(), or the worker would never leave its loop.
        stop = true;
        icons.join();
        QCOMPARE(decoded, 12);
    }

    void fetchesPageAndIcon()
    {
        PageServer server;
        server.page("/start", fixture("full.html"));
        server.route("/icons/icon.png", {200, {{"Content-Type", "image/png"}}, pngOf(64, 64)});
        const LinkCard card = fetch(base(server) + QStringLiteral("/start"));
        QCOMPARE(card.url(), QUrl(base(server) + QStringLiteral("/start")));
        QCOMPARE(card.title(), QStringLiteral("栖木 Neighbours"));
        QCOMPARE(card.favicon(), base(server) + QStringLiteral("/icons/icon.png"));
        QVERIFY(!card.icon().isEmpty());
        // One hit for the page and one for the icon. The checks below rely on that order.
        QCOMPARE(server.hits.size(), 2);
        // The connection goes to the checked address while the request names the host.
        QCOMPARE(server.hits[0].host, QStringLiteral("site.test:%1").arg(server.port()).toLatin1());
        QCOMPARE(server.hits[0].accept, QByteArray("text/html,application/xhtml+xml"));
        QVERIFY(server.hits[1].accept != "text/html,application/xhtml+xml");
    }

    void followsRedirectsWithinTheLimit()
    {
        PageServer server;
        // The chain covers a relative location with status 302 and then a full address on another
        // host with 301.
        server.redirect("/a", "/b");
        server.redirect("/b", base(server, "other.test").toLatin1() + "/c", 301);
        server.page("/c", "<title>Landed</title>");
        const LinkCard card = fetch(base(server) + QStringLiteral("/a"));
        QCOMPARE(card.title(), QStringLiteral("Landed"));
        // The card keeps the address that was asked for, while the favicon below is resolved
        // against the page where the redirects ended.
        QCOMPARE(card.url(), QUrl(base(server) + QStringLiteral("/a")));
        QCOMPARE(card.favicon(), base(server, "other.test") + QStringLiteral("/favicon.ico"));
        QCOMPARE(card.icon(), QString()); // /favicon.ico answers 404
    }

    void degradesToTheBareCard_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("expectedHits");
        // One hit means that the redirect was answered but its target was never requested,
        // although the target is this same server.
        QTest::newRow("redirect to loopback literal") << "loopback" << 1;
        QTest::newRow("redirect to a refused name") << "refused" << 1;
        QTest::newRow("redirect without location") << "nolocation" << 1;
        // Four hits are the first request plus three followed redirects. The next redirect is not
        // followed.
        QTest::newRow("redirect loop") << "loop" << 4;
        QTest::newRow("oversized page") << "oversized" << 1;
        QTest::newRow("plain text page") << "plain" << 1;
        QTest::newRow("server error") << "error" << 1;
    }
    void degradesToTheBareCard()
    {
        QFETCH(QString, scenario);
        QFETCH(int, expectedHits);
        PageServer server;
        server.redirect("/loopback",
                        QStringLiteral("http://127.0.0.1:%1/secret").arg(server.port()).toLatin1());
        server.redirect("/refused",
                        QStringLiteral("http://internal.example:%1/x").arg(server.port()).toLatin1());
        server.route("/nolocation", {302, {}, {}});
        server.redirect("/loop", "/loop");
        // The title comes first and the filler after it, so this page would be readable if a
        // truncated body were accepted.
        server.page("/oversized", "<title>Big</title>" + QByteArray(600 * 1024, 'x'));
        server.page("/plain", "<title>Text</title>", "text/plain");
        server.route("/error", {500, {{"Content-Type", "text/html"}}, "<title>Oops</title>"});
        server.page("/secret", "<title>Secret</title>");
        const LinkCard card = fetch(base(server) + QLatin1Char('/') + scenario, QStringLiteral("Given"));
        // The given title would win over a page's own title, so it cannot reveal that a page was
        // used. Comparing whole cards can, since a parsed page also sets a favicon.
        QCOMPARE(card, LinkCard(QUrl(base(server) + QLatin1Char('/') + scenario), QStringLiteral("Given")));
        QCOMPARE(server.hits.size(), expectedHits);
    }

    void oversizedIconIsDropped()
    {
        PageServer server;
        server.page("/p", "<link rel=\"icon\" href=\"/big.png\"><title>T</title>");
        // The start is a valid 16 x 16 PNG, and the 140 KiB of zeros behind it make the response
        // too big. The favicon address is kept and only the embedded icon is left empty.
        server.route("/big.png", {200, {}, pngOf(16, 16) + QByteArray(140 * 1024, '\0')});
        const LinkCard card = fetch(base(server) + QStringLiteral("/p"));
        QCOMPARE(card.title(), QStringLiteral("T"));
        QCOMPARE(card.favicon(), base(server) + QStringLiteral("/big.png"));
        QCOMPARE(card.icon(), QString());
    }

    void refusedAddressFails()
    {
        LinkMetadata metadata(&testResolve);
        // An address that is no web link is an error of the caller and throws, unlike a page that
        // fails to load, which yields a bare card.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 test::runTask(metadata.fetch(QStringLiteral("ftp://x.com"))));
    }

    void slowPageEndsAfterFourSeconds()
    {
        PageServer server;
        server.route("/slow", {200, {}, {}, true});
        // Time moves only through advance(), so the limit is tested to the millisecond without
        // waiting four seconds.
        FakeClock clock;
        LinkMetadata metadata(&testResolve, &clock);
        std::optional<LinkCard> result;
        // The lambda is held in a variable because a coroutine reaches its captures through the
        // closure object, which must outlive the suspended task.
        auto run = [&]() -> QCoro::Task<> {
            auto fetching = metadata.fetch(base(server) + QStringLiteral("/slow"));
            result = co_await std::move(fetching);
        };
        auto task = run();
        // Waits until the request has reached the server, so the clock is not moved before the
        // fetch is under way.
        QTRY_COMPARE(server.hits.size(), 1);
        clock.advance(std::chrono::milliseconds(3999));
        // Lets the event loop run, so a fetch that gave up at 3999 ms would have the chance to set
        // result and fail the check.
        QTest::qWait(20);
        QVERIFY(!result);
        // Brings the total to 4000 ms. The fetch then ends with the bare card, not with an
        // exception.
        clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, LinkCard(QUrl(base(server) + QStringLiteral("/slow"))));
    }
};

// The moc output is included after the class because Q_OBJECT is used in a source file. PageServer
// has no Q_OBJECT and needs none, since it only connects lambdas.
QTEST_MAIN(TestLinkCard)
#include "tst_link_card.moc"
