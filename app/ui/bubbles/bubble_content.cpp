/*
 * Flattens a chat entry into a value that holds what its bubble draws, so that the view has no
 * rules of its own to apply. make() first picks the kind, then fills the fields shared by all
 * kinds, then those of that one kind; the others keep their defaults. The singleton at the end
 * answers the few questions that depend on the window or the page colour.
 */
#include "ui/bubbles/bubble_content.h"

#include "core/format/format.h"
#include "data/bubble_texts.h"
#include "l10n/app_localizations.h"
#include "realtime/message_preview.h"

#include "l10n/qml_singleton.h"
#include "ui/bubbles/bubble_paint.h"
#include "ui/logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlEngine>
#include <QImage>

namespace velmora {

namespace {

BubbleContent::Kind cardKindOf(const ChatEntry &entry)
{
    // Tested before the type text, so a card that parses as a chat record becomes one whatever its
    // type says. make() relies on this test when it parses the card a second time.
    if (ChatRecord::tryParse(entry.card))
        return BubbleContent::ChatRecordCard;
    const QString type = entry.cardType().value_or(QString());
    if (type == QLatin1String("person") || type == QLatin1String("link"))
        return BubbleContent::SharedCard;
    if (type == QLatin1String("red_packet"))
        return BubbleContent::RedPacket;
    // A missing or unknown card type ends here, and the row still has the entry's body to show.
    return BubbleContent::Plain;
}

BubbleContent::Kind kindOf(const ChatEntry &entry)
{
    const QString &k = entry.kind;
    if (k == QLatin1String("text"))
        return BubbleContent::Text;
    if (k == QLatin1String("image"))
        return BubbleContent::Image;
    if (k == QLatin1String("video"))
        return BubbleContent::Video;
    if (k == QLatin1String("file"))
        return BubbleContent::File;
    if (k == QLatin1String("voice"))
        return BubbleContent::Voice;
    if (k == QLatin1String("call"))
        return BubbleContent::Call;
    if (k == QLatin1String("card"))
        return cardKindOf(entry);
    return BubbleContent::Plain;
}

} // namespace

BubbleContent BubbleContent::make(const AppLocalizations &texts, const ChatEntry &entry, bool mine, bool read)
{
    BubbleContent c;
    c.m_entry = entry;
    c.entryKey = entry.entryKey;
    c.kind = kindOf(entry);
    c.body = entry.body;
    c.mine = mine;
    c.delivered = entry.delivery == Delivery::delivered;
    // 0 stands for an entry without a message id.
    c.messageId = entry.messageId.value_or(0);
    // Only the account's own messages carry a mark; a failed or sending state on another's entry
    // leaves it at None.
    if (mine && entry.delivery == Delivery::failed) {
        c.deliveryMark = Failed;
        c.failureText = sendFailureText(texts, entry.error);
    } else if (mine && entry.delivery == Delivery::sending) {
        c.deliveryMark = Sending;
    }
    // Recalling an encrypted message takes its lock away.
    c.locked = entry.encrypted && !entry.recalledAt;
    if (entry.reply) {
        const QString preview = quotePreviewText(texts, *entry.reply);
        // A recalled quote shows the preview alone; otherwise the sender's name goes in front, as
        // in "Ann: hello".
        c.quoteText = entry.reply->recalled ? preview
                                            : entry.reply->senderName + QStringLiteral(": ") + preview;
    }
    c.receipt = showsReceipt(entry, mine);
    c.read = read;

    switch (c.kind) {
    case Call:
        c.hasCall = entry.call.has_value();
        c.callVideo = entry.call && entry.call->isVideo();
        // The user id is passed on only for an own entry, with -1 in its place for others. An
        // entry without a call record gets a fixed text, and `hasCall` tells the view which case
        // it has.
        c.callText = entry.call ? callRecordText(texts, *entry.call, mine ? entry.userId : -1)
                                : QString::fromUtf8(texts.isChinese() ? "通话已结束" : "Call ended");
        break;
    case Image: {
        const QSizeF size = imageBubbleSize(entry.attachment);
        c.mediaWidth = size.width();
        c.mediaHeight = size.height();
        break;
    }
    case Video: {
        const QSizeF size = videoBubbleSize(entry.attachment);
        c.mediaWidth = size.width();
        c.mediaHeight = size.height();
        const std::int64_t seconds = entry.attachment ? entry.attachment->duration.value_or(0) : 0;
        // A missing or zero duration leaves the text empty, so that no zero time is drawn.
        c.durationText = seconds > 0 ? formatClock(seconds) : QString();
        break;
    }
    case Voice: {
        const std::int64_t seconds = voiceSeconds(entry);
        c.voiceWidth = voiceContentWidth(seconds);
        c.voiceLabel = QString::number(seconds) + QStringLiteral("″");
        // `played` has three states: no value gives no unplayed mark, and only an explicit false
        // sets it.
        c.unplayed = entry.played.has_value() && !*entry.played;
        break;
    }
    case File: {
        // The body stands in for the name when there is no attachment or its name is empty.
        c.fileName = entry.attachment && !entry.attachment->name.isEmpty() ? entry.attachment->name : entry.body;
        // A stored path is not enough: the file may have been removed since, so the disk is asked
        // each time the content is made.
        const bool local = entry.localPath && !entry.localPath->isEmpty() && QFileInfo::exists(*entry.localPath);
        c.sizeLine = fileSizeLine(texts, entry, local);
        break;
    }
    case ChatRecordCard: {
        // Dereferencing needs no check here, because this kind is chosen only after the same parse
        // succeeded in cardKindOf().
        const ChatRecord record = *ChatRecord::tryParse(entry.card);
        c.title = record.title;
        // At most four lines: a record of five items shows the first four, one of two shows both.
        for (qsizetype i = 0; i < record.items.size() && i < 4; ++i)
            c.lines << record.items[i].name + QStringLiteral(": ") + chatRecordItemText(texts, record.items[i]);
        c.footer = QString::fromUtf8(texts.isChinese() ? "聊天记录" : "Chat history");
        break;
    }
    case SharedCard: {
        const SharedCardFace face = sharedCardFace(texts, entry.card);
        // The kind is carried over by its number, so the enum of the card face and CardKind must
        // list their values in the same order.
        c.cardKind = CardKind(int(face.kind));
        c.title = face.title;
        c.subtitle = face.subtitle;
        c.footer = face.footer;
        c.avatar = face.avatar;
        c.peerId = face.peerId;
        // Only an icon that decodes within the size cap is handed to the view.
        if (!face.icon.isEmpty() && !decodeCardIcon(face.icon).isNull())
            c.iconSource = QStringLiteral("data:image/png;base64,") + face.icon;
        break;
    }
    case RedPacket:
        c.packetId = redPacketId(entry);
        c.title = redPacketGreeting(entry);
        c.footer = redPacketFooter(texts, entry);
        break;
    // These two need nothing beyond the shared fields set above.
    case Text:
    case Plain:
        break;
    }
    return c;
}

BubbleRules *BubbleRules::create(QQmlEngine *engine, QJSEngine *)
{
    // Both statics are made on the first call and kept for later ones. The rules object is a child
    // of the application, not of an engine, and an engine that the gate turns down gets null.
    static QmlSingletonGate gate;
    static BubbleRules *rules = new BubbleRules(QCoreApplication::instance());
    return gate.admit(rules, engine, "BubbleRules", lcUi()) ? rules : nullptr;
}

qreal BubbleRules::maxWidth(qreal listWidth, qreal windowWidth) const
{
    // Zero still counts as a given list width; only a negative one falls back to the window.
    return bubbleMaxWidth(listWidth < 0 ? std::nullopt : std::optional<double>(listWidth), windowWidth);
}

qreal BubbleRules::shadowOpacity(bool mine, const QColor &background) const
{
    return BubbleSurface::shadowOpacity(mine, background);
}

} // namespace velmora
