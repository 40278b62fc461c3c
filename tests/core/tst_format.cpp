/*
 * Checks the formatting and parsing helpers with Qt Test: sizes, clocks, amounts, excerpts, links,
 * date labels, status names and error texts. Many tests come in pairs, where a slot ending in
 * _data fills a table and the slot of the same name runs once for each row, fetching its columns
 * by name. The other slots hold their cases inline. Times are built in the local zone, so the
 * expected clock texts hold on a machine in another zone. The service base URL is state shared by
 * the whole process: one test replaces it and has to restore it, because the link tests build
 * their rows from it.
 */
#include "core/api/api_exception.h"
#include "core/api/call_unavailable.h"
#include "core/api/format_exception.h"
#include "core/config/app_config.h"
#include "core/format/format.h"
#include "core/format/share_links.h"
#include "core/format/labels.h"
#include "core/format/time_labels.h"
#include "l10n/app_localizations.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>
#include <qcoro/qcorotask.h>

using namespace velmora;

namespace {

// Reads the date and time in the machine's own zone, as the labels under test do, so an expected
// "09:07" does not depend on where the tests run. The result is in seconds; callers multiply by
// 1000 where a "now" in milliseconds is needed.
qint64 localSeconds(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toSecsSinceEpoch();
}

// Derives straight from std::exception and belongs to no error family the helpers know. Its "boom"
// must not reach the user: callUnavailableText is expected to show the class name instead.
class UnrelatedError : public std::exception {
public:
    const char *what() const noexcept override { return "boom"; }
};

// Text form of the realtime link's error, as that error prints itself.
class RealtimeException : public std::exception {
public:
    explicit RealtimeException(std::string text) : m_text(std::move(text)) {}
    // The pointer refers to the text held in this object, so it is valid only while the exception
    // object lives.
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// A template, so that errorTypeName can be tested on a type whose name contains a second,
// namespace-qualified name between angle brackets.
template <typename T> class WrappedError : public std::exception {};

} // namespace

// Qt Test finds the cases through the meta-object, so a test has to be a private slot. A _data
// slot is not a case of its own; it is called first to supply the rows for its partner.
class TstFormat : public QObject {
    Q_OBJECT

private slots:
    // The unit is chosen from the byte count before rounding. KB values round up to whole numbers,
    // MB values keep one decimal even when it is zero, and an exact number of GB drops the
    // decimal.
    void byteSize_data()
    {
        // Column names and types must match the QFETCH calls in the partner slot exactly, as they
        // are looked up at run time. A plain string literal streamed into a row is stored as a
        // QString.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << "-5 B";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        // 1025 / 1024 is just over 1, and rounding up gives 2. Rounding to nearest would give 1
        // KB.
        QTest::newRow("1025 rounds up") << qint64(1025) << "2 KB";
        // One byte below 1048576 is still counted in KB, and 1023.999 rounds up to 1024, so "1024
        // KB" is the expected text rather than "1.0 MB".
        QTest::newRow("just under a MB") << qint64(1048575) << "1024 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1.5 MB") << qint64(1572864) << "1.5 MB";
        QTest::newRow("1 GB exact") << qint64(1073741824) << "1 GB";
        QTest::newRow("1.5 GB") << qint64(1610612736) << "1.5 GB";
        // 2147483648 is one more than a signed 32-bit integer can hold, so this row also fails if
        // the size is narrowed to int on the way.
        QTest::newRow("2 GB exact") << qint64(2147483648) << "2 GB";
    }
    void byteSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteSize(bytes), text);
    }

    // Below an hour the text is minutes and seconds, both padded to two digits. From 3600 seconds
    // on, an unpadded hour comes first: 3723 = 3600 + 2 * 60 + 3 gives "1:02:03". Negative
    // durations show as zero.
    void clock_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-3) << "00:00";
        QTest::newRow("59") << qint64(59) << "00:59";
        QTest::newRow("309") << qint64(309) << "05:09";
        QTest::newRow("3599") << qint64(3599) << "59:59";
        QTest::newRow("hour") << qint64(3600) << "1:00:00";
        QTest::newRow("1:02:03") << qint64(3723) << "1:02:03";
        QTest::newRow("ten hours") << qint64(36000) << "10:00:00";
    }
    void clock()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatClock(seconds), text);
    }

    // A timestamp may arrive as a JSON integer or as a string of digits, and both must give the
    // same text. Zero, negative numbers, null, other text and fractions give an empty string, so a
    // caller can show the result without checking the input first.
    void unixTime()
    {
        const auto t = localSeconds(2024, 3, 5, 9, 7);
        QCOMPARE(formatUnixTime(Json(t)), QStringLiteral("2024-03-05 09:07"));
        QCOMPARE(formatUnixTime(Json(std::to_string(t))), QStringLiteral("2024-03-05 09:07"));
        QCOMPARE(formatUnixTime(Json(0)), QString());
        QCOMPARE(formatUnixTime(Json(-1)), QString());
        QCOMPARE(formatUnixTime(Json()), QString());
        QCOMPARE(formatUnixTime(Json("soon")), QString());
        // A fraction is refused rather than cut to second 1, which would show a date in 1970.
        QCOMPARE(formatUnixTime(Json(1.5)), QString());
    }

    // Without a currency list, CNY puts its sign in front and PTS puts its unit behind after a
    // space. The amount stays text throughout, since going through a number would lose the last
    // zero of "1.500".
    void amount()
    {
        QCOMPARE(formatAmount("12.50", "CNY"), QStringLiteral("¥12.50"));
        QCOMPARE(formatAmount("30", "PTS"), QStringLiteral("30 豆"));
        // The amount text is shown as the service wrote it.
        QCOMPARE(formatAmount("1.500", "CNY"), QStringLiteral("¥1.500"));
        // Each entry holds a code, a name and an optional symbol. A symbol given here replaces the
        // built-in one, but the code still decides the side: "30 分" against "RMB 12.50", where the
        // space is part of the symbol. GEM has no symbol and XYZ is not listed, so both fall back
        // to the default unit.
        const std::vector<ErrandCurrency> currencies = {
            {"PTS", "积分", QStringLiteral("分")},
            {"CNY", "人民币", QStringLiteral("RMB ")},
            {"GEM", "宝石", std::nullopt},
        };
        QCOMPARE(formatAmount("30", "PTS", currencies), QStringLiteral("30 分"));
        QCOMPARE(formatAmount("12.50", "CNY", currencies), QStringLiteral("RMB 12.50"));
        QCOMPARE(formatAmount("7", "GEM", currencies), QStringLiteral("7 豆"));
        QCOMPARE(formatAmount("7", "XYZ", currencies), QStringLiteral("7 豆"));
    }

    void codePoints()
    {
        // This emoji is one code point but takes two UTF-16 units, so size() gives 2 where
        // runeCount must give 1. Two of them therefore count as 2, not 4.
        const QString astral = QString::fromUcs4(U"😀");
        QCOMPARE(runeCount(QString()), 0);
        QCOMPARE(runeCount(QStringLiteral("ab中")), 3);
        QCOMPARE(runeCount(astral + astral), 2);

        // 79 letters plus the emoji make 80 code points in 81 UTF-16 units. A limit counted in
        // units would cut the emoji in half; counted in code points, the text fits and comes back
        // whole.
        const QString eighty = QString(79, QLatin1Char('x')) + astral;
        QCOMPARE(shortExcerpt(eighty), eighty);
        // The 81st code point is cut without splitting the pair before it.
        QCOMPARE(shortExcerpt(eighty + astral), eighty);
        // The excerpt is a plain cut at 80 with no ellipsis added.
        QCOMPARE(shortExcerpt(QString(81, QLatin1Char('y'))), QString(80, QLatin1Char('y')));
    }

    // Each run of whitespace becomes one ordinary space and both ends are trimmed, so text made of
    // whitespace alone ends up empty. The ideographic space U+3000 counts as whitespace too, which
    // a check for ASCII blanks would miss.
    void whitespace()
    {
        QCOMPARE(collapseWhitespace(QStringLiteral("  a \t\n b  ")), QStringLiteral("a b"));
        QCOMPARE(collapseWhitespace(QStringLiteral("a\u3000\u3000b")), QStringLiteral("a b"));
        QCOMPARE(collapseWhitespace(QStringLiteral(" \n ")), QString());
    }

    void draftPreview()
    {
        // Drafts mark an attachment with one private-use character, and this map gives the kind
        // and file name behind it. An image shows only its label, so "cat.png" never appears,
        // while a file shows its label followed by its name.
        DraftPlaceholders map;
        map.insert(0xE001, {QStringLiteral("image"), QStringLiteral("cat.png")});
        map.insert(0xE002, {QStringLiteral("file"), QStringLiteral("报告.pdf")});
        const QString draft = QStringLiteral("a  \uE001  b");
        QCOMPARE(draftPreviewText(true, draft, &map), QStringLiteral("a [图片] b"));
        QCOMPARE(draftPreviewText(false, draft, &map), QStringLiteral("a [Photo] b"));
        QCOMPARE(draftPreviewText(true, QStringLiteral("\uE002"), &map), QStringLiteral("[文件] 报告.pdf"));
        // No space is put between the preceding text and the label; only whitespace already in the
        // draft is kept, in collapsed form.
        QCOMPARE(draftPreviewText(false, QStringLiteral("see\uE002"), &map),
                 QStringLiteral("see[File] 报告.pdf"));
        // Unmapped placeholders vanish and the spaces around them collapse.
        QCOMPARE(draftPreviewText(true, QStringLiteral("a  \uE005  b"), &map), QStringLiteral("a b"));
        // U+E000 and U+F8FF are the first and last characters of the private-use range, so both
        // ends are covered. With no map at all, placeholders are dropped just like unmapped ones.
        QCOMPARE(draftPreviewText(true, QStringLiteral(" a \uF8FF\uE000 "), nullptr), QStringLiteral("a"));
        // Characters just outside the private-use range stay.
        QCOMPARE(draftPreviewText(true, QString(QChar(0xDFFF)) + QChar(0xF900), nullptr).size(), 2);
    }

    // Integers pass, and so do strings that hold an integer, with blanks around it or in 0x form:
    // "0x1f" is 1 * 16 + 15 = 31. Where "present" is false, the value column is only a filler and
    // is not compared.
    void intOrNull_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("null") << QByteArray("null") << false << qint64(0);
        // The QByteArray wrapper is needed because a bare literal would be stored as a QString and
        // not fit the column's type.
        QTest::newRow("int") << QByteArray("42") << true << qint64(42);
        QTest::newRow("negative") << QByteArray("-5") << true << qint64(-5);
        QTest::newRow("text") << QByteArray("\"42\"") << true << qint64(42);
        QTest::newRow("padded text") << QByteArray("\" 12 \"") << true << qint64(12);
        QTest::newRow("hex text") << QByteArray("\"0x1f\"") << true << qint64(31);
        QTest::newRow("zero text") << QByteArray("\"0\"") << true << qint64(0);
        QTest::newRow("fraction") << QByteArray("4.5") << false << qint64(0);
        // The JSON type counts, not just the value: 1.0 is a floating-point number and gives no
        // result, although it is whole.
        QTest::newRow("whole float") << QByteArray("1.0") << false << qint64(0);
        QTest::newRow("bad text") << QByteArray("\"abc\"") << false << qint64(0);
        QTest::newRow("empty text") << QByteArray("\"\"") << false << qint64(0);
        QTest::newRow("bool") << QByteArray("true") << false << qint64(0);
        QTest::newRow("object") << QByteArray("{}") << false << qint64(0);
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but not qint64. It must give no
        // result rather than wrap round to -1.
        QTest::newRow("too large") << QByteArray("18446744073709551615") << false << qint64(0);
    }
    void intOrNull()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        // The namespace is spelled out because the slot has the same name as the function, and
        // inside the class the plain name would find the slot.
        const auto result = velmora::intOrNull(parseJson(json));
        // QCOMPARE leaves the function when it fails, so the dereference below is reached only if
        // the optional really holds a value whenever the row expects one.
        QCOMPARE(result.has_value(), present);
        if (present)
            QCOMPARE(*result, value);
    }

    // Only elements that are JSON objects come through, in their original order: of the six
    // elements here, the two objects remain, while the number, string, array and null are skipped
    // without an error.
    void mapIterable()
    {
        const Json list = parseJson(QByteArray(R"([{"a":1}, 2, "x", {"b":2}, [], null])"));
        const auto maps = jsonMapIterable(list).toVector();
        QCOMPARE(maps.size(), std::size_t(2));
        QCOMPARE(compactJson(maps[0]), std::string(R"({"a":1})"));
        QCOMPARE(compactJson(maps[1]), std::string(R"({"b":2})"));
        int n = 0;
        // A top-level object is not a list, so nothing is visited, even though its member "a"
        // holds an object. The loop also exercises the iterators directly, where the other checks
        // go through toVector.
        for (const Json &m : jsonMapIterable(parseJson(QByteArray(R"({"a":{}})")))) {
            Q_UNUSED(m);
            ++n;
        }
        QCOMPARE(n, 0);
        QVERIFY(jsonMapIterable(Json("text")).toVector().empty());
        QVERIFY(jsonMapIterable(Json::array()).toVector().empty());
    }

    // Rows with a service code count as the client's error when there is no status or one below
    // 500; 499 and 500 pin that border. Codes starting with API_ do not count in either row, even
    // with status 400.
    void clientError_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<bool>("client");
        QTest::newRow("service code, no status") << "CHAT_SEND_EXPIRED" << -1 << true;
        QTest::newRow("service code 404") << "CHAT_NOT_FOUND" << 404 << true;
        QTest::newRow("service code 499") << "X" << 499 << true;
        QTest::newRow("service code 500") << "X" << 500 << false;
        QTest::newRow("service code 503") << "CHAT_SEND_EXPIRED" << 503 << false;
        QTest::newRow("protocol code") << "API_NETWORK_FAILED" << -1 << false;
        QTest::newRow("protocol code 400") << "API_HTTP_STATUS_FAILED" << 400 << false;
    }
    void clientError()
    {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(bool, client);
        // A table column cannot leave a cell out, so -1 stands for no status and is turned back
        // into an empty optional here.
        const ApiException error(code, "m", status < 0 ? std::nullopt : std::optional<int>(status));
        QCOMPARE(isClientError(error), client);
        // The same error goes through the exception_ptr overload as well, which must reach the
        // same answer after unpacking it.
        QCOMPARE(isClientError(std::make_exception_ptr(error)), client);
    }
    void clientErrorOtherTypes()
    {
        QVERIFY(!isClientError(FormatException("bad")));
        QVERIFY(!isClientError(UnrelatedError()));
        // A null exception_ptr must be answered before any rethrow, as rethrowing null is
        // undefined. The next check carries an int, which a handler for std::exception alone would
        // let escape.
        QVERIFY(!isClientError(std::exception_ptr()));
        QVERIFY(!isClientError(std::make_exception_ptr(42)));
    }

    // Blanks around the link are trimmed, but a blank inside it makes it invalid. A link with
    // another scheme, with no host or with user info gives no result.
    void httpsUri_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::newRow("plain") << "https://example.com/a?b=1"
                               << "https://example.com/a?b=1";
        QTest::newRow("trimmed") << "  https://example.com/ \n"
                                 << "https://example.com/";
        // The scheme comes back in lower case, so the result is the normalised URL and not the
        // input text.
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/x"
                                           << "https://example.com/x";
        QTest::newRow("user info") << "https://user:pw@example.com/"
                                   << "";
        QTest::newRow("user only") << "https://user@example.com/"
                                   << "";
        QTest::newRow("space inside") << "https://example.com/a b"
                                      << "";
        // The C++ literal contains a single backslash. URL parsers disagree on whether it ends the
        // host, so the same text could lead to either of two hosts; the link is expected to be
        // refused.
        QTest::newRow("backslash") << "https://example.com\\@evil.com/"
                                   << "";
        QTest::newRow("http") << "http://example.com/"
                              << "";
        QTest::newRow("no host") << "https:///path"
                                 << "";
        QTest::newRow("empty") << "   "
                               << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
    }
    void httpsUri()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const auto result = httpsUriOrNull(text);
        // An empty "url" cell means that no result is expected, so this one column gives both the
        // presence and the text.
        QCOMPARE(result.has_value(), !url.isEmpty());
        if (result)
            QCOMPARE(result->toString(), url);
    }

    void applicationIds_data()
    {
        // A valid id is a lower-case "a" followed by exactly 20 lower-case hex digits, 21
        // characters in all. The rows vary one property at a time: case, 19 digits, 21 digits.
        const QString id = QStringLiteral("a0123456789abcdef0123");
        // The base is read when the rows are built. The rows below that spell out the host match
        // only while the configured base is that same host, so a test that changes the base must
        // put it back.
        const QString base = serviceBaseUrl().toString();
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link"); // applicationIdFromLink, empty: none
        QTest::addColumn<QString>("any");  // applicationIdOf, empty: none
        // A bare id is accepted by applicationIdOf but not by applicationIdFromLink, hence the
        // empty second cell. This is the only difference between the two functions in these rows.
        QTest::newRow("bare id") << id << "" << id;
        QTest::newRow("bare id with spaces") << "  " + id + " "
                                             << "" << id;
        QTest::newRow("upper-case a") << "A0123456789abcdef0123"
                                      << ""
                                      << "";
        QTest::newRow("upper-case hex") << "a0123456789ABCDEF0123"
                                        << ""
                                        << "";
        QTest::newRow("19 hex digits") << id.left(20) << ""
                                       << "";
        QTest::newRow("21 hex digits") << id + "4"
                                       << ""
                                       << "";
        // The + operators bind tighter than <<, so the joined link is one cell and the two ids
        // after it are the next two.
        QTest::newRow("share link") << base + "/qel_voip?application=" + id << id << id;
        QTest::newRow("share link, slash") << " " + base + "/qel_voip/?application=" + id << id << id;
        // 443 is the default port for https, so naming it leaves the origin the same. Port 8443 in
        // the next row is a different origin and is refused.
        QTest::newRow("explicit default port")
            << "https://api.qimulinli.cn:443/qel_voip?application=" + id << id << id;
        QTest::newRow("other port") << "https://api.qimulinli.cn:8443/qel_voip?application=" + id << ""
                                    << "";
        QTest::newRow("other host") << "https://example.com/qel_voip?application=" + id << ""
                                    << "";
        QTest::newRow("http") << "http://api.qimulinli.cn/qel_voip?application=" + id << ""
                              << "";
        QTest::newRow("user info") << "https://u@api.qimulinli.cn/qel_voip?application=" + id << ""
                                   << "";
        QTest::newRow("fragment") << base + "/qel_voip?application=" + id + "#x"
                                  << ""
                                  << "";
        QTest::newRow("other path") << base + "/qel_voipx?application=" + id << ""
                                    << "";
        // The query must consist of the one application parameter. An extra parameter, or the same
        // one twice with equal values, makes the link invalid.
        QTest::newRow("second parameter") << base + "/qel_voip?application=" + id + "&x=1"
                                          << ""
                                          << "";
        QTest::newRow("given twice") << base + "/qel_voip?application=" + id + "&application=" + id << ""
                                     << "";
        // %0A decodes to a line feed. In common regex engines $ also matches just before a final
        // line feed, so an id pattern that ends in $ would let this value through.
        QTest::newRow("line feed after id in link") << base + "/qel_voip?application=" + id + "%0A" << ""
                                                    << "";
        QTest::newRow("bad id in link") << base + "/qel_voip?application=A" + id.mid(1) << ""
                                        << "";
        QTest::newRow("not a link") << "hello world"
                                    << ""
                                    << "";
    }
    void applicationIds()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, any);
        // No result becomes a null QString, which compares equal to the empty cell in the row.
        QCOMPARE(applicationIdFromLink(text).value_or(QString()), link);
        QCOMPARE(applicationIdOf(text).value_or(QString()), any);
    }

    // Under an https base, absolute https links are kept and http links are dropped; an http link
    // passes when the base itself is http. Relative links need a leading slash, so "a.png" gives
    // nothing.
    void serverUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // empty: none
        const QString https = QStringLiteral("https://api.qimulinli.cn");
        QTest::newRow("empty") << https << ""
                               << "";
        QTest::newRow("https kept") << https << "https://cdn.example.com/a.png"
                                    << "https://cdn.example.com/a.png";
        QTest::newRow("http under https") << https << "http://cdn.example.com/a.png"
                                          << "";
        QTest::newRow("http under http") << "http://127.0.0.1:8080"
                                         << "http://127.0.0.1:8080/a"
                                         << "http://127.0.0.1:8080/a";
        QTest::newRow("relative") << https << "/files/a.png"
                                  << "https://api.qimulinli.cn/files/a.png";
        // The slash that ends the base and the one that starts the path must not both appear in
        // the result.
        QTest::newRow("base with slash") << https + "/"
                                         << "/files/a.png"
                                         << "https://api.qimulinli.cn/files/a.png";
        // Two leading slashes name a host, not a path on the base. A check for one leading slash
        // alone would treat this as a file on the service.
        QTest::newRow("protocol-relative") << https << "//evil.com/a.png"
                                           << "";
        QTest::newRow("bare name") << https << "a.png"
                                   << "";
        QTest::newRow("other scheme") << https << "file:///etc/passwd"
                                      << "";
    }
    void serverUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, text);
        QFETCH(QString, url);
        // The base is global, so it is saved here and restored before the comparison. QCOMPARE
        // returns from the function when it fails, and a restore placed after it would then be
        // skipped, leaving later tests with the wrong base.
        const QUrl saved = serviceBaseUrl();
        setServiceBaseUrl(QUrl(base));
        const auto result = resolveServerUrl(text);
        setServiceBaseUrl(saved);
        QCOMPARE(result.value_or(QString()), url);
    }

    // The id is larger than 32 bits can hold, and its digits must appear without grouping
    // separators.
    void chatRoute() { QCOMPARE(chatRoutePath(1234567890123), QStringLiteral("/chats/1234567890123")); }

    void timeLabels_data()
    {
        // "now" is in milliseconds while "time" is in seconds, as the label functions take them.
        // Mixing the two up shifts one side by a factor of 1000.
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("chatEn");
        QTest::addColumn<QString>("chatZh");
        QTest::addColumn<QString>("shortEn");
        QTest::addColumn<QString>("shortZh");
        // Friday 15 March 2024, 10:00 local.
        const qint64 now = localSeconds(2024, 3, 15, 10, 0) * 1000;
        QTest::newRow("today") << now << localSeconds(2024, 3, 15, 8, 5) << "08:05"
                               << "08:05"
                               << "08:05"
                               << "08:05";
        QTest::newRow("later today") << now << localSeconds(2024, 3, 15, 23, 59) << "23:59"
                                     << "23:59"
                                     << "23:59"
                                     << "23:59";
        // Only 11 hours lie between the two times, yet the label says yesterday: calendar dates
        // decide, not elapsed hours.
        QTest::newRow("yesterday") << now << localSeconds(2024, 3, 14, 23, 0) << "Yesterday 23:00"
                                   << "昨天 23:00"
                                   << "Yesterday"
                                   << "昨天";
        QTest::newRow("this week") << now << localSeconds(2024, 3, 12, 9, 30) << "Tue 09:30"
                                   << "周二 09:30"
                                   << "Tue"
                                   << "周二";
        // Seven days back is again a Friday, so a weekday name could be taken for today. The date
        // form therefore has to start here.
        QTest::newRow("seven days ago") << now << localSeconds(2024, 3, 8, 10, 0) << "Mar 8 10:00"
                                        << "3月8日 10:00"
                                        << "3/8"
                                        << "3/8";
        QTest::newRow("this year") << now << localSeconds(2024, 1, 5, 9, 7) << "Jan 5 09:07"
                                   << "1月5日 09:07"
                                   << "1/5"
                                   << "1/5";
        QTest::newRow("last year") << now << localSeconds(2023, 12, 31, 9, 7) << "Dec 31, 2023 09:07"
                                   << "2023年12月31日 09:07"
                                   << "12/31/2023"
                                   << "2023/12/31";
        // Only past days get a weekday name. This time is three days ahead, as far from now as the
        // Tuesday row is behind it, and shows a date.
        QTest::newRow("future, not today") << now << localSeconds(2024, 3, 18, 8, 0) << "Mar 18 08:00"
                                           << "3月18日 08:00"
                                           << "3/18"
                                           << "3/18";
        // 25 hours back from just after midnight lands on the day before yesterday.
        const qint64 afterMidnight = localSeconds(2024, 3, 15, 0, 30) * 1000;
        QTest::newRow("25 hours, day before yesterday")
            << afterMidnight << localSeconds(2024, 3, 13, 23, 30) << "Wed 23:30"
            << "周三 23:30"
            << "Wed"
            << "周三";
    }
    void timeLabels()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, time);
        QFETCH(QString, chatEn);
        QFETCH(QString, chatZh);
        QFETCH(QString, shortEn);
        QFETCH(QString, shortZh);
        // The language flag picks the words and the locale tag the date format, so the two are
        // passed separately and must be kept in agreement by the caller.
        QCOMPARE(chatTimeLabel(false, QStringLiteral("en"), time, now), chatEn);
        QCOMPARE(chatTimeLabel(true, QStringLiteral("zh"), time, now), chatZh);
        QCOMPARE(shortTimeLabel(false, QStringLiteral("en"), time, now), shortEn);
        QCOMPARE(shortTimeLabel(true, QStringLiteral("zh"), time, now), shortZh);
    }
    void timeLabelsFollowTheLocaleTag()
    {
        const qint64 now = localSeconds(2024, 3, 15, 10, 0) * 1000;
        const qint64 t = localSeconds(2023, 12, 31, 9, 7);
        // With the tag "en" the same day reads "12/31/2023"; "en-GB" puts the day first. The flag
        // alone could not tell the two apart.
        QCOMPARE(shortTimeLabel(false, QStringLiteral("en-GB"), t, now), QStringLiteral("31/12/2023"));
        QCOMPARE(chatTimeLabel(true, QStringLiteral("zh-Hant-TW"), t, now),
                 QStringLiteral("2023年12月31日 09:07"));
        // An unusable tag still formats (root locale) instead of failing.
        QVERIFY(!shortTimeLabel(false, QStringLiteral("!!"), t, now).isEmpty());
    }

    // Review and order statuses use separate word lists, which is why "pending" means under review
    // in one and awaiting payment in the other. A status missing from a list comes back unchanged,
    // so a new one from the service still shows something.
    void statusLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reviewZh");
        QTest::addColumn<QString>("orderZh");
        QTest::addColumn<QString>("orderEn");
        QTest::newRow("draft") << "draft"
                               << "草稿"
                               << "draft"
                               << "draft";
        QTest::newRow("pending") << "pending"
                                 << "审核中"
                                 << "待支付"
                                 << "Pending";
        QTest::newRow("approved") << "approved"
                                  << "已通过"
                                  << "approved"
                                  << "approved";
        QTest::newRow("rejected") << "rejected"
                                  << "已驳回"
                                  << "rejected"
                                  << "rejected";
        QTest::newRow("active") << "active"
                                << "已上线"
                                << "active"
                                << "active";
        QTest::newRow("published") << "published"
                                   << "已发布"
                                   << "published"
                                   << "published";
        QTest::newRow("withdrawn") << "withdrawn"
                                   << "已撤回"
                                   << "withdrawn"
                                   << "withdrawn";
        QTest::newRow("removed") << "removed"
                                 << "已下架"
                                 << "removed"
                                 << "removed";
        QTest::newRow("suspended") << "suspended"
                                   << "已暂停"
                                   << "suspended"
                                   << "suspended";
        QTest::newRow("closed") << "closed"
                                << "已关闭"
                                << "closed"
                                << "closed";
        QTest::newRow("paid") << "paid"
                              << "paid"
                              << "已支付"
                              << "Paid";
        QTest::newRow("all") << "all"
                             << "all"
                             << "全部"
                             << "All";
        QTest::newRow("to_deliver") << "to_deliver"
                                    << "to_deliver"
                                    << "待发货"
                                    << "To deliver";
        QTest::newRow("delivering") << "delivering"
                                    << "delivering"
                                    << "配送中"
                                    << "Delivering";
        QTest::newRow("to_redeem") << "to_redeem"
                                   << "to_redeem"
                                   << "待核销"
                                   << "To redeem";
        QTest::newRow("refund") << "refund"
                                << "refund"
                                << "售后"
                                << "After-sale";
        QTest::newRow("completed") << "completed"
                                   << "completed"
                                   << "已完成"
                                   << "Completed";
        QTest::newRow("canceled") << "canceled"
                                  << "canceled"
                                  << "已取消"
                                  << "Canceled";
        QTest::newRow("refunded") << "refunded"
                                  << "refunded"
                                  << "已退款"
                                  << "Refunded";
        QTest::newRow("unknown") << "mystery"
                                 << "mystery"
                                 << "mystery"
                                 << "mystery";
        // Statuses are matched exactly, so "Draft" is treated as unknown and returned as it is.
        QTest::newRow("case matters") << "Draft"
                                      << "Draft"
                                      << "Draft"
                                      << "Draft";
    }
    void statusLabels()
    {
        QFETCH(QString, status);
        QFETCH(QString, reviewZh);
        QFETCH(QString, orderZh);
        QFETCH(QString, orderEn);
        QCOMPARE(reviewStatusLabel(true, status), reviewZh);
        // Review statuses have no English wording: the raw status is the expected text, so the
        // table needs no column for it.
        QCOMPARE(reviewStatusLabel(false, status), status);
        QCOMPARE(orderStatusLabel(true, status), orderZh);
        QCOMPARE(orderStatusLabel(false, status), orderEn);
    }

    void themeLabels()
    {
        QCOMPARE(themeModeLabel(true, ThemeMode::system), QStringLiteral("跟随系统"));
        QCOMPARE(themeModeLabel(false, ThemeMode::system), QStringLiteral("System"));
        QCOMPARE(themeModeLabel(true, ThemeMode::light), QStringLiteral("浅色"));
        QCOMPARE(themeModeLabel(false, ThemeMode::light), QStringLiteral("Light"));
        QCOMPARE(themeModeLabel(true, ThemeMode::dark), QStringLiteral("深色"));
        QCOMPARE(themeModeLabel(false, ThemeMode::dark), QStringLiteral("Dark"));
    }

    // Each known code has its own sentence in both languages, and the media: codes are told apart
    // by the part after the colon.
    void callUnavailable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("busy") << "busy"
                              << "请先结束当前通话"
                              << "End the current call first";
        QTest::newRow("offline") << "offline"
                                 << "请等待网络连接后再呼叫"
                                 << "Wait for the connection before calling";
        QTest::newRow("conferenceDisabled") << "conferenceDisabled"
                                            << "群通话服务尚未配置，请联系管理员"
                                            << "Group calls aren't set up on this server yet";
        QTest::newRow("media:denied") << "media:denied"
                                      << "请允许栖木邻里使用麦克风和摄像头"
                                      << "Allow Qimu Linli to use the microphone and camera";
        QTest::newRow("media:missing") << "media:missing"
                                       << "未找到麦克风或摄像头"
                                       << "No microphone or camera found";
        QTest::newRow("media:busy") << "media:busy"
                                    << "麦克风或摄像头正被其他程序占用"
                                    << "The microphone or camera is in use by another app";
        QTest::newRow("shareBusy") << "shareBusy"
                                   << "其他人正在共享屏幕，结束后才能共享"
                                   << "Someone else is sharing. You can share when they stop";
        QTest::newRow("shareDenied") << "shareDenied"
                                     << "未允许共享屏幕"
                                     << "Screen sharing wasn't allowed";
        QTest::newRow("shareFailed") << "shareFailed"
                                     << "无法开始共享屏幕"
                                     << "Couldn't start sharing the screen";
        // The media: prefix alone is not enough: an unknown reason after it falls back to the
        // general sentence.
        QTest::newRow("other") << "media:weird"
                               << "操作未完成，请稍后再试"
                               << "Something went wrong. Please try again.";
    }
    void callUnavailable()
    {
        QFETCH(QString, code);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        // The Chinese text goes through the overload for a plain exception and the English one
        // through exception_ptr, so each row covers both ways in.
        QCOMPARE(callUnavailableText(true, CallUnavailable(code)), zh);
        QCOMPARE(callUnavailableText(false, std::make_exception_ptr(CallUnavailable(code))), en);
    }
    void callUnavailableOtherErrors()
    {
        // The error prints itself as a name with a code and a message in brackets. Only the
        // message after the comma is shown, without the code or the closing bracket.
        QCOMPARE(callUnavailableText(false, RealtimeException("RealtimeException(OFFLINE, Link is down)")),
                 QStringLiteral("Link is down"));
        // An empty message does not count as one.
        QCOMPARE(callUnavailableText(true, RealtimeException("RealtimeException(OFFLINE, )")),
                 QStringLiteral("操作未完成，请稍后再试（RealtimeException）"));
        // Other errors get the general sentence with the class name in full-width brackets, in
        // English too. The network code gets no special wording here, unlike in moduleErrorText.
        QCOMPARE(callUnavailableText(false, ApiException("API_NETWORK_FAILED", "x")),
                 QStringLiteral("Something went wrong. Please try again.（ApiException）"));
        QCOMPARE(callUnavailableText(true, FormatException("bad")),
                 QStringLiteral("操作未完成，请稍后再试（FormatException）"));
        QCOMPARE(callUnavailableText(false, UnrelatedError()),
                 QStringLiteral("Something went wrong. Please try again.（UnrelatedError）"));
    }

    // The bare class name, whatever namespaces or template arguments it has.
    void errorTypeNames()
    {
        QCOMPARE(errorTypeName(FormatException("bad")), QStringLiteral("FormatException"));
        QCOMPARE(errorTypeName(std::runtime_error("x")), QStringLiteral("runtime_error"));
        // Only the qualifier of the outer name is removed; the one inside the brackets stays.
        // Cutting at the last "::" in the whole name would wrongly leave "FormatException>".
        QCOMPARE(errorTypeName(WrappedError<FormatException>()), QStringLiteral("WrappedError<velmora::FormatException>"));
    }

    // The three codes for an absent module share one text, and the message sent with them is
    // ignored. The network code also has its own wording, so its "x" must not show.
    void moduleErrors_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        const QString notReadyZh =
            QStringLiteral("城市圈服务尚未就绪，请联系平台管理员完成模块安装或更新后重试。");
        const QString notReadyEn =
            QStringLiteral("The city community service is not ready. Ask the administrator "
                           "to finish installing or updating the module, then retry.");
        QTest::newRow("endpoint unavailable") << "API_ENDPOINT_UNAVAILABLE"
                                              << "" << notReadyZh << notReadyEn;
        QTest::newRow("not installed") << "ROUTE_MODULE_NOT_INSTALLED"
                                       << "x" << notReadyZh << notReadyEn;
        QTest::newRow("uninstalled") << "ROUTE_MODULE_UNINSTALLED"
                                     << "x" << notReadyZh << notReadyEn;
        // For this service code the message is shown as sent, so the English result is the Chinese
        // text too.
        QTest::newRow("service message") << "COMMUNITY_POST_GONE"
                                         << "帖子已删除"
                                         << "帖子已删除"
                                         << "帖子已删除";
        QTest::newRow("network") << "API_NETWORK_FAILED"
                                 << "x"
                                 << "网络连接失败，请检查网络后重试"
                                 << "Can't reach the server. Check your connection and try again.";
    }
    void moduleErrors()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        const ApiException error(code, message);
        QCOMPARE(moduleErrorText(AppLocalizationsZh(), error), zh);
        QCOMPARE(moduleErrorText(AppLocalizationsEn(), std::make_exception_ptr(error)), en);
    }

    // Here the helpers take a localizations object in place of the language flag. These overloads
    // must choose the same wording as the flag does, so one or two cases per helper are enough.
    void localizationsPickTheLanguage()
    {
        const AppLocalizationsZh zh;
        const AppLocalizationsEn en;
        QCOMPARE(reviewStatusLabel(zh, "pending"), QStringLiteral("审核中"));
        QCOMPARE(reviewStatusLabel(en, "pending"), QStringLiteral("pending"));
        QCOMPARE(orderStatusLabel(en, "paid"), QStringLiteral("Paid"));
        QCOMPARE(themeModeLabel(zh, ThemeMode::dark), QStringLiteral("深色"));
        QCOMPARE(callUnavailableText(en, CallUnavailable("busy")),
                 QStringLiteral("End the current call first"));
        DraftPlaceholders map;
        map.insert(0xE000, {QStringLiteral("image"), {}});
        QCOMPARE(draftPreviewText(en, QStringLiteral("\uE000"), &map), QStringLiteral("[Photo]"));
        const qint64 now = localSeconds(2024, 3, 15, 10, 0) * 1000;
        // The localizations object does not replace the locale tag, which is still passed for the
        // date format.
        QCOMPARE(chatTimeLabel(zh, "zh", localSeconds(2024, 3, 14, 9, 0), now), QStringLiteral("昨天 09:00"));
        QCOMPARE(shortTimeLabel(en, "en", localSeconds(2024, 3, 14, 9, 0), now), QStringLiteral("Yesterday"));
    }

    void pickedFile()
    {
        // The fields are path, name and held bytes. When the bytes are already in memory they are
        // returned as they are, so the empty path does not matter.
        QCOMPARE(test::runTask(readPickedFileBytes({{}, "a", QByteArray("held")})), QByteArray("held"));
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("on disk");
        // Writes are buffered, so the file must be closed before it is read back, or the read
        // could find it still empty.
        f.close();
        QCOMPARE(test::runTask(readPickedFileBytes({path, "f.bin", std::nullopt})), QByteArray("on disk"));
        try {
            test::runTask(readPickedFileBytes({dir.filePath("missing"), "missing", std::nullopt}));
            // Reached only if the read returns normally. The failure has to come out of the
            // coroutine as an ApiException with its own code, not as an empty byte array.
            QFAIL("a missing file must fail");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_FILE_READ_FAILED"));
        }
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The .moc include after it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstFormat)
#include "tst_format.moc"
