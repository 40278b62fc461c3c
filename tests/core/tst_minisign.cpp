/*
 * Checks that Minisign::verify accepts a file only when signature, key and announced version fit
 * together, and that each refusal carries its own message. One table drives most of it:
 * verification_data combines fixture files, some with a line exchanged by withLine, and
 * verification runs each row through verifyMessage, which turns the exception into text that can
 * be compared. Two further slots cover the call without a key and a file that does not exist.
 */
#include "core/minisign/minisign.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

QString fixture(const QString &name)
{
    return velmora::test::fixturePath(u"minisign/") + name;
}

QString fixtureText(const QString &name)
{
    QFile file(fixture(name));
    // qFatal ends the whole run, so a missing fixture cannot pass for a refused signature.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// Keys and signatures are handed over as base64 of the whole minisign text, whose own lines hold
// base64 again. This adds the outer layer.
QString b64(const QByteArray &text)
{
    return QString::fromLatin1(text.toBase64());
}

// The error message of a verification, or the empty text when it was accepted.
QString verifyMessage(const QString &file, const QString &signature, const QString &version,
                      const QString &key)
{
    // Only MinisignException becomes a message. An exception of an unrelated type leaves this
    // function and fails the test instead of looking like a verdict on the signature.
    try {
        Minisign::verify(file, signature, version, key);
        return {};
    } catch (const MinisignException &e) {
        return e.message();
    }
}

// The decoded fixture signature with one line replaced.
QString withLine(const QString &signatureFixture, int index, const QString &line)
{
    // Takes off the outer base64 layer to reach the lines. Counted from 0 they are the untrusted
    // comment, the signature, the trusted comment and the global signature; index must name an
    // existing line. Nothing is signed again, so the result serves for refusals.
    QStringList lines =
        QString::fromUtf8(QByteArray::fromBase64(fixtureText(signatureFixture).toLatin1())).split('\n');
    lines[index] = line;
    return b64(lines.join('\n').toUtf8());
}

} // namespace

class TestMinisign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The message column holds the exact text of the refusal; an empty one means the signature
    // must be accepted.
    void verification_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");

        const QString payload = fixture("payload.bin");
        const QString key = fixtureText("key.pub.b64");
        const QString prehashed = fixtureText("prehashed.minisig.b64");
        const QString legacy = fixtureText("legacy.minisig.b64");
        // clang-format off
        QTest::newRow("prehashed accepted") << payload << prehashed << "2.7.50" << key << "";
        // Minisign knows two forms: the legacy one signs the file's bytes, the prehashed one signs
        // their BLAKE2b hash. Both must pass for the same payload.
        QTest::newRow("legacy accepted") << payload << legacy << "2.7.50" << key << "";
        QTest::newRow("blank lines dropped") << payload << fixtureText("blank_lines.minisig.b64") << "2.7.50" << key << "";
        // File, signature and key are those of the accepted row; only the announced version
        // differs from the one in the trusted comment.
        QTest::newRow("other version announced") << payload << prehashed << "2.7.51" << key
            << "signed for version 2.7.50, announced 2.7.51";
        QTest::newRow("no version field") << payload << fixtureText("no_version.minisig.b64") << "2.7.50" << key
            << "signed for version null, announced 2.7.50";
        // The text after the colon is taken as it stands, so " 2.7.50" differs from "2.7.50". The
        // message shows it by its double space.
        QTest::newRow("space after colon") << payload << fixtureText("spaced_version.minisig.b64") << "2.7.50" << key
            << "signed for version  2.7.50, announced 2.7.50";
        QTest::newRow("tampered file prehashed") << fixture("payload_tampered.bin") << prehashed << "2.7.50" << key
            << "file signature invalid";
        QTest::newRow("tampered file legacy") << fixture("payload_tampered.bin") << legacy << "2.7.50" << key
            << "file signature invalid";
        // The global signature covers the trusted comment, so an edited comment is refused
        // although the payload is the untouched one.
        QTest::newRow("tampered trusted comment") << payload << fixtureText("tampered_comment.minisig.b64") << "2.7.99"
            << key << "comment signature invalid";
        // Key and signature each carry a key id. Differing ids are reported as such, not as an
        // invalid signature.
        QTest::newRow("signed by another key") << payload << fixtureText("other_key.minisig.b64") << "2.7.50" << key
            << "key id mismatch";
        QTest::newRow("another key given") << payload << prehashed << "2.7.50" << fixtureText("other_key.pub.b64")
            << "key id mismatch";
        QTest::newRow("wrong algorithm") << payload << fixtureText("bad_algorithm.minisig.b64") << "2.7.50" << key
            << "bad signature";
        QTest::newRow("signature not base64") << payload << "not*base64" << "2.7.50" << key << "not base64 text";
        // The outer base64 is valid here, but the decoded bytes are not UTF-8; both faults share
        // one message.
        QTest::newRow("signature not utf-8") << payload << b64("\xff\xfe\xfd") << "2.7.50" << key << "not base64 text";
        QTest::newRow("key not base64") << payload << prehashed << "2.7.50" << "%%%" << "not base64 text";
        // Now the outer layer decodes and the key line inside does not, which gives "bad payload"
        // instead of "not base64 text".
        QTest::newRow("key line not base64") << payload << prehashed << "2.7.50"
            << b64("untrusted comment: k\n!!!\n") << "bad payload";
        QTest::newRow("key without key line") << payload << prehashed << "2.7.50"
            << b64("untrusted comment: k\n") << "bad public key";
        // 42 bytes is the proper length of a minisign public key: 2 for the algorithm, 8 for the
        // key id, 32 for the key. So the length passes and the algorithm "xx" is what gets
        // refused.
        QTest::newRow("key of wrong algorithm") << payload << prehashed << "2.7.50"
            << b64("untrusted comment: k\n" + QByteArray(42, 'x').toBase64() + "\n") << "bad public key";
        QTest::newRow("three lines") << payload << b64("untrusted comment: a\nAAAA\ntrusted comment: x\n") << "2.7.50"
            << key << "bad signature layout";
        QTest::newRow("trusted comment without space") << payload << withLine("prehashed.minisig.b64", 2,
            "trusted comment:version:2.7.50") << "2.7.50" << key << "bad signature layout";
        QTest::newRow("first line not untrusted comment") << payload << withLine("prehashed.minisig.b64", 0,
            "comment: x") << "2.7.50" << key << "bad signature layout";
        QTest::newRow("signature line not base64") << payload << withLine("prehashed.minisig.b64", 1, "@@")
            << "2.7.50" << key << "bad payload";
        // These ten bytes cover the algorithm and the key id, with nothing left for the 64 bytes
        // of the signature.
        QTest::newRow("signature line too short") << payload << withLine("prehashed.minisig.b64", 1,
            QString::fromLatin1(QByteArray("ED12345678").toBase64())) << "2.7.50" << key << "bad signature";
        // One byte short of the 64 of an Ed25519 signature.
        QTest::newRow("global signature too short") << payload << withLine("prehashed.minisig.b64", 3,
            QString::fromLatin1(QByteArray(63, 'g').toBase64())) << "2.7.50" << key << "bad global signature";
        // clang-format on
    }

    void verification()
    {
        QFETCH(QString, file);
        QFETCH(QString, signature);
        QFETCH(QString, version);
        QFETCH(QString, key);
        QFETCH(QString, message);
        QCOMPARE(verifyMessage(file, signature, version, key), message);
    }

    void textFormAndBuiltInKey()
    {
        // The fixtures are not signed by the release key.
        try {
            // Without a fourth argument the built-in key is used.
            Minisign::verify(fixture("payload.bin"), fixtureText("prehashed.minisig.b64"), "2.7.50");
            // Reached only when verify returns without throwing.
            QFAIL("accepted a signature of a foreign key");
        } catch (const MinisignException &e) {
            QCOMPARE(e.toString(), QStringLiteral("MinisignException: key id mismatch"));
        }
    }

    void missingFileIsAFileError()
    {
        QTemporaryDir dir;
        // Signature, version and key are a set accepted elsewhere, so the absent file is the only
        // possible cause of the exception.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Minisign::verify(dir.filePath("absent.exe"),
                                                                      fixtureText("prehashed.minisig.b64"),
                                                                      "2.7.50", fixtureText("key.pub.b64")));
    }
};

QTEST_GUILESS_MAIN(TestMinisign)
#include "tst_minisign.moc"
