/*
 * Checks how EnvelopeCrypto opens envelopes and how device records and identities are read and
 * written, with no service or store involved. Most envelope cases build a valid envelope with
 * fresh keys, change one thing, and compare the outcome as text. Where the change touches signed
 * content the envelope is often signed again, so that a check other than the signature has to
 * refuse it. Further cases measure the size limit to the byte, open an envelope from a stored
 * fixture, and round-trip the JSON forms of PublicDevice and DeviceIdentity.
 */
#include "core/api/format_exception.h"
#include "core/json/json.h"
#include "data/e2ee/canonical_json.h"
#include "data/e2ee/envelope_crypto.h"
#include "e2ee/envelope_builder.h"
#include "support/test_paths.h"

#include <QFile>
#include <QTest>
#include <functional>

using namespace velmora;
using test::TestDevice;

namespace {

QByteArray jt(const Json &value)
{
    return QByteArray::fromStdString(compactJson(value));
}

// The mismatch rows below step off these values by one: room 41 in place of 40, and sender 10 in
// place of 9.
constexpr std::int64_t kMe = 7;
constexpr std::int64_t kRoom = 40;
// The id under which Parties::open() expects the envelope. The header carries its own copy, and
// the two must agree.
const QString kClientId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kInvalidDevice = QStringLiteral("Invalid device identity");

// Returns just the "envelope" part of the vectors. qFatal() ends the run when the file cannot be
// opened, since QVERIFY returns without a value and so cannot be used in a function that returns
// Json.
Json fixture()
{
    QFile file(velmora::test::fixturePath(u"e2ee/vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing e2ee/vectors.json");
    return parseJson(file.readAll())["envelope"];
}

// Only format errors become text; any other exception escapes and fails the test, so a refusal has
// to be of the documented type.
QString deviceFailure(const Json &record)
{
    try {
        PublicDevice::fromJson(record);
    } catch (const FormatException &e) {
        return e.message();
    }
    return QStringLiteral("accepted");
}

// The same object with every key order reversed, at every level.
Json reversed(const Json &value)
{
    // Arrays keep their order, as it is part of their meaning; only the objects inside them are
    // turned round.
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &v : value)
            out.push_back(reversed(v));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    // Walks the members backwards and appends them to a new object. This relies on Json keeping
    // insertion order: {"v":1,"keys":{"a":1,"b":2}} becomes {"keys":{"b":2,"a":1},"v":1}. With a
    // sorting object type the result would equal the input and the tests using it would prove
    // nothing.
    const auto &members = value.get_ref<const Json::object_t &>();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        out[it->first] = reversed(it->second);
    return out;
}

// Two devices of the receiving user and one sending device, with new keys for each instance.
// `identity` is initialised from `me`, so `me` must stay declared before it.
struct Parties {
    TestDevice me = test::makeDevice(kMe);
    TestDevice other = test::makeDevice(kMe);
    TestDevice sender = test::makeDevice(9);
    DeviceIdentity identity = me.identity();
    EnvelopeCrypto crypto;

    test::EnvelopeParts parts(const Json &plain = test::plainText(QStringLiteral("你好")))
    {
        test::EnvelopeParts s;
        s.roomId = kRoom;
        s.clientId = kClientId;
        s.plain = plain;
        // `me` comes second, so the wrapped key has to be found by device id and not by position.
        // The pointers refer to members, so the parts must not outlive this object.
        s.recipients = {&other, &me};
        return s;
    }
    Json open(const Json &envelope)
    {
        // The arguments are what the receiver already knows about the message. The envelope's
        // header is checked against them and cannot set them.
        return crypto.open(kClientId, envelope, identity, kMe, kRoom, sender.publicDevice());
    }
    // "opened", a format error's message, or "crypto" for the library's failure.
    QString outcome(const Json &envelope)
    {
        // Keeps the two kinds of failure apart: a format error names the rule that was broken,
        // while "crypto" means that the cryptographic step itself refused.
        try {
            open(envelope);
        } catch (const FormatException &e) {
            return e.message();
        } catch (const CryptoError &) {
            return QStringLiteral("crypto");
        }
        return QStringLiteral("opened");
    }
};

using Mutation = std::function<Json(Parties &)>;

} // namespace

// Needed to store a Mutation in a test data column, which holds its values as QVariant. It must
// stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(Mutation)

class TestEnvelopeCrypto : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An envelope sealed and signed with PyNaCl, pretty-printed in another key order.
    void opensTheIndependentlyMadeEnvelope()
    {
        const Json f = fixture();
        const DeviceIdentity identity = DeviceIdentity::decode(toQString(f["identity"].get<std::string>()));
        // The device id is not stored with the identity but derived from its keys, so this pins
        // the derivation to a value made elsewhere.
        QCOMPARE(identity.deviceId(), toQString(f["receiver_device_id"].get<std::string>()));
        const PublicDevice sender = PublicDevice::fromJson(f["sender"]);
        QCOMPARE(sender.name(), QStringLiteral("小林的电脑"));
        const Json envelope = parseStrictJson(f["text"].get<std::string>());
        // Compares the exact bytes the header must turn into. If canonicalBytes() drifted,
        // envelopes made here would still open here, while those of other implementations would
        // fail; only a fixed value shows that.
        QCOMPARE(QByteArray::fromStdString(EnvelopeCrypto::canonicalBytes(envelope["header"])).toHex(),
                 QByteArray::fromStdString(f["canonical_header_hex"].get<std::string>()));

        const Json plain = EnvelopeCrypto().open(toQString(f["client_id"].get<std::string>()), envelope,
                                                 identity, kMe, f["room_id"].get<std::int64_t>(), sender);
        // Both sides are put into canonical form first, so the key order of the decrypted message
        // plays no part.
        QCOMPARE(QByteArray::fromStdString(canonicalJson(plain)),
                 QByteArray::fromStdString(canonicalJson(f["plain"])));
    }

    void opensEnvelopes_data()
    {
        // A row holds a function and not a finished envelope, because the keys exist only once
        // opensEnvelopes() has made its Parties.
        QTest::addColumn<Mutation>("make");
        QTest::addColumn<QString>("outcome");
        const auto built = [](Parties &p) { return test::buildEnvelope(p.sender, p.parts()); };

        QTest::newRow("as built") << Mutation(built) << "opened";
        // Unknown header members are accepted as long as they are signed; the non-ASCII note also
        // takes the canonical form through UTF-8.
        QTest::newRow("extra header key") << Mutation([](Parties &p) {
            auto s = p.parts();
            s.extraHeader = Json{{"sent_at", 1700000000}, {"note", "ü"}};
            return test::buildEnvelope(p.sender, s);
        }) << "opened";
        // The counterpart: a header member the reader does not know is still covered by the
        // signature, so going from 1700000000 to 1700000001 breaks it.
        QTest::newRow("extra header key changed") << Mutation([](Parties &p) {
            auto s = p.parts();
            s.extraHeader = Json{{"sent_at", 1700000000}};
            Json e = test::buildEnvelope(p.sender, s);
            e["header"]["sent_at"] = 1700000001;
            return e;
        }) << "Invalid sender signature";
        // The signature covers the canonical bytes, so the order in which members arrive is
        // irrelevant.
        QTest::newRow("keys reordered everywhere")
            << Mutation([built](Parties &p) { return reversed(built(p)); }) << "opened";
        // A float is refused before the (here also broken) signature is looked at.
        QTest::newRow("float in the header") << Mutation([built](Parties &p) {
            Json e = built(p);
            e["header"]["sent_at"] = 1.5;
            return e;
        }) << "Noncanonical encrypted payload";
        // 0.0 equals a whole number but is still refused, so the rule goes by number type and not
        // by value. It also reaches beyond the header, into the key table.
        QTest::newRow("float among the keys") << Mutation([built](Parties &p) {
            Json e = built(p);
            e["keys"]["x"] = 0.0;
            return e;
        }) << "Noncanonical encrypted payload";
        // Built and signed with the other id, so the signature holds. Only the comparison with the
        // expected id keeps an envelope from being attached to a different message.
        QTest::newRow("client id mismatch, valid signature") << Mutation([](Parties &p) {
            auto s = p.parts();
            s.clientId = QStringLiteral("ffffffffffffffffffffffffffffffff");
            return test::buildEnvelope(p.sender, s);
        }) << "Encrypted context mismatch";
        // Each row replaces one header field and signs again, which leaves the context comparison
        // to refuse it. The text "1" shows that the version must match in type as well as in
        // value.
        for (const auto &[name, key, value] : std::vector<std::tuple<const char *, const char *, Json>>{
                 {"version 2", "v", 2},
                 {"version as text", "v", "1"},
                 {"other purpose", "purpose", "file"},
                 {"other room", "room_id", 41},
                 {"other sender", "sender_id", 10},
                 {"other sender device", "sender_device", std::string(64, 'a')},
             }) {
            // The lambda takes its own copies of key and value, since it runs in opensEnvelopes(),
            // long after the vector of this loop is gone.
            QTest::newRow(name) << Mutation([key = std::string(key), value = value, built](Parties &p) {
                Json e = built(p);
                e["header"][key] = value;
                test::signEnvelope(e, p.sender);
                return e;
            }) << "Encrypted context mismatch";
        }
        QTest::newRow("signed by another key") << Mutation([built](Parties &p) {
            Json e = built(p);
            // Copies the sender and swaps only the signing secret. User, device id and public keys
            // still match, so nothing but the signature can give it away.
            TestDevice impostor = p.sender;
            impostor.signSecret = test::makeDevice(9).signSecret;
            test::signEnvelope(e, impostor);
            return e;
        }) << "Invalid sender signature";
        // A signature that cannot be decoded is reported like a wrong one, so callers have a
        // single case to handle.
        QTest::newRow("signature not base64") << Mutation([built](Parties &p) {
            Json e = built(p);
            e["signature"] = "not base64!";
            return e;
        }) << "Invalid sender signature";
        // The device is named in the header but has no entry under "keys". The next row has it the
        // other way round, so both the listing and the key are required.
        QTest::newRow("listed without a key") << Mutation([](Parties &p) {
            auto s = p.parts();
            s.recipients = {&p.other};
            s.listedWithoutKey = {p.me.deviceId()};
            return test::buildEnvelope(p.sender, s);
        }) << "Message not addressed to this device";
        QTest::newRow("a key but not listed") << Mutation([built](Parties &p) {
            Json e = built(p);
            e["header"]["devices"] = Json::array({p.other.deviceId().toStdString()});
            test::signEnvelope(e, p.sender);
            return e;
        }) << "Message not addressed to this device";
        QTest::newRow("sealed to another device") << Mutation([built](Parties &p) {
            Json e = built(p);
            const std::string mine = p.me.deviceId().toStdString();
            // Puts the key sealed for the other device under this one's id. Listing and lookup now
            // succeed, and the failure comes from unsealing, hence "crypto".
            e["keys"][mine] = e["keys"][p.other.deviceId().toStdString()];
            test::signEnvelope(e, p.sender);
            return e;
        }) << "crypto";
        QTest::newRow("ciphertext altered") << Mutation([built](Parties &p) {
            Json e = built(p);
            std::string cipher = base64Decode(e["ciphertext"].get<std::string>())->toStdString();
            // Flips the lowest bit of the first byte. The envelope is signed again afterwards, so
            // the damage must be caught while decrypting and not by the signature.
            cipher[0] = char(cipher[0] ^ 1);
            e["ciphertext"] = test::base64Of(cipher);
            test::signEnvelope(e, p.sender);
            return e;
        }) << "crypto";
        // The array [1] is sealed and signed correctly, so its shape can be judged only after
        // decryption.
        QTest::newRow("plain message not an object")
            << Mutation([](Parties &p) { return test::buildEnvelope(p.sender, p.parts(Json::array({1}))); })
            << "Malformed encrypted payload";
        // Not signed again, yet the answer is not about the signature: the shape is checked before
        // it.
        QTest::newRow("header not an object") << Mutation([built](Parties &p) {
            Json e = built(p);
            e["header"] = "header";
            return e;
        }) << "Malformed encrypted payload";
    }
    void opensEnvelopes()
    {
        QFETCH(Mutation, make);
        QFETCH(QString, outcome);
        // One instance serves both calls, as the envelope can be opened only with the keys it was
        // built with.
        Parties parties;
        QCOMPARE(parties.outcome(make(parties)), outcome);
    }

    void reorderedKeysGiveTheSameBytes()
    {
        Parties p;
        const Json envelope = test::buildEnvelope(p.sender, p.parts());
        // Covers the whole envelope, signature and key table included, where the row above covers
        // the outcome of opening.
        QCOMPARE(EnvelopeCrypto::canonicalBytes(reversed(envelope)),
                 EnvelopeCrypto::canonicalBytes(envelope));
        QCOMPARE(jt(p.open(reversed(envelope))["message"]), jt(Json("你好")));
    }

    // The bound holds at exactly 65000 canonical bytes and refuses one more.
    void sizeLimitIsExact()
    {
        Parties p;
        // Gives envelopes that differ in canonical size only by the padding: "x" takes one byte,
        // and the sealed parts keep their length from one build to the next. With a base of 1200
        // bytes, for example, a pad of 63800 lands on 65000 exactly.
        const auto withPad = [&](std::size_t length) {
            auto s = p.parts();
            s.extraHeader = Json{{"pad", std::string(length, 'x')}};
            return test::buildEnvelope(p.sender, s);
        };
        const std::size_t base = EnvelopeCrypto::canonicalBytes(withPad(0)).size();
        const Json atLimit = withPad(kEnvelopeSizeLimit - base);
        QCOMPARE(EnvelopeCrypto::canonicalBytes(atLimit).size(), kEnvelopeSizeLimit);
        QCOMPARE(p.outcome(atLimit), QStringLiteral("opened"));
        const Json over = withPad(kEnvelopeSizeLimit - base + 1);
        // The padding is in the header and properly signed, so size is the only reason left to
        // refuse this one.
        QCOMPARE(p.outcome(over), QStringLiteral("Encrypted payload too large"));

        // The signature member counts whatever it holds, and also as the only member.
        Json bulky = withPad(0);
        // The canonical size without the signature's value, which the loop then fills up with a
        // value of its own.
        const std::size_t rest = base - EnvelopeCrypto::canonicalBytes(bulky["signature"]).size();
        for (const std::size_t extra : {std::size_t(0), std::size_t(1)}) {
            // An array holding one string costs 4 bytes beyond the text: two brackets and two
            // quotes. Taking them off along with `rest` brings the total to the limit, and `extra`
            // pushes it one over.
            bulky["signature"] = Json::array({std::string(kEnvelopeSizeLimit - rest - 4 + extra, 'x')});
            QCOMPARE(EnvelopeCrypto::canonicalBytes(bulky).size(), kEnvelopeSizeLimit + extra);
            // At the limit the size check passes and the array is refused as a signature; one byte
            // more and the size is reported first.
            QCOMPARE(p.outcome(bulky), extra ? QStringLiteral("Encrypted payload too large")
                                             : QStringLiteral("Invalid sender signature"));
            // Here 16 bytes surround the text: two braces, the name with its quotes (11), the
            // colon, and the two quotes of the value. At the limit the envelope is refused for its
            // missing members instead.
            const Json lone{{"signature", std::string(kEnvelopeSizeLimit - 16 + extra, 'x')}};
            QCOMPARE(EnvelopeCrypto::canonicalBytes(lone).size(), kEnvelopeSizeLimit + extra);
            QCOMPARE(p.outcome(lone), extra ? QStringLiteral("Encrypted payload too large")
                                            : QStringLiteral("Malformed encrypted payload"));
        }
    }

    void readsAndWritesDeviceRecords_data()
    {
        // The field replaced in a whole record of user 9, and its new value as JSON text.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("outcome");
        const auto text = [](const std::string &s) {
            return QByteArray::fromStdString(compactJson(Json(s)));
        };
        const TestDevice d = test::makeDevice(9);
        QTest::newRow("whole") << QString() << QByteArray() << "accepted";
        QTest::newRow("null name") << "name" << QByteArray("null") << "accepted";
        // A key must decode to exactly 32 bytes; this row and the next miss that by one on either
        // side.
        QTest::newRow("box key of 31 bytes")
            << "box_key" << text(base64Encode(d.boxPublic.data(), 31)) << kInvalidDevice;
        QTest::newRow("sign key of 33 bytes")
            << "sign_key" << text(test::base64Of(std::string(33, 'k'))) << kInvalidDevice;
        // "upper" is a marker and not JSON. The device is made in the test function, so its
        // upper-case id cannot be written down here.
        QTest::newRow("upper-case device id") << "device_id" << QByteArray("upper") << kInvalidDevice;
        // A well-formed id, but of the device made here, while the record tested holds another
        // device's keys. The id has to be checked against the keys, or a record could claim any
        // id.
        QTest::newRow("another device's id")
            << "device_id" << text(d.deviceId().toStdString()) << kInvalidDevice;
        QTest::newRow("user 0") << "user_id" << QByteArray("0") << kInvalidDevice;
        QTest::newRow("user id as text") << "user_id" << QByteArray("\"9\"") << kInvalidDevice;
        QTest::newRow("key not text") << "box_key" << QByteArray("5") << kInvalidDevice;
        QTest::newRow("name not text") << "name" << QByteArray("5") << kInvalidDevice;
    }
    void readsAndWritesDeviceRecords()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, value);
        QFETCH(QString, outcome);
        const TestDevice d = test::makeDevice(9);
        Json record = d.record(QStringLiteral("书房"));
        // The marker is handled before the general case, because parseJson() would not accept it
        // as a value.
        if (value == "upper")
            record["device_id"] = d.deviceId().toUpper().toStdString();
        else if (!field.isEmpty())
            record[field.toStdString()] = parseJson(value);
        QCOMPARE(deviceFailure(record), outcome);
        if (outcome == QLatin1String("accepted") && field.isEmpty()) {
            const PublicDevice device = PublicDevice::fromJson(record);
            QCOMPARE(device.userId(), std::int64_t(9));
            QCOMPARE(device.name(), QStringLiteral("书房"));
            const Json written = device.toJson();
            QCOMPARE(jt(written), jt(record));
            std::vector<std::string> keys;
            for (const auto &[key, v] : written.items())
                keys.push_back(key);
            // The order of the written members is fixed along with their names; `name` comes last
            // and is written with the rest.
            QCOMPARE(keys, (std::vector<std::string>{"user_id", "device_id", "box_key", "sign_key", "name"}));
        }
        // A null name is allowed and reads as an empty string.
        if (outcome == QLatin1String("accepted") && field == QLatin1String("name"))
            QCOMPARE(PublicDevice::fromJson(record).name(), QString());
    }

    void identityRoundTripsAndReleases()
    {
        DeviceIdentity first = DeviceIdentity::generate();
        const DeviceIdentity second = DeviceIdentity::generate();
        QVERIFY(first.deviceId() != second.deviceId());
        // The public record and the identity must derive the same id from the same keys, as
        // senders address a device by the former and it recognises itself by the latter.
        QCOMPARE(PublicDevice::ofIdentity(kMe, first).deviceId(), first.deviceId());
        QCOMPARE(PublicDevice::ofIdentity(kMe, first).name(), QString());

        const QString text = first.encode();
        const Json stored = parseJson(text);
        std::vector<std::string> keys;
        for (const auto &[key, v] : stored.items())
            keys.push_back(key);
        QCOMPARE(keys, (std::vector<std::string>{"box_public", "box_secret", "sign_public", "sign_secret"}));
        QCOMPARE(base64Decode(stored["sign_secret"].get<std::string>())->size(), 64);
        const DeviceIdentity back = DeviceIdentity::decode(text);
        QCOMPARE(back.deviceId(), first.deviceId());
        // Encoding the decoded identity gives the same text, so nothing is lost or reordered when
        // it is stored again.
        QCOMPARE(back.encode(), text);

        // A stored secret of the wrong length is refused.
        Json shortSecret = stored;
        // The bytes are taken from the public key, which does not matter here: only the length of
        // 31 is at issue.
        shortSecret["box_secret"] = base64Encode(first.boxPublic().data(), 31);
        QVERIFY_THROWS_EXCEPTION(FormatException, DeviceIdentity::decode(compactJsonText(shortSecret)));

        first.release();
        QVERIFY(first.isReleased());
        // A released identity must throw here; returning text would let a caller overwrite the
        // stored keys with ones that no longer work.
        QVERIFY_THROWS_EXCEPTION(CryptoError, first.encode());
    }

    // The envelope is valid and addressed to this device, so the release is the only cause of
    // failure. It shows as "crypto", the same outcome as damaged ciphertext.
    void releasedIdentityOpensNothing()
    {
        Parties p;
        const Json envelope = test::buildEnvelope(p.sender, p.parts());
        p.identity.release();
        QCOMPARE(p.outcome(envelope), QStringLiteral("crypto"));
    }
};

// Defines main(), so this source builds into a test program of its own, separate from the chat
// encryption tests.
QTEST_GUILESS_MAIN(TestEnvelopeCrypto)
#include "tst_envelope_crypto.moc"
