/*
 * Checks the lenient JSON readers, the compact writer, the parser that refuses without throwing,
 * and the error codes of ApiException. Slots ending in _data fill a table, and the slot of the
 * same name without that ending runs once for each row. The readers are tested on the output of
 * parseJson, so these tests cover both together. For writing and parsing, the JSON library itself
 * is the reference: the same value or text goes through both, and the results must agree.
 */
#include "core/api/api_exception.h"
#include "core/json/json.h"

#include <QTest>
#include <functional>

using namespace velmora;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The json column holds raw JSON, so "\"42\"" is a JSON string and "42" a number. Whatever is
    // not a whole number within qint64 is expected to read as 0, never as an error.
    void jsonIntReadsLeniently_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "42" << qint64(42);
        QTest::newRow("negative") << "-5" << qint64(-5);
        QTest::newRow("text") << "\"42\"" << qint64(42);
        QTest::newRow("leading zeros") << "\"007\"" << qint64(7);
        QTest::newRow("hex") << "\"0x1f\"" << qint64(31);
        QTest::newRow("upper hex") << "\"0X1F\"" << qint64(31);
        // The sign stands before the 0x prefix: "-0x10" is minus 16.
        QTest::newRow("signed hex") << "\"-0x10\"" << qint64(-16);
        QTest::newRow("spaces") << "\"  12 \"" << qint64(12);
        QTest::newRow("plus") << "\"+3\"" << qint64(3);
        QTest::newRow("empty text") << "\"\"" << qint64(0);
        QTest::newRow("exponent text") << "\"1e3\"" << qint64(0);
        QTest::newRow("fraction") << "3.5" << qint64(0);
        // A number written with a point is a double to the parser, and a double reads as 0 even
        // when it is whole.
        QTest::newRow("whole double") << "1.0" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("true") << "true" << qint64(0);
        QTest::newRow("object") << "{\"a\":1}" << qint64(0);
        QTest::newRow("list") << "[1]" << qint64(0);
        QTest::newRow("bare 0x") << "\"0x\"" << qint64(0);
        QTest::newRow("junk after") << "\"12a\"" << qint64(0);
        QTest::newRow("int64 max") << "9223372036854775807" << qint64(9223372036854775807LL);
        // The magnitude of this value is one above the largest qint64, so reading the digits first
        // and negating afterwards would overflow.
        QTest::newRow("int64 min text") << "\"-9223372036854775808\"" << qint64(INT64_MIN);
        QTest::newRow("overflow text") << "\"9223372036854775808\"" << qint64(0);
        // The parser holds this as an unsigned 64-bit number. A bare cast to qint64 would turn it
        // into -1; out of range must give 0.
        QTest::newRow("uint64 overflow") << "18446744073709551615" << qint64(0);
    }
    void jsonIntReadsLeniently()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(jsonInt(parseJson(json)), expected);
    }

    // Strings give their content without quotes and null gives empty text; the other kinds give
    // their compact JSON form.
    void jsonTextReadsLeniently_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("text") << "\"abc\""
                              << "abc";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("number") << "12"
                                << "12";
        QTest::newRow("double keeps point") << "1.0"
                                            << "1.0";
        QTest::newRow("true") << "true"
                              << "true";
        QTest::newRow("object compact in order") << "{ \"b\" : 1, \"a\" : [1, 2] }"
                                                 << "{\"b\":1,\"a\":[1,2]}";
        QTest::newRow("non-ascii stays utf-8") << "[\"栖木\"]"
                                               << "[\"栖木\"]";
    }
    void jsonTextReadsLeniently()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(jsonText(parseJson(json)), expected);
    }

    void jsonMapsKeepsObjectsOnly()
    {
        // Five elements go in and two objects come out, in their old order: maps[1] is the element
        // that stood at index 4.
        const auto maps = jsonMaps(parseJson(QStringLiteral("[{\"a\":1}, 2, \"x\", null, {\"b\":2}]")));
        QCOMPARE(maps.size(), std::size_t(2));
        QCOMPARE(jsonInt(maps[0]["a"]), 1);
        QCOMPARE(jsonInt(maps[1]["b"]), 2);
        // An object on its own is not taken as a list of one; anything but a list gives no maps.
        QVERIFY(jsonMaps(parseJson(QStringLiteral("{\"a\":1}"))).empty());
        QVERIFY(jsonMaps(Json()).empty());
        QVERIFY(jsonMaps(Json("text")).empty());
    }

    void compactJsonKeepsInsertionOrderAndUtf8()
    {
        // A new Json is null and becomes an object with the first key assigned. The keys are out
        // of alphabetical order so that a sorting writer would fail.
        Json body;
        body["z"] = 1;
        body["a"] = "邻里";
        body["m"] = Json::array({true, nullptr});
        QCOMPARE(QString::fromStdString(compactJson(body)),
                 QStringLiteral("{\"z\":1,\"a\":\"邻里\",\"m\":[true,null]}"));
        // Broken UTF-8 in a string does not throw.
        Json bad = std::string("\xff\xfe");
        // The library's dump() throws on such bytes under its default strict handler.
        QVERIFY(!compactJson(bad).empty());
    }

    // compactJson writes plain strings itself: it must give the library's bytes for every
    // value, escapes, broken and borderline UTF-8 and numbers of every kind included.
    void compactJsonMatchesLibraryForm()
    {
        // -1 means no line breaks or indentation, false leaves non-ASCII characters unescaped, and
        // replace writes U+FFFD for invalid bytes.
        const auto library = [](const Json &v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
        // The byte sequences stand on both sides of each UTF-8 limit: "\xe0\x9f\xbf" is an
        // overlong form, "\xe0\xa0\x80" is U+0800, the first valid three-byte character. The last
        // literal is split because "\xffb" would be read as one hex escape.
        const std::vector<std::string> texts = {
            "", "plain", "quote\"back\\slash", "\n\r\t\b\f\x01\x1f", "\x7f", "邻里 😀",
            "\xc0\x80", "\xc2\x80", "\xe0\x9f\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xed\xa0\x80",
            "\xef\xbf\xbf", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
            "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "cut \xe9\x82", "\x80lead", "a\xff" "b"};
        for (const std::string &t : texts) {
            Json object = Json::object();
            // The same text serves as key and value, since keys must be escaped and repaired just
            // like values.
            object[t] = t;
            QCOMPARE(compactJson(Json(t)), library(Json(t)));
            QCOMPARE(compactJson(object), library(object));
        }
        const Json numbers = Json::array({0, -1, std::int64_t(INT64_MIN), std::int64_t(INT64_MAX),
                                          std::uint64_t(UINT64_MAX), 0.5, -1e300, 3.0, 1.0 / 3});
        QCOMPARE(compactJson(numbers), library(numbers));

        // Random nested values over random bytes, the same every run.
        std::uint32_t seed = 12345;
        // Unsigned arithmetic wraps modulo 2^32, so the sequence depends on nothing but the
        // starting seed.
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        // The lambda calls itself by name, which needs a declared type; auto would not compile
        // here.
        std::function<Json(int)> make = [&](int depth) -> Json {
            // Below depth 3 only the four scalar cases can be drawn, which ends the recursion:
            // lists and objects occur at depths 0 to 3.
            switch (next() % (depth > 3 ? 4 : 6)) {
            case 0: {
                std::string t(next() % 12, '\0');
                // About one byte in three comes from the full range 0 to 255, the rest are
                // letters, so broken sequences turn up in the middle of plain text.
                for (char &c : t)
                    c = static_cast<char>(next() % 3 == 0 ? next() % 256 : 'a' + next() % 26);
                return t;
            }
            case 1: return std::int64_t(next()) - std::int64_t(next()) * 7;
            case 2: return next() % 2 == 0;
            case 3: return nullptr;
            case 4: {
                Json a = Json::array();
                for (std::uint32_t i = next() % 4; i > 0; --i)
                    a.push_back(make(depth + 1));
                return a;
            }
            default: {
                Json o = Json::object();
                // make(4) can only give a scalar, and its dumped form becomes the key; a string
                // thus brings its own quotes into the key, which must be escaped again.
                for (std::uint32_t i = next() % 4; i > 0; --i)
                    o[make(4).dump(-1, ' ', false, Json::error_handler_t::replace)] = make(depth + 1);
                return o;
            }
            }
        };
        for (int i = 0; i < 2000; ++i) {
            const Json v = make(0);
            QCOMPARE(compactJson(v), library(v));
        }
    }

    // Member for member what the library's own parser reads: order, repeated keys (first
    // place, last value), numbers of every kind, escapes, and the same refusals.
    void parseReadsWhatTheLibraryReads()
    {
        // For example {"a":1,"b":2,"a":3} must read as {"a":3,"b":2}. The last row holds the
        // refusals: unclosed, trailing or malformed text, invalid UTF-8, a number beyond double,
        // and empty input.
        const std::vector<std::string> texts = {
            "{\"type\":\"app_sync_history\",\"token\":\"ab\",\"through\":9,\"list\":[{\"a\":1,\"b\":[2,{\"c\":3}]},{}],"
            "\"complete\":true,\"six\":6,\"seven\":[],\"eight\":{},\"nine\":null}",
            "{\"a\":1,\"b\":2,\"a\":3}", "{\"k\":{\"x\":1},\"k\":[1,2],\"z\":0,\"k\":\"last\"}",
            "[{\"a\":{\"a\":{\"a\":1,\"a\":2}}}]",
            "[0,-0,-1,18446744073709551615,18446744073709551616,-9223372036854775808,1.5e3,1E-2,0.1]",
            "\"\\u90bb\\ud83d\\ude00\\n\\\"\"", " {\"sp\" : [ 1 , 2 ] } ", "[]", "{}", "null", "true", "\"x\"",
            "{\"a\":1", "{\"a\":1}x", "{\"a\" 1}", "[1,]", "{\"a\":1,}", "\"\xff\"", "1e999", "",
        };
        for (const std::string &text : texts) {
            const Json ours = parseJson(text);
            // The false turns exceptions off, so the library marks refused text with a discarded
            // value too.
            const Json library = Json::parse(text, nullptr, false);
            QCOMPARE(ours.is_discarded(), library.is_discarded());
            if (!ours.is_discarded())
                QCOMPARE(QString::fromStdString(ours.dump()), QString::fromStdString(library.dump()));
            // The QByteArray overload must agree with the std::string one. A discarded value
            // equals nothing, not even another discarded one, hence the second operand.
            QVERIFY(parseJson(QByteArray::fromStdString(text)) == ours || ours.is_discarded());
        }
    }

    void parseNeverThrows()
    {
        QVERIFY(parseJson(QByteArray("{")).is_discarded());
        // The readers accept a discarded value, so a caller gets empty text or 0 without checking
        // first.
        QVERIFY(jsonText(parseJson(QByteArray("nope"))).isEmpty());
        QCOMPARE(jsonInt(parseJson(QByteArray("nope"))), 0);
    }

    void deepNestingIsRefused()
    {
        // A record line of a transfer file may hold 262,144 characters: nested that deep,
        // copying or printing the value would overflow the stack.
        auto nested = [](int depth, const char *open, const char *close) {
            // The outer object adds one level of its own to the given depth.
            return QByteArray("{\"type\":\"entry\",\"row\":") + QByteArray(open).repeated(depth) +
                   QByteArray(close).repeated(depth) + "}";
        };
        QVERIFY(parseJson(nested(131000, "[", "]")).is_discarded());
        QVERIFY(parseJson(nested(65000, "{\"a\":", "}").toStdString()).is_discarded());
        // Together with the outer object this makes 256 levels, which must still parse and survive
        // being written and read back.
        const Json deepest = parseJson(nested(255, "[", "]"));
        QVERIFY(!deepest.is_discarded());
        QVERIFY(parseJson(compactJson(deepest)) == deepest);
        // Brackets inside strings are text, not nesting.
        QVERIFY(!parseJson(QByteArray("[\"") + QByteArray("[").repeated(1000) + "\\\"]\"]").is_discarded());
    }

    void apiExceptionCodes()
    {
        const ApiException e(QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("expired"), 401);
        // The status 401 is not part of the text.
        QCOMPARE(e.toString(), QStringLiteral("ApiException(AUTH_TOKEN_INVALID, expired)"));
        QCOMPARE(QString::fromUtf8(e.what()), e.toString());
        for (const char *code : {"AUTH_TOKEN_INVALID", "AUTH_TOKEN_MISSING", "AUTH_ACCOUNT_STATUS_INVALID",
                                 "AUTH_LOGIN_REQUIRED", "AUTH_RENEWAL_INVALID", "40300"})
            QVERIFY2(ApiException(QString::fromLatin1(code)).isAuthFailure(), code);
        // Codes are compared exactly: neither the AUTH_ prefix, nor another case, nor a
        // neighbouring number is enough.
        for (const char *code : {"AUTH_OTHER", "API_NETWORK_FAILED", "40301", "auth_token_invalid"})
            QVERIFY2(!ApiException(QString::fromLatin1(code)).isAuthFailure(), code);
        // The code alone decides. The second check puts the network code into the message, where
        // it must not count.
        QVERIFY(ApiException(QStringLiteral("API_NETWORK_FAILED"), QStringLiteral("anything"))
                    .isNetworkFailure());
        QVERIFY(!ApiException(QStringLiteral("API_TIMEOUT"), QStringLiteral("API_NETWORK_FAILED"))
                     .isNetworkFailure());
    }
};

// Provides a main() without a GUI application. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
