/*
 * Checks the cryptography and time helpers behind signed API requests against answers that do not
 * come from the code under test. The primitives (HKDF, HMAC, AES-GCM) are held to published
 * vectors and to Qt's own HMAC, and a fixture file covers key derivation, decryption and signing
 * together. On top of these, the tests build up the request: text encryption, query encoding, the
 * signing string, and finally signRequest, whose output is taken apart and signed again by other
 * means. The last tests cover HTTP dates and the clock offset computed from them. Tables in the
 * _data functions feed the tests of the same name.
 */
#include "core/api/api_crypto.h"
#include "core/api/format_exception.h"
#include "core/api/http_date.h"
#include "core/json/json.h"
#include "fake_service.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <cstring>
#include <stdexcept>

using namespace velmora;

// Most of the helpers are static functions of ApiCrypto. Tests share no state, so their order does
// not matter.
class TstApiCrypto : public QObject {
    Q_OBJECT
private slots:
    void hkdfKnownAnswers_data();
    void hkdfKnownAnswers();
    void hmacKnownAnswer();
    void hmacKeepsKeysApart();
    void aesGcmKnownAnswers_data();
    void aesGcmKnownAnswers();
    void independentVectors();
    void encryptionUsesFreshIv();
    void tamperedBlobIsRefused();
    void clientKeyFormat_data();
    void clientKeyFormat();
    void labelsMatchService();
    void queryEncoding_data();
    void queryEncoding();
    void signingStringLines();
    void signingStringRefusesMisuse();
    void signedRequest_data();
    void signedRequest();
    void httpDates_data();
    void httpDates();
    void clockOffsetRounding_data();
    void clockOffsetRounding();
};

void TstApiCrypto::hkdfKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("ikm");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<int>("length");
    // 42 bytes are more than one SHA-256 output of 32, so the expansion needs a second round for
    // the last 10. A mistake in chaining the rounds would show there.
    QTest::addColumn<QByteArray>("okm");
    // RFC 5869 test cases 1 and 3 (case 3: empty salt and info, as the request keys use an empty salt).
    QTest::newRow("rfc5869-1") << QByteArray(22, '\x0b') << QByteArray::fromHex("000102030405060708090a0b0c")
                               << QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9") << 42
                               << QByteArray::fromHex(
                                      "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                                      "34007208d5b887185865");
    QTest::newRow("rfc5869-3") << QByteArray(22, '\x0b') << QByteArray() << QByteArray() << 42
                               << QByteArray::fromHex(
                                      "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                                      "9d201395faa4b61a96c8");
}

void TstApiCrypto::hkdfKnownAnswers()
{
    QFETCH(QByteArray, ikm);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(int, length);
    QFETCH(QByteArray, okm);
    // Both sides are compared as hex so that a mismatch prints readable text. The other binary
    // comparisons do the same.
    QCOMPARE(ApiCrypto::hkdfSha256(ikm, salt, info, length).toHex(), okm.toHex());
}

void TstApiCrypto::hmacKnownAnswer()
{
    // RFC 4231 test case 2.
    QCOMPARE(ApiCrypto::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
             QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

void TstApiCrypto::hmacKeepsKeysApart()
{
    // Interleaved keys of every kind (request keys, a short one, one longer than a block)
    // against Qt's own HMAC: a kept context must never sign with the previous key.
    const QByteArray data("GET\n/api\nd=abc\n\n1700000000\n0123456789abcdef\nuuid");
    // The first two keys have equal length and differ in content, so a context chosen by length
    // alone would fail. The key of a's returns after b and after the 100-byte key, which exceeds
    // the 64-byte block of SHA-256 and has to be hashed first.
    const QList<QByteArray> keys = {QByteArray(32, 'a'), QByteArray(32, 'b'), QByteArray(32, 'a'),
                                    QByteArray("Jefe"),  QByteArray(100, 'k'), QByteArray(32, 'a')};
    for (const QByteArray &key : keys)
        QCOMPARE(ApiCrypto::hmacSha256(key, data).toHex(),
                 QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256).toHex());
}

void TstApiCrypto::aesGcmKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<QByteArray>("tag");
    // McGrew and Viega, "The Galois/Counter Mode of Operation", test cases 13 and 14.
    QTest::newRow("tc13-empty") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray()
                                << QByteArray() << QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b");
    // Adds one full block of text. The row before has no text at all, so its tag is the whole
    // result.
    QTest::newRow("tc14-block") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray(16, '\0')
                                << QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18")
                                << QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919");
}

void TstApiCrypto::aesGcmKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    QFETCH(QByteArray, tag);
    // The tag comes back through a pointer, apart from the ciphertext, which is the return value.
    QByteArray gotTag;
    QCOMPARE(ApiCrypto::aesGcmEncrypt(key, iv, plain, &gotTag).toHex(), cipher.toHex());
    QCOMPARE(gotTag.toHex(), tag.toHex());
    QByteArray back;
    // Decryption reports success as a bool, so an empty plaintext, as in tc13-empty, is distinct
    // from a failure.
    QVERIFY(ApiCrypto::aesGcmDecrypt(key, iv, cipher, tag, &back));
    QCOMPARE(back, plain);
    // The IV has to be 12 bytes. Another length is treated as a programming error and throws
    // instead of yielding a result.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             ApiCrypto::aesGcmEncrypt(key, QByteArray(16, '\0'), plain, &gotTag));
}

// Runs the whole chain from client key to signature on values read from a fixture. This catches
// errors that a round trip through our own encrypt and decrypt would cancel out.
void TstApiCrypto::independentVectors()
{
    QFile f(velmora::test::fixturePath(u"api/crypto_vectors.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Json v = parseJson(f.readAll());
    QVERIFY(v.is_object());
    // Two separate keys come from the one client key, and the steps below use them strictly by
    // role: encryptKey for the blob, signKey for the signature.
    const ApiKeys keys = ApiCrypto::deriveKeys(jsonText(v["client_key"]));
    QCOMPARE(keys.signKey.toHex(), QByteArray::fromStdString(v["sign_key_hex"].get<std::string>()));
    QCOMPARE(keys.encryptKey.toHex(), QByteArray::fromStdString(v["encrypt_key_hex"].get<std::string>()));
    // Checked by decrypting, because encryptText draws a new IV each time and could not reproduce
    // the stored blob.
    QCOMPARE(QString::fromUtf8(ApiCrypto::decryptText(keys.encryptKey, jsonText(v["blob"]))),
             jsonText(v["plaintext"]));
    QCOMPARE(ApiCrypto::sign(keys.signKey, jsonText(v["signing_string"])), jsonText(v["signature"]));
    // A 32-byte MAC is 256 bits; at 6 bits a character that makes 43 characters without padding.
    QCOMPARE(jsonText(v["signature"]).size(), 43);
}

void TstApiCrypto::encryptionUsesFreshIv()
{
    const QByteArray key(32, 'k');
    // Same key and same text twice: the results may differ only through the IV. Using an IV twice
    // under one key breaks the protection GCM gives, so this must hold.
    const QString a = ApiCrypto::encryptText(key, "{\"p\":\"x\"}");
    const QString b = ApiCrypto::encryptText(key, "{\"p\":\"x\"}");
    QVERIFY(a != b);
    // The blob travels in a query string, where these three characters would need escaping.
    QVERIFY(!a.contains(QLatin1Char('=')) && !a.contains(QLatin1Char('+')) && !a.contains(QLatin1Char('/')));
    // IV 12 + 9 bytes of text + tag 16 = 37 bytes -> 50 characters without padding.
    QCOMPARE(a.size(), 50);
    // The IV is carried at the front of the blob, so decryption needs nothing beyond the key and
    // the text.
    QCOMPARE(ApiCrypto::decryptText(key, a), QByteArray("{\"p\":\"x\"}"));
}

void TstApiCrypto::tamperedBlobIsRefused()
{
    const QByteArray key(32, 'k');
    // Layout of the 33 bytes: IV at 0 to 11, the five bytes of text at 12 to 16, tag at 17 to 32.
    QByteArray raw = ApiCrypto::fromBase64Url(ApiCrypto::encryptText(key, "hello"));
    // Flips one bit in the third ciphertext byte (14 - 12 = 2, counted from zero). IV and tag are
    // untouched, so the tag check has to notice it.
    raw[14] = static_cast<char>(raw[14] ^ 1);
    // A null array marks the failure. isNull is asked and not isEmpty, since an empty array could
    // also be a decrypted empty text.
    QVERIFY(ApiCrypto::decryptText(key, ApiCrypto::base64Url(raw)).isNull());
    // Five characters cannot hold the 12-byte IV and the 16-byte tag, so the length must be
    // checked before the blob is split.
    QVERIFY(ApiCrypto::decryptText(key, QStringLiteral("short")).isNull());
    // The blob is intact here and the key is wrong; this has to end in the same null result.
    QVERIFY(ApiCrypto::decryptText(QByteArray(32, 'x'), ApiCrypto::encryptText(key, "hello")).isNull());
}

// An empty error marks the valid key. The faulty rows share one message, whether the alphabet or
// the length is wrong.
void TstApiCrypto::clientKeyFormat_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");
    QTest::newRow("valid") << QStringLiteral("AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3") << QString();
    // The last character alone is exchanged, so the length is still 43 and the plus sign is what
    // gets refused.
    QTest::newRow("plus") << QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh+")
                          << QStringLiteral("client_key must be 43 base64url characters");
    QTest::newRow("slash") << QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh/")
                           << QStringLiteral("client_key must be 43 base64url characters");
    // One character less than the valid key, 42 in all.
    QTest::newRow("short") << QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh")
                           << QStringLiteral("client_key must be 43 base64url characters");
    // With the line feed the text has 44 characters. It guards against a pattern whose "$" accepts
    // a final line feed.
    QTest::newRow("line feed") << QStringLiteral("AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3\n")
                               << QStringLiteral("client_key must be 43 base64url characters");
}

void TstApiCrypto::clientKeyFormat()
{
    QFETCH(QString, key);
    QFETCH(QString, error);
    // An instance is needed here, unlike for the static helpers, because keysFor keeps the derived
    // keys for later calls.
    ApiCrypto crypto;
    try {
        const ApiKeys keys = test::runTask(crypto.keysFor(key));
        // Reached when no exception came, which is a failure for the rows that name an error.
        QVERIFY2(error.isEmpty(), "expected a format error");
        QCOMPARE(keys.signKey.size(), 32);
        // The same key hands out the same cached keys.
        QCOMPARE(test::runTask(crypto.keysFor(key)).encryptKey, keys.encryptKey);
    } catch (const FormatException &e) {
        // Also catches the opposite case: if the valid key throws, its message is compared with an
        // empty string and the test fails.
        QCOMPARE(e.message(), error);
    }
}

void TstApiCrypto::labelsMatchService()
{
    // The lengths are pinned to numbers, so a label edited in the same way on both sides can still
    // be noticed.
    QCOMPARE(std::strlen(ApiCrypto::kSignLabel), size_t(15));
    QCOMPARE(std::strlen(ApiCrypto::kEncryptLabel), size_t(14));
    // Client and fake service hold their own copies of the labels. They have to match byte for
    // byte, or the two sides would not arrive at the same keys.
    QCOMPARE(QByteArray(ApiCrypto::kSignLabel), QByteArray(fake::kSignLabel));
    QCOMPARE(QByteArray(ApiCrypto::kEncryptLabel), QByteArray(fake::kEncryptLabel));
}

void TstApiCrypto::queryEncoding_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("unreserved") << QStringLiteral("AZaz09-._~") << QStringLiteral("AZaz09-._~");
    // A space becomes %20 and not "+", and a real plus is escaped, so the two cannot be confused
    // when the query is decoded.
    QTest::newRow("space-plus") << QStringLiteral("a b+c") << QStringLiteral("a%20b%2Bc");
    QTest::newRow("reserved") << QStringLiteral("=&/?%") << QStringLiteral("%3D%26%2F%3F%25");
    // The character is encoded as its three UTF-8 bytes, with hex digits in upper case.
    QTest::newRow("cjk-upper-hex") << QStringLiteral("名") << QStringLiteral("%E5%90%8D");
}

void TstApiCrypto::queryEncoding()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(ApiCrypto::encodeQueryComponent(in), out);
}

void TstApiCrypto::signingStringLines()
{
    // The method is passed in lower case and has to come out as GET. The empty body still takes up
    // a line, which is why two line feeds follow d=abc.
    const QString s =
        ApiCrypto::signingString(QStringLiteral("get"), QStringLiteral("/api"), QStringLiteral("abc"),
                                 QString(), 1700000000, QStringLiteral("0123456789abcdef0123456789abcdef"),
                                 QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    QCOMPARE(s, QStringLiteral("GET\n/api\nd=abc\n\n1700000000\n0123456789abcdef0123456789abcdef\n"
                               "1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    // The uuid is the last of the seven parts and nothing follows it; an extra line feed would
    // change the signature.
    QVERIFY(!s.endsWith(QLatin1Char('\n')));
}

// Bad arguments throw std::logic_error, so a mistake by the caller surfaces at once and not as a
// signature the service refuses.
void TstApiCrypto::signingStringRefusesMisuse()
{
    const QString nonce = QStringLiteral("0123456789abcdef");
    // The path lacks its leading slash, while the nonce is the well-formed one from above.
    QVERIFY_THROWS_EXCEPTION(
        std::logic_error,
        ApiCrypto::signingString(QStringLiteral("GET"), QStringLiteral("api"), {}, {}, 1, nonce, {}));
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             ApiCrypto::signingString(QStringLiteral("GET"), QStringLiteral("/api"), {}, {},
                                                      1, QStringLiteral("short"), {}));
    // The same 16 characters with "!" added, so the nonce is refused for its characters and not
    // for being too short.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             ApiCrypto::signingString(QStringLiteral("GET"), QStringLiteral("/api"), {}, {},
                                                      1, QStringLiteral("0123456789abcdef!"), {}));
}

// Params and body are given as ready-made bytes, and the test expects the same bytes back after
// decryption. Key order, such as room_id before p, must therefore survive.
void TstApiCrypto::signedRequest_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("post");
    QTest::newRow("get") << QByteArray("GET") << QByteArray(R"({"p":"user@qel_chat_user_read"})") << QByteArray()
                         << false;
    QTest::newRow("post") << QByteArray("POST") << QByteArray(R"({"room_id":1,"p":"room@qel_chat_room_send"})")
                          << QByteArray(R"({"text":"hi","kind":"text"})") << true;
    // Mixes multi-byte characters, quotes, a line break, a backslash and a four-byte emoji, so any
    // re-encoding on the way through would show as a difference.
    QTest::newRow("post-utf8-escapes")
        << QByteArray("POST") << QStringLiteral(R"({"q":"名字 ~","p":"a@qel_b_c"})").toUtf8()
        << QStringLiteral(R"({"text":"你好 "引"
\ 😀"})").toUtf8() << true;
    // An empty JSON object is still a body and gets encrypted and wrapped. That differs from the
    // GET row, which passes no body at all.
    QTest::newRow("post-empty-body") << QByteArray("POST") << QByteArray(R"({"p":"a@qel_b_c"})") << QByteArray("{}")
                                     << true;
}

void TstApiCrypto::signedRequest()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, body);
    QFETCH(bool, post);
    const ApiKeys keys = ApiCrypto::deriveKeys(QStringLiteral("AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3"));
    // Time, nonce and uuid are fixed so that the signed lines can be rebuilt below. The IVs are
    // the one part that changes between calls.
    const QByteArray nonce("0123456789abcdef0123456789abcdef");
    const QByteArray uuid("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    // nullopt stands for no body and leaves request.body empty. Otherwise the optional holds a
    // view into body, which must stay alive during the call.
    const auto request = ApiCrypto::signRequest(keys, method, "/api", params,
                                                post ? std::optional<QByteArrayView>(body) : std::nullopt,
                                                1700000000, nonce, uuid);

    const QString payload = QString::fromLatin1(request.payload);
    QCOMPARE(ApiCrypto::decryptText(keys.encryptKey, payload), params);
    QCOMPARE(ApiCrypto::encodeQueryComponent(payload), payload); // needs no URL encoding
    // Stays empty for GET, so the comparison of IVs further down holds trivially in that case.
    QByteArray bodyIv;
    if (post) {
        // Exactly the compact JSON of {"xd": blob}.
        const Json wrapped = parseJson(request.body);
        QVERIFY(wrapped.is_object() && wrapped.size() == 1 && wrapped["xd"].is_string());
        // Writing the parsed object out again must give the same bytes, which excludes extra
        // spaces. This matters because the signature covers the body exactly as sent.
        QCOMPARE(QByteArray::fromStdString(compactJson(wrapped)), request.body);
        QCOMPARE(ApiCrypto::decryptText(keys.encryptKey, jsonText(wrapped["xd"])), body);
        // The first 12 bytes of the decoded blob are its IV.
        bodyIv = ApiCrypto::fromBase64Url(jsonText(wrapped["xd"])).left(12);
    } else {
        QVERIFY(request.body.isEmpty());
    }
    // Query and body are encrypted with the same key within one request, so they must not share an
    // IV.
    QVERIFY(ApiCrypto::fromBase64Url(payload).left(12) != bodyIv);

    // The seven lines, signed with an HMAC that is not ours, and the text forms agree.
    const QByteArray lines = method + "\n/api\nd=" + request.payload + "\n" + request.body + "\n1700000000\n" +
                             nonce + "\n" + uuid;
    // Uses Qt's HMAC over lines joined by hand, so an error in our signing string or HMAC cannot
    // hide on both sides.
    const QByteArray mac = QMessageAuthenticationCode::hash(lines, keys.signKey, QCryptographicHash::Sha256);
    QCOMPARE(request.signature, mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QCOMPARE(request.signature.size(), 43);
    // Builds the same lines through the QString functions. Both routes must give identical bytes
    // and the same signature, or requests signed one way would fail the other.
    const QString text = ApiCrypto::signingString(QString::fromLatin1(method), QStringLiteral("/api"), payload,
                                                  QString::fromUtf8(request.body), 1700000000,
                                                  QString::fromLatin1(nonce), QString::fromLatin1(uuid));
    QCOMPARE(text.toUtf8(), lines);
    QCOMPARE(ApiCrypto::sign(keys.signKey, text).toLatin1(), request.signature);

    // Every request draws fresh IVs.
    const auto again = ApiCrypto::signRequest(keys, method, "/api", params,
                                              post ? std::optional<QByteArrayView>(body) : std::nullopt,
                                              1700000000, nonce, uuid);
    QVERIFY(again.payload != request.payload);
}

void TstApiCrypto::httpDates_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("ms");
    // This row and the next two write one instant in the three date forms of HTTP, so they share
    // one millisecond value.
    QTest::newRow("imf-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << qint64(784111777000);
    // The year has two digits here, and 94 must be read as 1994.
    QTest::newRow("rfc850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << qint64(784111777000);
    // A day below 10 is padded with a space, so the parser has to cope with two spaces in a row.
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << qint64(784111777000);
    // In this table -1 stands for no result; parseHttpDate itself returns an empty optional.
    QTest::newRow("garbage") << QByteArray("yesterday") << qint64(-1);
    QTest::newRow("bad-month") << QByteArray("Sun, 06 Foo 1994 08:49:37 GMT") << qint64(-1);
    // The form is right but hour 25 does not exist, so matching the layout is not enough.
    QTest::newRow("bad-time") << QByteArray("Sun, 06 Nov 1994 25:49:37 GMT") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
}

void TstApiCrypto::httpDates()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, ms);
    const std::optional<qint64> got = parseHttpDate(text);
    QCOMPARE(got.value_or(-1), ms);
    // Whichever form was read, formatting yields the first one. The expected text is fixed, so a
    // new valid row must name the same instant or this check has to change.
    if (ms >= 0)
        QCOMPARE(formatHttpDate(ms), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
}

void TstApiCrypto::clockOffsetRounding_data()
{
    QTest::addColumn<qint64>("server");
    QTest::addColumn<qint64>("send");
    QTest::addColumn<qint64>("receive");
    QTest::addColumn<qint64>("offset");
    // The server's Date has whole seconds, hence the +500 to aim at the middle of its second.
    QTest::newRow("in-step") << qint64(1'000'000'000'000) << qint64(1'000'000'000'100)
                             << qint64(1'000'000'000'300) << qint64(0);
    QTest::newRow("ahead-10s") << qint64(1'000'000'010'000) << qint64(1'000'000'000'000)
                               << qint64(1'000'000'000'000)
                               << qint64(11); // (10000 + 500) / 1000 = 10.5 -> 11
    // Together with the row before, this fixes halves as rounding away from zero: 10.5 goes up to
    // 11 and -1.5 goes down to -2.
    QTest::newRow("behind-half") << qint64(1'000'000'000'000) << qint64(1'000'000'002'000)
                                 << qint64(1'000'000'002'000) << qint64(-2); // -1.5 -> -2
    // Sending and receiving are 1 ms apart, and the midpoint is cut to a whole millisecond. A
    // midpoint of 0.5 would leave 499.5 / 1000, which rounds to 0 instead of 1.
    QTest::newRow("odd-midpoint") << qint64(1'000'000'000'000) << qint64(1'000'000'000'000)
                                  << qint64(1'000'000'000'001) << qint64(1); // 500/1000 -> 1
}

void TstApiCrypto::clockOffsetRounding()
{
    QFETCH(qint64, server);
    QFETCH(qint64, send);
    QFETCH(qint64, receive);
    QFETCH(qint64, offset);
    // The offset is in whole seconds though the inputs are milliseconds, and it is positive when
    // the server is ahead.
    QCOMPARE(clockOffsetFrom(server, send, receive), offset);
}

QTEST_GUILESS_MAIN(TstApiCrypto)
#include "tst_api_crypto.moc"
