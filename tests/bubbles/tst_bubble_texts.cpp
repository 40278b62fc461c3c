// What the bubbles say and how large they are, as tables of cases.
#include "core/api/api_exception.h"
#include "data/bubble_texts.h"
#include "data/chat_models.h"
#include "l10n/app_localizations.h"
#include "realtime/message_preview.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTemporaryDir>

using namespace velmora;

namespace {

// The two languages live for the whole run, so texts() can hand out references to them and the
// cases can pass them straight to the functions under test.
const AppLocalizationsZh zh;
const AppLocalizationsEn en;

const AppLocalizations &texts(bool chinese)
{
    // The cast on one branch gives both branches the common base type. Without it the conditional
    // would have two sibling classes and no type to settle on. The result stays a reference to zh
    // or en, and nothing is copied.
    return chinese ? static_cast<const AppLocalizations &>(zh) : en;
}

// Builds an attachment for the size cases. Zero stands for "not given": that side is left unset
// rather than stored as 0, so sized(500, 0) has a width and no height.
Attachment sized(qint64 w, qint64 h)
{
    Attachment a;
    if (w)
        a.width = w;
    if (h)
        a.height = h;
    return a;
}

// Makes a real PNG of the given pixel size as base64 text, the form decodeCardIcon() takes. A new
// QImage holds undefined pixels, hence the fill. The buffer must be open for writing before
// save(), and base64 is plain ASCII, so reading it as Latin-1 loses nothing.
QString pngBase64(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(buffer.data().toBase64());
}

} // namespace

// Checks the pure text and size functions behind the bubbles, with no window and no service. Qt
// Test calls each "_data" slot first to fill a table, then runs the slot of the same name once per
// row, where QFETCH reads the columns by name. Slots without a table run once with their cases
// inline. The test object keeps no state between rows, so a case can be added or moved freely as
// long as its values follow the column order and types.
class TestBubbleTexts : public QObject {
    Q_OBJECT
private slots:
    // The expected widths are a share of the list held between 160 and 520: 700 × 0.62 = 434 in
    // the 1000 window, 300 × 0.68 = 204 in the 600 one. A list of 100 would give 68 and is raised
    // to 160; one of 2000 would give 1240 and is cut to 520. With no list the window stands in for
    // it: 720 × 0.62 = 446.4.
    void maxWidths_data()
    {
        QTest::addColumn<double>("list");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("expected");
        QTest::newRow("700 in 1000") << 700.0 << 1000.0 << 434.0;
        QTest::newRow("300 in 600") << 300.0 << 600.0 << 204.0;
        QTest::newRow("narrow held at 160") << 100.0 << 400.0 << 160.0;
        QTest::newRow("wide held at 520") << 2000.0 << 2400.0 << 520.0;
        QTest::newRow("no list: the window at 720 is wide") << -1.0 << 720.0 << 446.4;
    }
    void maxWidths()
    {
        QFETCH(double, list);
        QFETCH(double, window);
        QFETCH(double, expected);
        // A negative list width in the table means "none" and becomes nullopt here. QCOMPARE
        // compares doubles with a small tolerance, so a product such as 446.4 need not be exact to
        // the last bit.
        QCOMPARE(bubbleMaxWidth(list < 0 ? std::nullopt : std::optional<double>(list), window), expected);
    }

    void failureLines_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("expected");
        QTest::newRow("generic") << "GENERIC" << true << "发送失败";
        QTest::newRow("generic en") << "GENERIC" << false << "Not sent";
        QTest::newRow("empty") << "" << true << "发送失败";
        // Text that is not one of the known codes is shown as it came, in whatever language it was
        // written.
        QTest::newRow("service message shows itself") << "对方已将你拉黑" << true << "对方已将你拉黑";
        QTest::newRow("offline") << "OFFLINE" << true << "网络未连接，连接后点按重新发送";
        QTest::newRow("upload") << "UPLOAD_INTERRUPTED" << false
                                << "Attachment upload timed out or was interrupted. Tap to resume.";
        QTest::newRow("confirmation") << "CONFIRMATION_TIMEOUT" << true << "暂未收到发送确认，点按重试，不会重复发送";
        QTest::newRow("room gone") << "ROOM_GONE" << false << "This chat is no longer available";
        // Five different errors share one line. The last is a whole sentence, not a code, so it
        // has to be recognised before the rule that unknown text shows itself. Each input doubles
        // as its row name, which tells the rows apart when one fails.
        for (const char *code : {"E2EE_WITHDRAWN", "CHAT_KEYS_CHANGED", "CHAT_DIRECTORY_CHANGED",
                                 "CHAT_ENCRYPTION_VIP_REQUIRED", "成员或设备密钥已变化，请检查会话安全后重新发送"})
            QTest::newRow(code) << QString::fromUtf8(code) << true
                                << "端到端加密已停止提供，这条消息未发出，请删除后重新发送";
    }
    void failureLines()
    {
        QFETCH(QString, error);
        QFETCH(bool, chinese);
        QFETCH(QString, expected);
        QCOMPARE(sendFailureText(texts(chinese), error), expected);
        // A missing error must read the same as an empty one, so the empty row checks both forms.
        if (error.isEmpty())
            QCOMPARE(sendFailureText(texts(chinese), std::nullopt), expected);
    }

    void callTexts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("answered");
        // The viewer is 1 for the caller and -1 for someone else, matched against the caller id
        // set in callTexts(). The literals need their LL suffix: Qt Test checks a value's type
        // against its column, and a plain 1 would be an int.
        QTest::addColumn<qint64>("viewer");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hangup never answered") << "voice" << "hangup" << false << 1LL << false << "Voice call · Call ended";
        // The call is answered at 1000 and ends at 4725, which leaves 3725 s = 1 h + 2 min + 5 s,
        // shown as 1:02:05.
        QTest::newRow("answered 3725 s") << "voice" << "hangup" << true << 1LL << false << "Voice call · Duration 1:02:05";
        QTest::newRow("cancelled by me") << "video" << "cancelled" << false << 1LL << false << "Video call · Cancelled";
        QTest::newRow("cancelled by caller") << "video" << "cancelled" << false << -1LL << false
                                             << "Video call · Cancelled by caller";
        QTest::newRow("timeout caller") << "voice" << "timeout" << false << 1LL << false << "Voice call · No answer";
        QTest::newRow("timeout callee") << "voice" << "timeout" << false << -1LL << true << "Group voice call · Missed";
        // Once a call was answered, a time-out no longer reads as "No answer" or "Missed",
        // whichever side is looking.
        QTest::newRow("timeout answered") << "video" << "timeout" << true << -1LL << true
                                          << "Group video call · Call timed out";
        // A reason that is not known falls back to "Call ended" without a duration, even though
        // this call was answered.
        QTest::newRow("unknown") << "voice" << "weird" << true << 1LL << false << "Voice call · Call ended";
    }
    void callTexts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        QFETCH(bool, answered);
        QFETCH(qint64, viewer);
        QFETCH(bool, group);
        QFETCH(QString, expected);
        CallRecord record;
        record.callerId = 1;
        record.mode = mode;
        record.reason = reason;
        record.group = group;
        record.createdAt = 1000;
        // An unanswered call leaves the accept time unset. The end time is set either way, so the
        // "never answered" row also proves that the 3725 s since creation are not shown as a
        // duration.
        if (answered)
            record.acceptedAt = 1000;
        record.endedAt = 1000 + 3725;
        QCOMPARE(callRecordText(en, record, viewer), expected);
    }

    void quotePreviews_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recalled");
        QTest::addColumn<int>("duration"); // 0: none
        QTest::addColumn<QString>("expected");
        QTest::newRow("recalled wins") << "image" << true << 0 << "引用的内容已撤回";
        QTest::newRow("image") << "image" << false << 0 << "[图片]";
        // A voice quote with no length is shown as one second rather than as zero or an empty
        // mark.
        QTest::newRow("voice without length") << "voice" << false << 0 << "[语音] 1″";
        QTest::newRow("voice") << "voice" << false << 7 << "[语音] 7″";
        QTest::newRow("any card") << "card" << false << 0 << "[红包]";
        QTest::newRow("text collapsed") << "text" << false << 0 << "a b c";
    }
    void quotePreviews()
    {
        QFETCH(QString, kind);
        QFETCH(bool, recalled);
        QFETCH(int, duration);
        QFETCH(QString, expected);
        Quote quote;
        quote.messageKind = kind;
        quote.recalled = recalled;
        // Every row carries this text, so the rows for other kinds also show that it does not leak
        // into their previews. For a text quote the outer blanks go and each inner run of spaces,
        // tab or line break becomes one space: "a b c".
        quote.text = QStringLiteral("  a \n\t b   c ");
        if (duration)
            quote.duration = duration;
        QCOMPARE(quotePreviewText(zh, quote), expected);
    }

    void attachmentErrors()
    {
        // The failures arrive as exception_ptr, which can hold a value of any type. That is why
        // the last two cases pass a std::runtime_error and a bare int: both must end in the
        // general download line instead of escaping.
        const auto text = [](std::exception_ptr e) { return attachmentErrorText(en, e); };
        QCOMPARE(text(std::make_exception_ptr(ApiException(QStringLiteral("CHAT_ATTACHMENT_EXPIRED")))),
                 QStringLiteral("This file has expired"));
        QCOMPARE(text(std::make_exception_ptr(ApiException(QStringLiteral("CHAT_RECALLED")))),
                 QStringLiteral("This message was recalled"));
        QCOMPARE(text(std::make_exception_ptr(ApiException(QStringLiteral("API_NETWORK_FAILED")))),
                 QStringLiteral("Can't reach the server. Check your connection and try again."));
        QCOMPARE(text(std::make_exception_ptr(ApiException(QStringLiteral("API_DOWNLOAD_FAILED")))),
                 QStringLiteral("Download failed. Try again."));
        QCOMPARE(text(std::make_exception_ptr(std::runtime_error("disk"))), QStringLiteral("Download failed. Try again."));
        QCOMPARE(text(std::make_exception_ptr(42)), QStringLiteral("Download failed. Try again."));
    }

    // Sizes are scaled to fit 200 × 200, then a side that came out too thin is raised: to 80 for
    // images, to 90 for videos. An image of 100 × 1000 scales to 20 × 200 and becomes 80 × 200; a
    // video of 100 × 3000 scales to about 7 × 200 and becomes 90 × 200. If either side is unknown,
    // the default shape is used.
    void mediaSizes_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<qint64>("w");
        QTest::addColumn<qint64>("h");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("image 4000x3000") << false << 4000LL << 3000LL << QSizeF(200, 150);
        QTest::newRow("image 100x1000") << false << 100LL << 1000LL << QSizeF(80, 200);
        QTest::newRow("image 1000x10") << false << 1000LL << 10LL << QSizeF(200, 80);
        QTest::newRow("image without size") << false << 0LL << 0LL << QSizeF(200, 150);
        QTest::newRow("image with one side") << false << 500LL << 0LL << QSizeF(200, 150);
        QTest::newRow("video 1920x1080") << true << 1920LL << 1080LL << QSizeF(200, 112.5);
        QTest::newRow("video 1080x1920") << true << 1080LL << 1920LL << QSizeF(112.5, 200);
        QTest::newRow("video 100x3000") << true << 100LL << 3000LL << QSizeF(90, 200);
        QTest::newRow("video without size") << true << 0LL << 0LL << QSizeF(120, 200);
    }
    void mediaSizes()
    {
        QFETCH(bool, video);
        QFETCH(qint64, w);
        QFETCH(qint64, h);
        QFETCH(QSizeF, expected);
        const std::optional<Attachment> attachment = sized(w, h);
        QCOMPARE(video ? videoBubbleSize(attachment) : imageBubbleSize(attachment), expected);
        // No attachment at all must give the same default as an attachment without a size.
        QCOMPARE(video ? videoBubbleSize(std::nullopt) : imageBubbleSize(std::nullopt),
                 video ? QSizeF(120, 200) : QSizeF(200, 150));
    }

    void voiceWidths()
    {
        // The expected widths lie on a line, 44 + 2.6 per second: 46.6 at 1 s, 70 at 10 s, 200 at
        // 60 s. Beyond a minute the width stays at 200.
        QCOMPARE(voiceContentWidth(1), 46.6);
        QCOMPARE(voiceContentWidth(10), 70.0);
        QCOMPARE(voiceContentWidth(60), 200.0);
        QCOMPARE(voiceContentWidth(90), 200.0);
        QCOMPARE(voiceContentWidth(0), 46.6); // shows "0″" at the width of one second
        ChatEntry e;
        // With no attachment the length counts as 1 s, while a stored 0 stays 0. The casts give
        // both sides of QCOMPARE the same type, which it requires.
        QCOMPARE(qint64(voiceSeconds(e)), 1LL);
        e.attachment = Attachment{};
        e.attachment->duration = 0;
        QCOMPARE(qint64(voiceSeconds(e)), 0LL);
    }

    void fileLines()
    {
        QTemporaryDir dir;
        ChatEntry e;
        e.attachment = Attachment{};
        // 1536 bytes are 1.5 KB and show as "2 KB", so the size is rounded to whole units.
        e.attachment->size = 1536;
        QCOMPARE(fileSizeLine(en, e, false), QStringLiteral("2 KB · Tap to download"));
        QCOMPARE(fileSizeLine(en, e, true), QStringLiteral("2 KB"));
        // While a message is being sent or has failed, the download hint is dropped even though
        // the last argument is false.
        e.delivery = Delivery::sending;
        QCOMPARE(fileSizeLine(zh, e, false), QStringLiteral("2 KB"));
        e.delivery = Delivery::failed;
        QCOMPARE(fileSizeLine(zh, e, false), QStringLiteral("2 KB"));
        e.attachment.reset();
        e.delivery = Delivery::delivered;
        // Without an attachment the size part is empty but the separator and hint remain, so the
        // line starts with a blank and a dot.
        QCOMPARE(fileSizeLine(zh, e, false), QStringLiteral(" · 点按下载"));
    }

    void executableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executable");
        QTest::newRow("pdf") << "报价单.pdf" << false;
        QTest::newRow("exe") << "setup.EXE" << true;
        QTest::newRow("double suffix") << "report.pdf.exe" << true;
        QTest::newRow("shortcut") << "桌面.lnk" << true;
        QTest::newRow("powershell") << "a.ps1" << true;
        QTest::newRow("launcher") << "app.desktop" << true;
        QTest::newRow("batch") << "run.bat" << true;
        QTest::newRow("picture") << "photo.jpg" << false;
        // Trailing dots and spaces are ignored before the suffix is read, so "invoice.pdf.EXE . "
        // counts as .EXE. The same trimming leaves nothing of "..." and turns "报价单.pdf." back into
        // a plain pdf.
        QTest::newRow("trailing dot") << "invoice.pdf.exe." << true;
        QTest::newRow("trailing dots and spaces") << "invoice.pdf.EXE . " << true;
        QTest::newRow("help file") << "manual.CHM" << true;
        QTest::newRow("console") << "tools.msc" << true;
        QTest::newRow("click-once") << "setup.appref-ms" << true;
        QTest::newRow("folded case") << "SETUP.ExE" << true;
        QTest::newRow("no suffix") << "README" << false;
        QTest::newRow("dots only") << "..." << false;
        QTest::newRow("pdf with trailing dot") << "报价单.pdf." << false;
    }
    void executableFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, executable);
        // The folder is not expected to exist, so the name alone decides; the execute bit has its
        // own test below.
        QCOMPARE(isExecutableFile(QStringLiteral("/tmp/none/") + name), executable);
    }
    void executeBitCounts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // Neither the .txt name nor the script header in the contents makes the file executable.
        // Setting the owner's execute bit on the same file does, so the later check can only turn
        // on that bit.
        QVERIFY(!isExecutableFile(path));
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        QVERIFY(isExecutableFile(path));
    }

    void chatRecords_data()
    {
        QTest::addColumn<QString>("card");
        // A record is accepted whole or not at all: one item with its time as text, or one that is
        // no map, rejects the good item beside it too. An empty item list is also no record.
        QTest::addColumn<int>("items"); // -1: not a record
        const QString item = QStringLiteral(R"({"name":"林晓","kind":"text","text":"好","time":1})");
        QTest::newRow("record") << QStringLiteral(R"({"type":"record","title":"t","items":[%1,%1]})").arg(item) << 2;
        QTest::newRow("no items") << QStringLiteral(R"({"type":"record","title":"t","items":[]})") << -1;
        QTest::newRow("missing title") << QStringLiteral(R"({"type":"record","items":[%1]})").arg(item) << -1;
        QTest::newRow("one time as text")
            << QStringLiteral(R"({"type":"record","title":"t","items":[%1,{"name":"a","kind":"text","text":"b","time":"1"}]})")
                   .arg(item)
            << -1;
        QTest::newRow("item not a map") << QStringLiteral(R"({"type":"record","title":"t","items":[%1,3]})").arg(item) << -1;
        QTest::newRow("other type") << QStringLiteral(R"({"type":"link","title":"t","items":[%1]})").arg(item) << -1;
        QTest::newRow("not a map") << QStringLiteral("[1]") << -1;
    }
    void chatRecords()
    {
        QFETCH(QString, card);
        QFETCH(int, items);
        // The presence check comes first, so a wrongly accepted or refused card fails there and
        // the item count is read only from a record that exists.
        const std::optional<ChatRecord> record = ChatRecord::tryParse(parseJson(card));
        QCOMPARE(record.has_value(), items >= 0);
        if (record)
            QCOMPARE(record->items.size(), qsizetype(items));
        QVERIFY(!ChatRecord::tryParse(std::nullopt));
    }

    void recordItemTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << "image" << "x" << "[图片]";
        QTest::newRow("voice") << "voice" << "" << "[语音]";
        QTest::newRow("video") << "video" << "" << "[视频]";
        QTest::newRow("file named") << "file" << "a.pdf" << "a.pdf";
        QTest::newRow("file unnamed") << "file" << "" << "[文件]";
        QTest::newRow("nested record") << "record" << "上次活动" << "[聊天记录] 上次活动";
        QTest::newRow("text") << "text" << "你好" << "你好";
    }
    void recordItemTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The item is filled by position, so the order of the values matters. The leading "n"
        // appears in none of the expected texts.
        QCOMPARE(chatRecordItemText(zh, {QStringLiteral("n"), kind, text, 0}), expected);
    }

    void sharedCards()
    {
        const auto face = [](const Json &card) { return sharedCardFace(zh, card); };
        // The nickname equals the name and is left out, so the subtitle is the account alone.
        // Further down, a nickname that differs gives two lines, "b" above "c".
        SharedCardFace contact = face(Json{{"type", "person"}, {"name", "陈静"}, {"nickname", "陈静"},
                                           {"account", "cj"}, {"peer_id", "7"}});
        QCOMPARE(contact.kind, SharedCardFace::Kind::Contact);
        QCOMPARE(contact.subtitle, QStringLiteral("cj"));
        QCOMPARE(qint64(contact.peerId), 0LL); // not an int
        QCOMPARE(contact.footer, QStringLiteral("个人名片"));
        QCOMPARE(face(Json{{"type", "person"}, {"name", "a"}}).subtitle, QString());
        QCOMPARE(face(Json{{"type", "person"}, {"name", "a"}, {"nickname", "b"}, {"account", "c"}}).subtitle,
                 QStringLiteral("b\nc"));

        const SharedCardFace link = face(Json{{"type", "link"}, {"url", "https://example.com/x"}, {"title", "T"}});
        QCOMPARE(link.kind, SharedCardFace::Kind::Link);
        QCOMPARE(link.footer, QStringLiteral("https://example.com/x"));
        // No card at all is an empty contact card.
        QCOMPARE(face(Json()).kind, SharedCardFace::Kind::Contact);
    }

    void cardIcons()
    {
        QCOMPARE(decodeCardIcon(pngBase64(30, 30)).size(), QSize(30, 30));
        QVERIFY(decodeCardIcon(pngBase64(1024, 8)).isNull());   // wider than the cap
        QVERIFY(decodeCardIcon(QStringLiteral("not*base64")).isNull());
        // These letters are valid base64, but they decode to 52500 zero bytes, which is no
        // picture.
        QVERIFY(decodeCardIcon(QString(70000, QLatin1Char('A'))).isNull());
        QVERIFY(decodeCardIcon(QString()).isNull());
    }

    void redPackets_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("footer");
        QTest::newRow("greeting") << R"({"type":"red_packet","id":5,"greeting":"新年好","kind":"exclusive"})"
                                  << "[红包] x" << "新年好" << 5LL << "专属红包";
        // With the greeting missing or empty, the body supplies it once the leading tag and any
        // blank after it are cut. An id given as text is not converted and yields 0.
        QTest::newRow("from the body") << R"({"type":"red_packet","id":"5"})" << "[红包] 恭喜发财" << "恭喜发财" << 0LL
                                       << "栖木邻里红包";
        QTest::newRow("empty greeting") << R"({"type":"red_packet","greeting":""})" << "[红包]恭喜" << "恭喜" << 0LL
                                        << "栖木邻里红包";
    }
    void redPackets()
    {
        QFETCH(QString, card);
        QFETCH(QString, body);
        QFETCH(QString, greeting);
        QFETCH(qint64, id);
        QFETCH(QString, footer);
        ChatEntry e;
        e.kind = QStringLiteral("card");
        e.card = parseJson(card);
        e.body = body;
        QCOMPARE(redPacketGreeting(e), greeting);
        QCOMPARE(qint64(redPacketId(e)), id);
        QCOMPARE(redPacketFooter(zh, e), footer);
        // The look text does not depend on the row. An unknown state gives an empty string, not a
        // guess.
        QCOMPARE(packetLookText(en, QStringLiteral("finished")), QStringLiteral("All taken"));
        QCOMPARE(packetLookText(en, QStringLiteral("opened?")), QString());
    }

    void phoneRuns_data()
    {
        // The runs, joined in order, give back the whole input, blanks and separators included.
        // The numbers list runs parallel to it: digits without grouping, a leading + kept, and ""
        // where the run is plain text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("runs");    // the runs' texts
        QTest::addColumn<QStringList>("numbers"); // "" for plain runs
        QTest::newRow("grouped mobile and landline")
            << "打 138 0013 8000 或 010-62345678 吧"
            << QStringList{"打 ", "138 0013 8000", " 或 ", "010-62345678", " 吧"}
            << QStringList{"", "13800138000", "", "01062345678", ""};
        QTest::newRow("+86 and a hyphen") << "+86-13800138000" << QStringList{"+86-13800138000"}
                                          << QStringList{"+8613800138000"};
        QTest::newRow("400 and 800") << "400-123-4567/800 123 4567/4001234567"
                                     << QStringList{"400-123-4567", "/", "800 123 4567", "/", "4001234567"}
                                     << QStringList{"4001234567", "", "8001234567", "", "4001234567"};
        // None of the three is a number, and the text stays one plain run instead of being cut at
        // each candidate.
        QTest::newRow("second digit 0, 1 or 2") << "10012345678 11012345678 12012345678"
                                                << QStringList{"10012345678 11012345678 12012345678"} << QStringList{""};
        // A twelfth digit spoils the whole match; the first eleven are not picked out of a longer
        // row of digits.
        QTest::newRow("a twelfth digit") << "138001380001" << QStringList{"138001380001"} << QStringList{""};
        QTest::newRow("after a plus") << "+13800138000" << QStringList{"+13800138000"} << QStringList{""};
        // Unicode also counts these as decimal digits, so a match by digit class alone could
        // accept them.
        QTest::newRow("other digits are not ASCII") << "١٣٨٠٠١٣٨٠٠٠" << QStringList{"١٣٨٠٠١٣٨٠٠٠"} << QStringList{""};
        // Empty text gives no runs at all, not a single empty one.
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    }
    void phoneRuns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, runs);
        QFETCH(QStringList, numbers);
        const QList<PhoneSegment> segments = phoneSegments(text);
        QStringList gotRuns, gotNumbers;
        for (const PhoneSegment &s : segments) {
            gotRuns << s.text;
            gotNumbers << s.number.value_or(QString());
        }
        QCOMPARE(gotRuns, runs);
        QCOMPARE(gotNumbers, numbers);
    }
};

// The guiless main creates a QCoreApplication, which is enough because QImage, unlike QPixmap,
// needs no GUI application. The moc include after it is required since the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBubbleTexts)
#include "tst_bubble_texts.moc"
