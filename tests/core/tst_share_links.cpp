/*
 * Checks the functions that build share links and the ones that read an id or token back out of
 * them. Builders are compared with exact text or by a round trip, parsers mostly by tables in
 * which an empty string or 0 means that nothing was found. The service base URL is shared state,
 * set once before the tests, and the hosts in the tables are judged against it. Token links are
 * read leniently, while post and application links also insist on the scheme.
 */
#include "core/config/app_config.h"
#include "core/format/share_links.h"

#include <QTest>
#include <QUrlQuery>
#include <stdexcept>

using namespace velmora;

namespace {
// Has 32 lower-case hex digits. The rows with 31 characters, 33 characters and upper-case letters
// each break one part of that form.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBase = QStringLiteral("https://api.qimulinli.cn");
} // namespace

class TestShareLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the base URL is in place for
    // builders and parsers alike.
    void initTestCase() { setServiceBaseUrl(QUrl(kBase)); }

    void builders()
    {
        QCOMPARE(postShareUri(12).toString(QUrl::FullyEncoded), kBase + QStringLiteral("/qel_voip?post=12"));
        QCOMPARE(groupShareUri(kToken).toString(), kBase + QStringLiteral("/qel_voip?group=") + kToken);
        QCOMPARE(cardShareUri(kToken).toString(), kBase + QStringLiteral("/qel_voip?card=") + kToken);
        for (const qint64 id : {qint64(0), qint64(-1)}) {
            try {
                (void)postShareUri(id);
                QFAIL("an id below 1 must fail");
            } catch (const std::invalid_argument &error) {
                // The message has to name the argument and its value, for example "(id): -1" in
                // the second round.
                QVERIFY(QByteArray(error.what()).contains("(id): " + QByteArray::number(id)));
            }
        }
        // The token is one value, however it is written.
        for (const QString &token : {QStringLiteral("a&group=b"), QStringLiteral("%41#x y+")}) {
            // Without escaping, "a&group=b" would split into two parameters, "#" would start a
            // fragment and "%41" would read back as "A". Exactly one pair with the original text
            // rules out all three.
            const auto items = QUrlQuery(groupShareUri(token)).queryItems(QUrl::FullyDecoded);
            QCOMPARE(items.size(), 1);
            QCOMPARE(items.front().second, token);
        }
        QCOMPARE(groupLinkToken(groupShareUri(kToken).toString()), std::optional<QString>(kToken));
        // This id is 2^53 + 1, which a double cannot hold; a detour through floating point would
        // return 9007199254740992.
        QCOMPARE(postIdFromLink(postShareUri(9007199254740993).toString()), std::optional<qint64>(9007199254740993));
    }

    // groupLinkToken and cardLinkToken: only the host, the scheme, the path and the token count.
    void tokenRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("group"); // empty: none
        const QString link = kBase + QStringLiteral("/qel_voip?group=");
        QTest::newRow("plain") << link + kToken << kToken;
        QTest::newRow("trailing slash, spaces") << "  " + kBase + "/qel_voip/?group=" + kToken + " " << kToken;
        QTest::newRow("http") << "http://api.qimulinli.cn/qel_voip?group=" + kToken << kToken;
        QTest::newRow("upper-case host and scheme") << "HTTPS://API.QIMULINLI.CN/qel_voip?group=" + kToken << kToken;
        // Several tolerated extras in one row: each of these is a reason for postIdFromLink to
        // refuse, as strictRule_data shows.
        QTest::newRow("port, user info, fragment, more")
            << "https://u@api.qimulinli.cn:8443/qel_voip?x=1&group=" + kToken + "#f" << kToken;
        QTest::newRow("31 characters") << link + kToken.left(31) << "";
        QTest::newRow("33 characters") << link + kToken + "0" << "";
        QTest::newRow("upper-case hex") << link + kToken.toUpper() << "";
        // The escape decodes to a line feed after 32 good characters, which a regular expression
        // ending in "$" can let through.
        QTest::newRow("line feed") << link + kToken + "%0A" << "";
        QTest::newRow("other host") << "https://example.cn/qel_voip?group=" + kToken << "";
        QTest::newRow("ftp") << "ftp://api.qimulinli.cn/qel_voip?group=" + kToken << "";
        QTest::newRow("other path") << kBase + "/qel_voip/x?group=" + kToken << "";
        QTest::newRow("card, not group") << kBase + "/qel_voip?card=" + kToken << "";
        QTest::newRow("not a link") << kToken << "";
    }
    void tokenRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, group);
        // A missing token becomes an empty string here, which is how the table writes "none".
        QCOMPARE(groupLinkToken(text).value_or(QString()), group);
        QString card = text;
        // Renaming the parameter turns the row into a card link, for which cardLinkToken must give
        // the same answer.
        card.replace(QStringLiteral("group="), QStringLiteral("card="));
        // The row that already holds a card parameter is left out: it expects no group token, yet
        // its card token is a good one.
        if (!text.contains(QStringLiteral("card=")))
            QCOMPARE(cardLinkToken(card).value_or(QString()), group);
    }

    // postIdFromLink: exactly the service's scheme, host and port, one parameter, plain decimal.
    void strictRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("post"); // 0: none
        const QString link = kBase + QStringLiteral("/qel_voip?post=");
        QTest::newRow("plain") << link + "5" << qint64(5);
        // 443 is the default port of https, so naming it means the same address as the base URL
        // without a port.
        QTest::newRow("default port") << "https://api.qimulinli.cn:443/qel_voip/?post=5" << qint64(5);
        // The largest qint64, 2^63 - 1. The row "2^63" is one higher and must be refused, not
        // wrapped to a negative id.
        QTest::newRow("largest") << link + "9223372036854775807" << qint64(9223372036854775807);
        QTest::newRow("http") << "http://api.qimulinli.cn/qel_voip?post=5" << qint64(0);
        QTest::newRow("port 8443") << "https://api.qimulinli.cn:8443/qel_voip?post=5" << qint64(0);
        QTest::newRow("user info") << "https://u@api.qimulinli.cn/qel_voip?post=5" << qint64(0);
        QTest::newRow("fragment") << link + "5#x" << qint64(0);
        QTest::newRow("second parameter") << link + "5&x=1" << qint64(0);
        QTest::newRow("post twice") << link + "5&post=5" << qint64(0);
        // From here on the rows hold text that a lenient number conversion might accept: "05" and
        // "+5" would both turn into 5.
        QTest::newRow("05") << link + "05" << qint64(0);
        QTest::newRow("+5") << link + "%2B5" << qint64(0);
        QTest::newRow("5.0") << link + "5.0" << qint64(0);
        QTest::newRow("0") << link + "0" << qint64(0);
        QTest::newRow("-5") << link + "-5" << qint64(0);
        QTest::newRow("2^63") << link + "9223372036854775808" << qint64(0);
        QTest::newRow("empty") << link << qint64(0);
    }
    void strictRule()
    {
        QFETCH(QString, text);
        QFETCH(qint64, post);
        QCOMPARE(postIdFromLink(text).value_or(0), post);
    }

    void applicationIds()
    {
        // The id is "a" and 20 hex digits, 21 characters in all; appending the "4" below makes it
        // one too long.
        const QString id = QStringLiteral("a0123456789abcdef0123");
        const QString link = kBase + QStringLiteral("/qel_voip?application=");
        QCOMPARE(applicationIdFromLink(link + id), std::optional<QString>(id));
        QCOMPARE(applicationIdFromLink(link + id + "4"), std::nullopt);
        QCOMPARE(applicationIdFromLink("http://api.qimulinli.cn/qel_voip?application=" + id), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestShareLinks)
#include "tst_share_links.moc"
