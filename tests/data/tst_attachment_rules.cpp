/*
 * Pins down the rules for attachments: which combinations of name, size and kind are refused, the
 * text shown for a refusal, the MIME type and safe name derived from a file name, and the
 * decryption of an encrypted file. The rules are called directly, with no service and no disk
 * access beyond one JSON fixture. Table-driven tests take their rows from the matching _data()
 * slot, which Qt Test runs first. The decryption failures start from the file that decrypts
 * correctly and spoil one thing at a time.
 */
#include "core/api/format_exception.h"
#include "data/attachment_rules.h"
#include "l10n/app_localizations.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QFile>
#include <QTest>

using namespace velmora;

namespace {

// Turns the exception into a value for the table: the reason when refused, a null string when
// accepted, which compares equal to the empty strings in the rows. It stands outside the test
// class because the slot named validateAttachment would hide the function under test.
QString rejection(const QString &name, qint64 size, const QString &kind)
{
    try {
        validateAttachment(name, size, kind);
        return {};
    } catch (const AttachmentRejected &rejected) {
        return rejected.reason();
    }
}

// The fixture holds the plaintext in Base64, the encrypted file as JSON text inside a string, and
// the encryption descriptor as an object.
Json encryptedFixture()
{
    QFile file(velmora::test::fixturePath(u"attachments/encrypted.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing encrypted.json");
    return parseJson(file.readAll());
}

QByteArray base64Of(const Json &value)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()));
}

} // namespace

class TestAttachmentRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validateAttachment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("upper-case image extension") << "a.JPG" << qint64(10) << "image"
                                                    << "";
        QTest::newRow("heic image") << "photo.heic" << qint64(10) << "image"
                                    << "type";
        QTest::newRow("mov video") << "clip.mov" << qint64(10) << "video"
                                   << "type";
        QTest::newRow("mp4 video") << "clip.mp4" << qint64(10) << "video"
                                   << "";
        // The name limit counts the extension: 176 letters plus the four characters of .txt make
        // 180, which passes, and one more letter is refused.
        QTest::newRow("180 chars") << QString(176, u'a') + ".txt" << qint64(1) << "file"
                                   << "";
        QTest::newRow("181 chars") << QString(177, u'a') + ".txt" << qint64(1) << "file"
                                   << "name";
        QTest::newRow("empty name") << "" << qint64(1) << "file"
                                    << "name";
        QTest::newRow("tab") << "a\tb.txt" << qint64(1) << "file"
                             << "name";
        QTest::newRow("slash") << "a/b.txt" << qint64(1) << "file"
                               << "name";
        QTest::newRow("backslash") << "a\\b.txt" << qint64(1) << "file"
                                   << "name";
        QTest::newRow("delete char") << "a\x7f.txt" << qint64(1) << "file"
                                     << "name";
        // Limits are inclusive and depend on the kind. 1,048,576 bytes is 1 MiB and passes for
        // voice; one byte more is refused as voice, not tooLarge. Files go up to 20 MiB, and
        // 8,388,609 is one byte over 8 MiB for images.
        QTest::newRow("voice at limit") << "v.m4a" << qint64(1'048'576) << "voice"
                                        << "";
        QTest::newRow("voice over limit") << "v.m4a" << qint64(1'048'577) << "voice"
                                          << "voice";
        QTest::newRow("voice wrong type") << "v.mp3" << qint64(10) << "voice"
                                          << "voice";
        QTest::newRow("file at limit") << "f.bin" << qint64(20'971'520) << "file"
                                       << "";
        QTest::newRow("file over limit") << "f.bin" << qint64(20'971'521) << "file"
                                         << "tooLarge";
        QTest::newRow("image over limit") << "p.png" << qint64(8'388'609) << "image"
                                          << "tooLarge";
        // Both faults are present here, so the row fixes the order: the size is tested before the
        // name.
        QTest::newRow("empty beats bad name") << "a/b" << qint64(0) << "file"
                                              << "empty";
    }
    void validateAttachment()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QCOMPARE(rejection(name, size, kind), reason);
    }

    // The flag picks Chinese (true) or English (false). Reasons without a text of their own, such
    // as whatever, fall back to the general not-sent message; in English, voice gives that same
    // message.
    void rejectionTexts()
    {
        QCOMPARE(attachmentRejectedText(true, AttachmentRejected(QStringLiteral("tooLarge"))),
                 QStringLiteral("文件最大支持 20 MB"));
        QCOMPARE(attachmentRejectedText(false, AttachmentRejected(QStringLiteral("voice"))),
                 QStringLiteral("Not sent"));
        QCOMPARE(attachmentRejectedText(false, AttachmentRejected(QStringLiteral("whatever"))),
                 QStringLiteral("Not sent"));
        QCOMPARE(attachmentRejectedText(true, AttachmentRejected(QStringLiteral("whatever"))),
                 QStringLiteral("发送失败"));
        // The text table decides, whatever the application's current locale.
        QCOMPARE(attachmentRejectedText(AppLocalizationsZh(), AttachmentRejected(QStringLiteral("count"))),
                 QStringLiteral("一条消息最多放 20 个图片或文件"));
        QCOMPARE(attachmentRejectedText(AppLocalizationsEn(), AttachmentRejected(QStringLiteral("count"))),
                 QStringLiteral("A message holds up to 20 pictures or files"));
        QCOMPARE(attachmentRejectedText(*lookupAppLocalizations(QStringLiteral("zh-Hant-TW")),
                                        AttachmentRejected(QStringLiteral("folderLink"))),
                 QStringLiteral("文件夹包含链接或特殊文件，请移除后再发送"));
    }

    void mimeTypeFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("jpeg upper") << "A.JPEG"
                                    << "image/jpeg";
        QTest::newRow("m4a") << "voice.m4a"
                             << "audio/mp4";
        // Only a dot inside the last path segment, and not at its start, begins an extension:
        // .bashrc and dir.png/file both get the general type, and a.tar.zip is judged by its last
        // part.
        QTest::newRow("no extension") << "README"
                                      << "application/octet-stream";
        QTest::newRow("dot file") << ".bashrc"
                                  << "application/octet-stream";
        QTest::newRow("dot in folder") << "dir.png/file"
                                       << "application/octet-stream";
        QTest::newRow("double") << "a.tar.zip"
                                << "application/zip";
    }
    void mimeTypeFor()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(velmora::mimeTypeFor(name), type);
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("reserved") << "a:b?.txt"
                                  << "a_b_.txt";
        // Ten characters in, ten underscores out: each reserved or control character is replaced
        // singly, not in runs.
        QTest::newRow("all reserved") << "<>:\"/\\|?*\x01"
                                      << "__________";
        QTest::newRow("blanks") << "   "
                                << "file";
        QTest::newRow("dot dot") << ".."
                                 << "file";
        QTest::newRow("dot") << " . "
                             << "file";
        // Only the slashes change here. Dots give way to the fallback name just when nothing else
        // is left, as in the rows above.
        QTest::newRow("traversal") << "../../etc/passwd"
                                   << ".._.._etc_passwd";
        // 196 + 4 characters shrink to 116 + 4: the extension survives and the stem gives way to
        // the limit of 120.
        QTest::newRow("200 chars") << QString(196, u'x') + ".pdf" << QString(116, u'x') + ".pdf";
        // 120 CJK characters are 360 UTF-8 bytes: the front is cut to fit 200 bytes.
        QTest::newRow("cjk") << QString(130, QChar(0x6587)) + ".docx" << QString(65, QChar(0x6587)) + ".docx";
        // Each emoji takes two UTF-16 units and four UTF-8 bytes, so the input is 60 + 60 + 4 =
        // 124 units but only 184 bytes. The 120-unit limit therefore does the cutting, and the
        // safe column holds just the ending that must survive.
        QTest::newRow("astral never split")
            << QString(60, u'a') +
                   QString(30, QChar(0xD83D)).replace(QString(1, QChar(0xD83D)), QStringLiteral("😀")) + ".png"
            << QString(30, QChar(0xD83D)).replace(QString(1, QChar(0xD83D)), QStringLiteral("😀")) +
                   QString() + ".png";
    }
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        const QString result = velmora::safeFileName(name);
        QVERIFY(result.toUtf8().size() <= 200);
        QVERIFY(result.size() <= 120);
        // A low surrogate in front would mean that the cut went through a pair. The emptiness test
        // comes first because at(0) needs a character.
        QVERIFY(!result.isEmpty() && !result.at(0).isLowSurrogate());
        if (QTest::currentDataTag() != QLatin1String("astral never split"))
            QCOMPARE(result, safe);
        else
            QVERIFY(result.endsWith(safe));
    }

    void decryptsIndependentlyMadeFile()
    {
        const Json fixture = encryptedFixture();
        const QByteArray plain = base64Of(fixture["plain"]);
        const QByteArray file = QByteArray::fromStdString(fixture["file"].get<std::string>());
        const QByteArray result =
            test::runTask(decryptAttachmentBytes(file, fixture["encryption"], plain.size()));
        QCOMPARE(result, plain);
    }

    void decryptionFailures_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        // The version must be the right number in the right type: 2 and the text "1" fail alike.
        QTest::newRow("version 2") << "v2"
                                   << "Invalid encrypted file";
        QTest::newRow("version as text") << "vtext"
                                         << "Invalid encrypted file";
        QTest::newRow("not json") << "garbage"
                                  << "Invalid encrypted file";
        QTest::newRow("short key") << "shortkey"
                                   << "Invalid encrypted file";
        QTest::newRow("wrong size") << "size"
                                    << "Invalid encrypted file size";
        // auth is a label of this test only, standing for AttachmentDecryptionFailed, which is
        // caught separately from FormatException.
        QTest::newRow("tampered tag") << "tamper"
                                      << "auth";
        QTest::newRow("other client id") << "clientid"
                                         << "auth";
    }
    void decryptionFailures()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        Json fixture = encryptedFixture();
        qint64 size = base64Of(fixture["plain"]).size();
        // The file is parsed so that a single field can be changed and the rest written back.
        Json envelope = parseJson(fixture["file"].get<std::string>());
        Json encryption = fixture["encryption"];
        QByteArray file;
        if (change == QLatin1String("v2"))
            envelope["v"] = 2;
        if (change == QLatin1String("vtext"))
            envelope["v"] = "1";
        if (change == QLatin1String("shortkey"))
            encryption["key"] = "AAEC";
        if (change == QLatin1String("size"))
            size += 1;
        if (change == QLatin1String("clientid"))
            encryption["client_id"] = "ffffffffffffffffffffffffffffffff";
        if (change == QLatin1String("tamper")) {
            QByteArray cipher = base64Of(envelope["ciphertext"]);
            // Flipping the lowest bit of the last byte keeps the length and the Base64 valid, so
            // only authentication can notice it.
            cipher[cipher.size() - 1] = char(cipher.at(cipher.size() - 1) ^ 1);
            envelope["ciphertext"] = cipher.toBase64().toStdString();
        }
        file = change == QLatin1String("garbage") ? QByteArray("not json")
                                                  : QByteArray::fromStdString(compactJson(envelope));
        try {
            test::runTask(decryptAttachmentBytes(file, encryption, size));
            QFAIL("expected a failure");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), error);
        } catch (const AttachmentDecryptionFailed &) {
            QCOMPARE(QStringLiteral("auth"), error);
        }
    }
};

QTEST_GUILESS_MAIN(TestAttachmentRules)
#include "tst_attachment_rules.moc"
