// What a scanned text opens: its kind, the first usable value of a capture, and the flow
// chosen in order (the app's own codes and links before an outside page).
#include "core/config/app_config.h"
#include "core/format/share_links.h"
#include "data/scan_target.h"

#include <QTest>

using namespace velmora;

// QTest stores and fetches each table cell by its metatype, so both enums are declared before
// addColumn and QFETCH use them. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(velmora::ScanKind)
Q_DECLARE_METATYPE(velmora::ScanTargetKind)

namespace {

// 32 hex digits. The card and group rows use them whole; the sign-in and transfer links join three
// copies into 32 digits, a dot and 64 digits.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kApp = QStringLiteral("a0123456789abcdef0123");

} // namespace

class TestScanTarget : public QObject {
    Q_OBJECT

    QUrl service() const { return serviceBaseUrl(); }
    // Leaves the scheme, host and any port without a slash at the end, so a path that starts with
    // "/" can be appended without doubling it.
    QString base() const { return service().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::StripTrailingSlash); }

private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ScanKind>("kind");
        QTest::newRow("plain") << QStringLiteral("hello") << ScanKind::Text;
        QTest::newRow("a space") << QStringLiteral("a b") << ScanKind::Text;
        // One whitespace character is enough to make a text of what would otherwise have the form
        // of a web link.
        QTest::newRow("tab in link") << QStringLiteral("https://x.example/\t") << ScanKind::Text;
        QTest::newRow("https") << QStringLiteral("https://x.example/p?q=1") << ScanKind::Web;
        QTest::newRow("HTTPS upper") << QStringLiteral("HTTPS://x.example") << ScanKind::Web;
        QTest::newRow("http") << QStringLiteral("http://x.example") << ScanKind::InsecureWeb;
        // Without a host an https link is not Web, and it must not drop through to App as if it
        // had some other scheme.
        QTest::newRow("https no host") << QStringLiteral("https:///x") << ScanKind::Text;
        QTest::newRow("https bare") << QStringLiteral("https:") << ScanKind::Text;
        // WIFI: and MECARD: have the shape of a scheme and a colon, yet they must not be taken for
        // App links.
        QTest::newRow("wifi") << QStringLiteral("WIFI:S:home;T:WPA;P:secret;;") << ScanKind::Text;
        QTest::newRow("wifi lower") << QStringLiteral("wifi:S:home;;") << ScanKind::Text;
        QTest::newRow("mecard") << QStringLiteral("MECARD:N:Li;;") << ScanKind::Text;
        // These three schemes are well formed as well, but the expected kind is Text, so no app is
        // offered for them.
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << ScanKind::Text;
        QTest::newRow("data") << QStringLiteral("data:text/html,hi") << ScanKind::Text;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << ScanKind::Text;
        // Other schemes give App, whether or not "//" follows the colon.
        QTest::newRow("tel") << QStringLiteral("tel:+8610123") << ScanKind::App;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@b.example") << ScanKind::App;
        QTest::newRow("custom") << QStringLiteral("weixin://dl/x") << ScanKind::App;
        // A URI scheme has to begin with a letter, so "1http" does not count as one.
        QTest::newRow("digit first") << QStringLiteral("1http://x") << ScanKind::Text;
        QTest::newRow("empty") << QString() << ScanKind::Text;
    }
    void kinds()
    {
        QFETCH(QString, text);
        QFETCH(ScanKind, kind);
        QCOMPARE(scanKindOf(text), kind);
    }

    // Values are tried in order after trimming: " " becomes empty and is passed over, " x " gives
    // "x", and "y" is not the answer although it is usable. When nothing is left the result is
    // nullopt, not an empty string.
    void firstValue()
    {
        QCOMPARE(firstScannedText({}), std::nullopt);
        QCOMPARE(firstScannedText({QString(), QStringLiteral("  \n")}), std::nullopt);
        QCOMPARE(firstScannedText({QStringLiteral(" "), QStringLiteral(" x "), QStringLiteral("y")}),
                 std::optional<QString>(QStringLiteral("x")));
    }

    // What the payload holds depends on the kind: sign-in and transfer keep the whole link, redeem
    // and share links give just the code, id or token, and Web and Result give the scanned text
    // unchanged.
    void targets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ScanTargetKind>("kind");
        QTest::addColumn<QString>("payload");
        const QString b = base();
        const QString login = b + QStringLiteral("/qel_passport/qr/scan#") + kToken + QLatin1Char('.') + kToken + kToken;
        QTest::newRow("sign-in") << login << ScanTargetKind::QrLogin << login;
        const QString transfer =
            b + QStringLiteral("/qel_service/transfer/scan#") + kToken + QLatin1Char('.') + kToken + kToken;
        QTest::newRow("owner transfer") << transfer << ScanTargetKind::OwnerTransfer << transfer;
        QTest::newRow("redeem") << b + QStringLiteral("/qel_service_store/redeem/scan#ABCD2345")
                                << ScanTargetKind::ShopRedeem << QStringLiteral("ABCD2345");
        // Each reader's near miss falls through to the next step.
        const QString redeemQuery = b + QStringLiteral("/qel_service_store/redeem/scan?x=1#ABCD2345");
        QTest::newRow("redeem with a query: outside") << redeemQuery << ScanTargetKind::Web << redeemQuery;
        // "A" already occurs in the accepted code, so the 513 added characters leave length as the
        // only reason for this link to end as Web.
        const QString longRedeem = b + QStringLiteral("/qel_service_store/redeem/scan#ABCD2345") +
                                   QString(513, QLatin1Char('A'));
        QTest::newRow("513-character redeem link") << longRedeem << ScanTargetKind::Web << longRedeem;
        QTest::newRow("post") << postShareUri(42).toString() << ScanTargetKind::Post << QStringLiteral("42");
        // An extra key turns the whole link into a Web target; it is not ignored in order to open
        // post 42.
        const QString postPlus = postShareUri(42).toString() + QStringLiteral("&x=1");
        QTest::newRow("post with a second key: outside") << postPlus << ScanTargetKind::Web << postPlus;
        QTest::newRow("application") << applicationShareUri(kApp).toString() << ScanTargetKind::Application << kApp;
        QTest::newRow("card") << cardShareUri(kToken).toString() << ScanTargetKind::Card << kToken;
        QTest::newRow("group") << groupShareUri(kToken).toString() << ScanTargetKind::Group << kToken;
        QTest::newRow("foreign https") << QStringLiteral("https://shop.example/a") << ScanTargetKind::Web
                                       << QStringLiteral("https://shop.example/a");
        // Plain http is InsecureWeb in the kinds table, and here it ends as a Result like ordinary
        // text instead of opening as a page.
        QTest::newRow("http: result") << QStringLiteral("http://shop.example/a") << ScanTargetKind::Result
                                      << QStringLiteral("http://shop.example/a");
        QTest::newRow("text") << QStringLiteral("hello there") << ScanTargetKind::Result
                              << QStringLiteral("hello there");
        // 31 of the 32 digits: being one short is enough to refuse the group.
        const QString shortToken = groupShareUri(kToken.left(31)).toString();
        QTest::newRow("group token too short: outside") << shortToken << ScanTargetKind::Web << shortToken;
    }
    void targets()
    {
        QFETCH(QString, text);
        QFETCH(ScanTargetKind, kind);
        QFETCH(QString, payload);
        const ScanTarget target = scanTargetOf(text, service());
        QCOMPARE(target.kind, kind);
        QCOMPARE(target.payload, payload);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestScanTarget)
#include "tst_scan_target.moc"
