// The one-line preview of an entry in both languages.
#include "data/chat_models.h"
#include "l10n/app_localizations.h"
#include "realtime/message_preview.h"

#include <QTest>

using namespace velmora;

namespace {

// kMe is the viewer in preview(); in callOutcomes() the viewer can be either of the two. They only
// have to differ, as the wording depends on whether the ids match.
constexpr qint64 kMe = 7;
constexpr qint64 kOther = 9;

} // namespace

// Both tests are table-driven: a row holds the input and the expected text in Chinese and English,
// and the same record is rendered once with each localization.
class TestMessagePreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("author");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("extra"); // "recalled", "file:<name>", "voice:<seconds>", "voice", "call"
        QTest::addColumn<QString>("sender"); // empty: none given
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        const QString none;
        // The viewer's own recall reads "You" even when a sender name is passed.
        QTest::newRow("own recall, sender given") << "text" << kMe << "x" << "recalled" << "Lin" << "你撤回了一条消息" << "You recalled a message";
        // With no sender given, a recall falls back on the entry's own senderName, which preview()
        // sets to 阿林. The rows below show that other kinds get no prefix in that case.
        QTest::newRow("other recall, entry's name") << "text" << kOther << "x" << "recalled" << none << "“阿林”撤回了一条消息" << "阿林 recalled a message";
        QTest::newRow("other recall, given name") << "image" << kOther << "" << "recalled" << "Lin" << "“Lin”撤回了一条消息" << "Lin recalled a message";
        QTest::newRow("text collapses space") << "text" << kOther << " a \n\n  b " << none << none << "a b" << "a b";
        QTest::newRow("picture with sender") << "image" << kOther << "" << none << "Lin" << "Lin：[图片]" << "Lin: [Photo]";
        // A sender name is given here too, but the viewer's own entries do not get it as a prefix.
        QTest::newRow("own picture, no prefix") << "image" << kMe << "" << none << "Me" << "[图片]" << "[Photo]";
        // The attachment's name wins over the body; the next row shows the body used when there is
        // no attachment.
        QTest::newRow("file name") << "file" << kOther << "body.txt" << "file:报告.pdf" << none << "[文件] 报告.pdf" << "[File] 报告.pdf";
        QTest::newRow("file without attachment") << "file" << kOther << "body.txt" << none << none << "[文件] body.txt" << "[File] body.txt";
        QTest::newRow("voice seconds") << "voice" << kOther << "" << "voice:12" << none << "[语音] 12″" << "[Voice] 12″";
        // A voice entry with no known duration is shown as one second, not zero.
        QTest::newRow("voice without duration") << "voice" << kOther << "" << "voice" << none << "[语音] 1″" << "[Voice] 1″";
        QTest::newRow("video") << "video" << kOther << "" << none << none << "[视频]" << "[Video]";
        // Call and system lines never take the sender prefix in these rows, although Lin is given;
        // pictures and cards do.
        QTest::newRow("call without record, sender given") << "call" << kOther << "" << none << "Lin" << "通话已结束" << "Call ended";
        // The duration is endedAt minus acceptedAt: 165 - 100 = 65 seconds, shown as 01:05.
        QTest::newRow("group call record") << "call" << kOther << "" << "call" << "Lin" << "群视频通话 · 通话时长 01:05" << "Group video call · Duration 01:05";
        QTest::newRow("system line, sender given") << "system" << kOther << "Lin 加入了群聊" << none << "Lin" << "Lin 加入了群聊" << "Lin 加入了群聊";
        QTest::newRow("card body") << "card" << kOther << "[链接] 标题" << none << "Lin" << "Lin：[链接] 标题" << "Lin: [链接] 标题";
    }
    void preview()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, author);
        QFETCH(QString, body);
        QFETCH(QString, extra);
        QFETCH(QString, sender);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        ChatEntry e;
        e.kind = kind;
        e.userId = author;
        e.senderName = QStringLiteral("阿林");
        e.body = body;
        if (extra == QLatin1String("recalled"))
            e.recalledAt = 1;
        // The test is for "voice" without the colon, so that the bare word also gets an
        // attachment, just one whose duration is left unset. Everything after the first colon is
        // taken as the name or the seconds.
        if (extra.startsWith(QLatin1String("file:")) || extra.startsWith(QLatin1String("voice"))) {
            Attachment a;
            a.name = extra.section(QLatin1Char(':'), 1);
            if (extra.startsWith(QLatin1String("voice:")))
                a.duration = extra.section(QLatin1Char(':'), 1).toLongLong();
            e.attachment = a;
        }
        if (extra == QLatin1String("call")) {
            CallRecord call;
            call.callerId = kOther;
            call.mode = QStringLiteral("video");
            call.reason = QStringLiteral("hangup");
            call.group = true;
            call.acceptedAt = 100;
            call.endedAt = 165;
            e.call = call;
        }
        // An empty column has to become nullopt, since a given but empty name would be a different
        // input from no name.
        const std::optional<QString> given = sender.isEmpty() ? std::nullopt : std::optional<QString>(sender);
        QCOMPARE(messagePreview(AppLocalizationsZh(), e, kMe, given), zh);
        QCOMPARE(messagePreview(AppLocalizationsEn(), e, kMe, given), en);
    }

    void callOutcomes_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("caller");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        // The same reason reads differently for each side, so these rows vary who is looking as
        // well as whether the call was answered.
        QTest::newRow("cancelled by me") << "cancelled" << false << true << "语音通话 · 已取消" << "Voice call · Cancelled";
        QTest::newRow("cancelled by caller") << "cancelled" << false << false << "语音通话 · 对方已取消" << "Voice call · Cancelled by caller";
        QTest::newRow("declined") << "rejected" << false << true << "语音通话 · 对方已拒绝" << "Voice call · Declined";
        // A timeout has three texts: missed for the person called, no answer for the caller, and
        // timed out once the call had been accepted.
        QTest::newRow("missed") << "timeout" << false << false << "语音通话 · 未接听" << "Voice call · Missed";
        QTest::newRow("no answer") << "timeout" << false << true << "语音通话 · 对方未接听" << "Voice call · No answer";
        QTest::newRow("timed out") << "timeout" << true << true << "语音通话 · 通话连接超时" << "Voice call · Call timed out";
        // A hangup on a call that was never accepted has no duration to show, unlike the group
        // call in preview_data().
        QTest::newRow("hangup unanswered") << "hangup" << false << true << "语音通话 · 通话已结束" << "Voice call · Call ended";
        QTest::newRow("limit") << "duration_limit" << true << false << "语音通话 · 已达到单次通话时长上限" << "Voice call · Call length limit reached";
    }
    void callOutcomes()
    {
        QFETCH(QString, reason);
        QFETCH(bool, answered);
        QFETCH(bool, caller);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        CallRecord call;
        call.callerId = kOther;
        call.mode = QStringLiteral("audio");
        call.reason = reason;
        // Unanswered calls leave acceptedAt unset, which is the only difference between the "no
        // answer" and "timed out" records.
        if (answered)
            call.acceptedAt = 10;
        // The caller stays kOther in every row and the viewer changes instead, so "caller" true
        // means that the viewer placed the call.
        const std::int64_t viewer = caller ? kOther : kMe;
        QCOMPARE(callRecordText(AppLocalizationsZh(), call, viewer), zh);
        QCOMPARE(callRecordText(AppLocalizationsEn(), call, viewer), en);
    }
};

QTEST_GUILESS_MAIN(TestMessagePreview)
#include "tst_message_preview.moc"
