/*
 * Pins down the strict JSON parser, the canonical encoder and the bytes an envelope signature
 * covers. Fixture vectors give the expected output, a table lists texts the parser must refuse,
 * and values built in code reach encoder errors that parsing would stop earlier. Two helpers turn
 * a FormatException into its message, so a test checks which refusal happened and not just that
 * one did.
 */
#include "core/api/format_exception.h"
#include "core/json/json.h"
#include "data/e2ee/canonical_json.h"
#include "data/e2ee/envelope_crypto.h"
#include "support/test_paths.h"

#include <QFile>
#include <QTest>
#include <limits>

using namespace velmora;

namespace {

// In the parser table this message marks numbers that are valid JSON but not plain 64-bit
// integers; the other marks text that breaks the strict syntax, encoding or nesting rules. The
// encoder cases expect only this one.
const QString kNoncanonical = QStringLiteral("Noncanonical encrypted payload");
const QString kMalformed = QStringLiteral("Malformed encrypted payload");

// A missing fixture aborts the run through qFatal, since QVERIFY returns without a value and
// cannot be used in a function that returns one.
Json vectors()
{
    QFile file(velmora::test::fixturePath(u"e2ee/vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing e2ee/vectors.json");
    return parseJson(file.readAll());
}

// Gives "parsed" on success, which a table row can expect like an error message. Another exception
// type is not caught here and escapes to the test.
QString parseFailure(const QByteArray &text)
{
    try {
        parseStrictJson(std::string_view(text.constData(), std::size_t(text.size())));
    } catch (const FormatException &e) {
        return e.message();
    }
    return QStringLiteral("parsed");
}

// The encoder's counterpart of parseFailure, with "encoded" for success; the encoded text itself
// is dropped.
QString encodeFailure(const Json &value)
{
    try {
        canonicalJson(value);
    } catch (const FormatException &e) {
        return e.message();
    }
    return QStringLiteral("encoded");
}

} // namespace

class TestCanonicalJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Inputs and canonical texts computed by an independent implementation (Python).
    void matchesTheIndependentVectors()
    {
        const Json all = vectors()["canonical"];
        // Without this an absent or empty list would skip the loop and pass with nothing checked.
        QVERIFY(all.size() >= 10);
        for (const Json &vector : all) {
            const std::string input = vector["input"].get<std::string>();
            // An error vector has to fail in the parser already, so there is no canonical text to
            // compare.
            if (vector.contains("error")) {
                QCOMPARE(parseFailure(QByteArray::fromStdString(input)),
                         toQString(vector["error"].get<std::string>()));
                continue;
            }
            QCOMPARE(QByteArray::fromStdString(canonicalJson(parseStrictJson(input))),
                     QByteArray::fromStdString(vector["canonical"].get<std::string>()));
        }
    }

    void signedBytesStartWithTheContextLabel()
    {
        // The label is 17 visible ASCII characters and a closing zero byte, which separates it
        // from the JSON that follows.
        QCOMPARE(kEnvelopeContextLabel.size(), std::size_t(18));
        QCOMPARE(kEnvelopeContextLabel.back(), '\0');
        for (std::size_t i = 0; i < 17; ++i)
            QVERIFY(kEnvelopeContextLabel[i] > 0x20 && kEnvelopeContextLabel[i] < 0x7F);
        const Json vector = vectors()["signed_bytes"];
        const std::string bytes =
            EnvelopeCrypto::signedBytes(parseStrictJson(vector["object"].get<std::string>()));
        // Compared as hex, so that the label's zero byte shows up in a failure message.
        QCOMPARE(QByteArray::fromStdString(bytes).toHex(),
                 QByteArray::fromStdString(vector["hex"].get<std::string>()));
    }

    void refusesWhatIsNotStrictJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("float in an array") << QByteArray("[1, 2.5]") << kNoncanonical;
        // The value is the whole number 100, yet the exponent notation alone is refused.
        QTest::newRow("exponent") << QByteArray("{\"a\":{\"b\":1E2}}") << kNoncanonical;
        // One more than the largest int64, 9223372036854775807; the next row is one less than the
        // smallest.
        QTest::newRow("above int64") << QByteArray("9223372036854775808") << kNoncanonical;
        QTest::newRow("below int64") << QByteArray("-9223372036854775809") << kNoncanonical;
        QTest::newRow("duplicate key") << QByteArray("{\"a\":1,\"b\":2,\"a\":3}") << kMalformed;
        // A high surrogate must be followed at once by an escaped low one; here a space follows.
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud83d x\"") << kMalformed;
        QTest::newRow("lone low surrogate") << QByteArray("\"\\ude00\"") << kMalformed;
        // C3 opens a two-byte sequence, but 28 is "(" and no continuation byte.
        QTest::newRow("invalid utf-8") << QByteArray("\"\xC3\x28\"") << kMalformed;
        // C0 AF would spell "/" in two bytes where one is enough.
        QTest::newRow("overlong utf-8") << QByteArray("\"\xC0\xAF\"") << kMalformed;
        // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
        QTest::newRow("utf-8 surrogate") << QByteArray("\"\xED\xA0\x80\"") << kMalformed;
        QTest::newRow("raw control character") << QByteArray("\"a\tb\"") << kMalformed;
        QTest::newRow("unknown escape") << QByteArray("\"\\x41\"") << kMalformed;
        QTest::newRow("trailing content") << QByteArray("{} {}") << kMalformed;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << kMalformed;
        QTest::newRow("leading zero") << QByteArray("01") << kMalformed;
        QTest::newRow("plus sign") << QByteArray("+1") << kMalformed;
        QTest::newRow("bare dot") << QByteArray("1.") << kMalformed;
        QTest::newRow("truncated word") << QByteArray("nul") << kMalformed;
        QTest::newRow("unterminated") << QByteArray("{\"a\":\"b") << kMalformed;
        QTest::newRow("empty") << QByteArray() << kMalformed;
        // Together with the next row this fixes the limit from both sides: kStrictJsonDepth nested
        // arrays parse, one more is refused.
        QTest::newRow("too deep") << QByteArray(kStrictJsonDepth + 1, '[') +
                                         QByteArray(kStrictJsonDepth + 1, ']')
                                  << kMalformed;
        QTest::newRow("deepest allowed")
            << QByteArray(kStrictJsonDepth, '[') + QByteArray(kStrictJsonDepth, ']')
            << QStringLiteral("parsed");
    }
    void refusesWhatIsNotStrictJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QCOMPARE(parseFailure(text), error);
    }

    // Values built in code can hold what parsed text never does.
    void encoderRefusesNoncanonicalValues()
    {
        QCOMPARE(encodeFailure(Json{{"a", Json::array({1, 1.5})}}), kNoncanonical);
        // Above the int64 range and so refused, while the unsigned 5 at the end is encoded: the
        // value decides, not the C++ type.
        QCOMPARE(encodeFailure(Json(std::numeric_limits<std::uint64_t>::max())), kNoncanonical);
        QCOMPARE(encodeFailure(Json{{"k", std::string("\xFF")}}), kNoncanonical);
        QCOMPARE(encodeFailure(Json{{std::string("\xC3"), 1}}), kNoncanonical);
        // The JSON library can hold raw bytes, but JSON text has no form for them.
        QCOMPARE(encodeFailure(Json::binary({1, 2})), kNoncanonical);
        QCOMPARE(QByteArray::fromStdString(canonicalJson(Json(std::uint64_t(5)))), QByteArray("5"));
    }

    void omittedKeyLeavesOnlyTheTopLevel()
    {
        // The same key sits at two levels, and only the outer one may vanish; the nested one stays
        // part of the output.
        const Json value = parseStrictJson(R"({"signature":"s","a":{"signature":1}})");
        QCOMPARE(QByteArray::fromStdString(canonicalJson(value, "signature")),
                 QByteArray(R"({"a":{"signature":1}})"));
    }

    // What the envelope opening takes its additional data from.
    void spanIsTheMembersOwnCanonicalBytes()
    {
        const Json value = parseStrictJson(R"({"z":1,"header":{"b":[1,"\u00e9"],"a":null},"signature":"s"})");
        std::string out("label");
        CanonicalSpan span;
        // The text is appended to what out already holds, and the span's offset counts from the
        // start of out, "label" included.
        appendCanonicalJson(out, value, "signature", "header", span);
        QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString("label" + canonicalJson(value, "signature")));
        QCOMPARE(QByteArray::fromStdString(out.substr(span.offset, span.size)),
                 QByteArray::fromStdString(canonicalJson(value["header"])));
        // The span still holds the header's size from the first call, so this shows that an absent
        // member resets it to zero.
        appendCanonicalJson(out, value, {}, "missing", span);
        QCOMPARE(span.size, std::size_t(0));
    }
};

// Nothing here needs a window, so the test runs on a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestCanonicalJson)
#include "tst_canonical_json.moc"
