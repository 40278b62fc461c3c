#include "core/api/api_exception.h"
#include "core/json/json.h"

#include <QTest>

using namespace velmora;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QTest::newRow("signed hex") << "\"-0x10\"" << qint64(-16);
        QTest::newRow("spaces") << "\"  12 \"" << qint64(12);
        QTest::newRow("plus") << "\"+3\"" << qint64(3);
        QTest::newRow("empty text") << "\"\"" << qint64(0);
        QTest::newRow("exponent text") << "\"1e3\"" << qint64(0);
        QTest::newRow("fraction") << "3.5" << qint64(0);
        QTest::newRow("whole double") << "1.0" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("true") << "true" << qint64(0);
        QTest::newRow("object") << "{\"a\":1}" << qint64(0);
        QTest::newRow("list") << "[1]" << qint64(0);
        QTest::newRow("bare 0x") << "\"0x\"" << qint64(0);
        QTest::newRow("junk after") << "\"12a\"" << qint64(0);
        QTest::newRow("int64 max") << "9223372036854775807" << qint64(9223372036854775807LL);
        QTest::newRow("int64 min text") << "\"-9223372036854775808\"" << qint64(INT64_MIN);
        QTest::newRow("overflow text") << "\"9223372036854775808\"" << qint64(0);
        QTest::newRow("uint64 overflow") << "18446744073709551615" << qint64(0);
    }
    void jsonIntReadsLeniently()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(jsonInt(parseJson(json)), expected);
    }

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
        const auto maps = jsonMaps(parseJson(QStringLiteral("[{\"a\":1}, 2, \"x\", null, {\"b\":2}]")));
        QCOMPARE(maps.size(), std::size_t(2));
        QCOMPARE(jsonInt(maps[0]["a"]), 1);
        QCOMPARE(jsonInt(maps[1]["b"]), 2);
        QVERIFY(jsonMaps(parseJson(QStringLiteral("{\"a\":1}"))).empty());
        QVERIFY(jsonMaps(Json()).empty());
        QVERIFY(jsonMaps(Json("text")).empty());
    }

    void compactJsonKeepsInsertionOrderAndUtf8()
    {
        Json body;
        body["z"] = 1;
        body["a"] = "邻里";
        body["m"] = Json::array({true, nullptr});
        QCOMPARE(QString::fromStdString(compactJson(body)),
                 QStringLiteral("{\"z\":1,\"a\":\"邻里\",\"m\":[true,null]}"));
        // Broken UTF-8 in a string does not throw.
        Json bad = std::string("\xff\xfe");
        QVERIFY(!compactJson(bad).empty());
    }

    void parseNeverThrows()
    {
        QVERIFY(parseJson(QByteArray("{")).is_discarded());
        QVERIFY(jsonText(parseJson(QByteArray("nope"))).isEmpty());
        QCOMPARE(jsonInt(parseJson(QByteArray("nope"))), 0);
    }

    void deepNestingIsRefused()
    {
        // A record line of a transfer file may hold 262,144 characters: nested that deep,
        // copying or printing the value would overflow the stack.
        auto nested = [](int depth, const char *open, const char *close) {
            return QByteArray("{\"type\":\"entry\",\"row\":") + QByteArray(open).repeated(depth) +
                   QByteArray(close).repeated(depth) + "}";
        };
        QVERIFY(parseJson(nested(131000, "[", "]")).is_discarded());
        QVERIFY(parseJson(nested(65000, "{\"a\":", "}").toStdString()).is_discarded());
        const Json deepest = parseJson(nested(255, "[", "]"));
        QVERIFY(!deepest.is_discarded());
        QVERIFY(parseJson(compactJson(deepest)) == deepest);
        // Brackets inside strings are text, not nesting.
        QVERIFY(!parseJson(QByteArray("[\"") + QByteArray("[").repeated(1000) + "\\\"]\"]").is_discarded());
    }

    void apiExceptionCodes()
    {
        const ApiException e(QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("expired"), 401);
        QCOMPARE(e.toString(), QStringLiteral("ApiException(AUTH_TOKEN_INVALID, expired)"));
        QCOMPARE(QString::fromUtf8(e.what()), e.toString());
        for (const char *code : {"AUTH_TOKEN_INVALID", "AUTH_TOKEN_MISSING", "AUTH_ACCOUNT_STATUS_INVALID",
                                 "AUTH_LOGIN_REQUIRED", "AUTH_RENEWAL_INVALID", "40300"})
            QVERIFY2(ApiException(QString::fromLatin1(code)).isAuthFailure(), code);
        for (const char *code : {"AUTH_OTHER", "API_NETWORK_FAILED", "40301", "auth_token_invalid"})
            QVERIFY2(!ApiException(QString::fromLatin1(code)).isAuthFailure(), code);
        QVERIFY(ApiException(QStringLiteral("API_NETWORK_FAILED"), QStringLiteral("anything"))
                    .isNetworkFailure());
        QVERIFY(!ApiException(QStringLiteral("API_TIMEOUT"), QStringLiteral("API_NETWORK_FAILED"))
                     .isNetworkFailure());
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
