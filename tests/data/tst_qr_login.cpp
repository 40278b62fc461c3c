/*
 * Checks the two text forms of a login code, the scanned web address and the app link, and then
 * the repository that sends a code to the service. Both parsers take the service's URL and accept
 * a text only if it names that same origin; on success they yield the id and secret. The helpers
 * assemble valid texts from fixed parts, so most rows change a single part and show that it alone
 * decides. The last test takes a live request from the fake service through inspection and
 * refusal.
 */
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "data/qr_login.h"
#include "fake_qr_login.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"

#include <QTest>
#include <QUrl>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The id is 32 lower-case hex digits and the secret 64. The rows with 31 and 65 digits step just
// outside these lengths.
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kSecret = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QUrl kService(QStringLiteral("https://api.qimu.example"));

// Builds head#id.secret. A row that tests the fragment passes its own; the others test the head
// against a valid fragment.
QString scan(const QString &head, const QString &fragment = kId + QLatin1Char('.') + kSecret)
{
    return head + QLatin1Char('#') + fragment;
}

// Builds head, id/secret and then ?query. The head must end with its slash, since none is added
// here.
QString link(const QString &head, const QString &query = QStringLiteral("origin=https://api.qimu.example"))
{
    return head + kId + QLatin1Char('/') + kSecret + QLatin1Char('?') + query;
}

} // namespace

class TestQrLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scannedForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString base = QStringLiteral("https://api.qimu.example/qel_passport/qr/scan");
        QTest::newRow("valid") << scan(base) << true;
        // 443 is the default port of https, so writing it out leaves the origin unchanged. Port
        // 8443 further down does not.
        QTest::newRow("explicit 443") << scan(QStringLiteral("https://api.qimu.example:443/qel_passport/qr/scan"))
                                      << true;
        QTest::newRow("host in capitals") << scan(QStringLiteral("https://API.Qimu.example/qel_passport/qr/scan"))
                                          << true;
        // An empty query is still a query: the question mark alone is enough for a refusal.
        QTest::newRow("bare ?") << scan(base + QLatin1Char('?')) << false;
        QTest::newRow("query") << scan(base + QStringLiteral("?a=1")) << false;
        // Host names ignore case, but the hex digits do not; capitals in the id are refused, not
        // converted.
        QTest::newRow("upper-case hex") << scan(base, kId.toUpper() + QLatin1Char('.') + kSecret) << false;
        QTest::newRow("another host") << scan(QStringLiteral("https://evil.example/qel_passport/qr/scan")) << false;
        QTest::newRow("port 8443") << scan(QStringLiteral("https://api.qimu.example:8443/qel_passport/qr/scan"))
                                   << false;
        QTest::newRow("http") << scan(QStringLiteral("http://api.qimu.example/qel_passport/qr/scan")) << false;
        QTest::newRow("31 hex id") << scan(base, kId.left(31) + QLatin1Char('.') + kSecret) << false;
        QTest::newRow("65 hex secret") << scan(base, kId + QLatin1Char('.') + kSecret + QLatin1Char('0')) << false;
        QTest::newRow("dash for dot") << scan(base, kId + QLatin1Char('-') + kSecret) << false;
        // The @ sign alone marks user information, even with nothing before it, so a check for a
        // non-empty user name would miss this row.
        QTest::newRow("empty user-info") << scan(QStringLiteral("https://@api.qimu.example/qel_passport/qr/scan"))
                                         << false;
        QTest::newRow("user-info") << scan(QStringLiteral("https://a:b@api.qimu.example/qel_passport/qr/scan"))
                                   << false;
        QTest::newRow("other path") << scan(QStringLiteral("https://api.qimu.example/qel_passport/qr/scan/"))
                                    << false;
        // %71 is the letter q, so the path would match once decoded. It has to match as written.
        QTest::newRow("escaped path") << scan(QStringLiteral("https://api.qimu.example/%71el_passport/qr/scan"))
                                      << false;
        QTest::newRow("no fragment") << base << false;
        QTest::newRow("not a URI") << QStringLiteral("qimu login %1").arg(kId) << false;
    }
    void scannedForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QrLoginCode> code = QrLoginCode::parseScan(text, kService);
        QCOMPARE(code.has_value(), accepted);
        // Refused rows have nothing more to compare. The extra parentheses below keep the macro
        // from splitting its argument at the comma inside the braces.
        if (code)
            QVERIFY(*code == (QrLoginCode{kId, kSecret}));
    }

    void linkForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString head = QStringLiteral("mireldovra://login/");
        QTest::newRow("valid") << link(head) << true;
        // Unlike the path of the scanned form, the origin value is decoded before it is compared.
        QTest::newRow("origin percent-encoded") << link(head, QStringLiteral("origin=https%3A%2F%2Fapi.qimu.example"))
                                                << true;
        QTest::newRow("escapes within 512") << link(head, QStringLiteral("origin=%68ttps://api.qimu.example")) << true;
        // The query must be one origin and nothing else; a second parameter is refused even when
        // it repeats the same valid origin, as in the next row.
        QTest::newRow("second parameter") << link(head, QStringLiteral("origin=https://api.qimu.example&a=1")) << false;
        QTest::newRow("origin twice")
            << link(head, QStringLiteral("origin=https://api.qimu.example&origin=https://api.qimu.example")) << false;
        QTest::newRow("fragment") << link(head) + QStringLiteral("#x") << false;
        QTest::newRow("port") << link(QStringLiteral("mireldovra://login:80/")) << false;
        QTest::newRow("user-info") << link(QStringLiteral("mireldovra://@login/")) << false;
        // An origin ends after the host and port, so a single slash behind it already makes it a
        // different text.
        QTest::newRow("origin with /") << link(head, QStringLiteral("origin=https://api.qimu.example/")) << false;
        QTest::newRow("other origin") << link(head, QStringLiteral("origin=https://evil.example")) << false;
        QTest::newRow("no query") << head + kId + QLatin1Char('/') + kSecret << false;
        // The slash after the secret adds an empty path segment, which is refused, not trimmed.
        QTest::newRow("trailing / in path")
            << head + kId + QLatin1Char('/') + kSecret + QStringLiteral("/?origin=https://api.qimu.example") << false;
        QTest::newRow("upper-case hex")
            << head + kId.toUpper() + QLatin1Char('/') + kSecret + QStringLiteral("?origin=https://api.qimu.example")
            << false;
        QTest::newRow("other host") << link(QStringLiteral("mireldovra://logout/")) << false;
        QTest::newRow("other scheme") << link(QStringLiteral("https://login/")) << false;
    }
    void linkForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QrLoginCode> code = QrLoginCode::parseLink(text, kService);
        QCOMPARE(code.has_value(), accepted);
        if (code)
            QVERIFY(*code == (QrLoginCode{kId, kSecret}));
    }

    // The limit holds for the text as it came: escapes that decode to a valid link do not help.
    void linkLengthLimit_data()
    {
        QTest::addColumn<int>("hostLength");
        QTest::addColumn<bool>("escaped");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("512 plain") << 380 << false << 512 << true;
        QTest::newRow("511 plain") << 379 << false << 511 << true;
        // Writing h as %68 adds two characters, 511 + 2 = 513. The decoded link would be within
        // the limit, but the text is not.
        QTest::newRow("513 with one escape") << 379 << true << 513 << false;
        QTest::newRow("514 with one escape") << 380 << true << 514 << false;
    }
    void linkLengthLimit()
    {
        QFETCH(int, hostLength);
        QFETCH(bool, escaped);
        QFETCH(int, length);
        QFETCH(bool, accepted);
        // Labels of 60 letters, then a short last one, to the given length.
        QString host;
        // Leaves room for the 8 characters of ".example". For 380 the target is 372: six labels
        // with their dots make 366, and 6 letters b fill the rest. The strict comparison leaves at
        // least one letter for that last label, and 60 letters stay below the DNS limit of 63 per
        // label.
        while (host.size() + 61 < hostLength - 8)
            host += QString(60, QLatin1Char('a')) + QLatin1Char('.');
        host += QString(hostLength - 8 - host.size(), QLatin1Char('b')) + QStringLiteral(".example");
        QCOMPARE(host.size(), hostLength);
        const QUrl service(QStringLiteral("https://") + host);
        // A service URL that QUrl rejects could make the parser refuse for the wrong reason, so it
        // is ruled out first.
        QVERIFY(service.isValid());
        const QString origin = QStringLiteral("https://") + host;
        // The first letter of the origin is cut off and replaced by its escape, so both variants
        // decode to the same origin.
        const QString text = link(QStringLiteral("mireldovra://login/"),
                                  QStringLiteral("origin=") + (escaped ? QStringLiteral("%68") + origin.mid(1) : origin));
        // Confirms the arithmetic of the table before the result is judged by it.
        QCOMPARE(text.size(), length);
        QCOMPARE(QrLoginCode::parseLink(text, service).has_value(), accepted);
    }

    void linkOriginOfALoopbackService()
    {
        const QUrl loopback(QStringLiteral("http://127.0.0.1:8080"));
        // The origin keeps a port that is not the scheme's default. The next check shows that 443
        // under https and the path are both dropped.
        QCOMPARE(webOrigin(loopback), QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(webOrigin(QUrl(QStringLiteral("https://api.qimu.example:443/x"))),
                 QStringLiteral("https://api.qimu.example"));
        // The link can match a plain http service too, because the origin is compared with the
        // given service and not tied to https.
        QVERIFY(QrLoginCode::parseLink(link(QStringLiteral("mireldovra://login/"),
                                            QStringLiteral("origin=http%3A%2F%2F127.0.0.1%3A8080")),
                                       loopback));
    }

    // Both operations send the id and secret (and the decision) and answer the details.
    void repositoryOverTheService()
    {
        test::SignedInApi api(QStringLiteral("7"));
        fake::FakeQrLogin &qr = fake::fakeQrLogin(api.service);
        // The fake wants seconds while its clock counts milliseconds, hence the division.
        const QString id = qr.start(api.service.clock().nowMs() / 1000, QStringLiteral("Chrome"),
                                    QStringLiteral("203.0.113.7"), 120);
        // The secret is taken from the fake's own record, as if it had been read from the
        // displayed code.
        const QrLoginCode code{id, qr.requests[id].secret};
        QrLoginRepository repository(api.api);
        const Json details = runTask(repository.inspect(code));
        // The state is already "scanned" in the answer to inspect().
        QCOMPARE(jsonText(jsonField(details, "state")), QStringLiteral("scanned"));
        QCOMPARE(jsonText(jsonField(details, "code")), qr.requests[id].code);
        // Read before decide() runs, because that call adds a new last entry to the log. The whole
        // body is compared, so nothing besides id and secret may be sent.
        QVERIFY(api.service.log().back().body ==
                (Json{{"id", id.toStdString()}, {"secret", code.secret.toStdString()}}));
        QCOMPARE(jsonText(jsonField(runTask(repository.decide(code, QStringLiteral("reject"))), "state")),
                 QStringLiteral("rejected"));
        QCOMPARE(jsonText(jsonField(api.service.log().back().body, "decision")), QStringLiteral("reject"));
        try {
            // The id is known to the service, so the refusal comes from pairing it with another
            // secret.
            runTask(repository.inspect(QrLoginCode{id, QString(kSecret)}));
            QFAIL("a wrong secret was accepted");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("QR_LOGIN_INVALID"));
        }
    }
};

QTEST_GUILESS_MAIN(TestQrLogin)
#include "tst_qr_login.moc"
