// What the bubbles read of a received message: its card map (chat record, shared contact or
// link, red packet), a link card's base64 icon and the phone numbers in its text. None of
// them may throw, a record is all or nothing, icons stay within their cap, and the phone
// runs put the text back together.
#include "data/bubble_texts.h"
#include "data/chat_models.h"
#include "fuzz_support.h"
#include "l10n/app_localizations.h"

#include <QImage>

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    velmora::fuzz::ensureApplication(); // the image format plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const AppLocalizationsZh zh;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Json card = parseJson(bytes);
    if (!card.is_discarded()) {
        if (const std::optional<ChatRecord> record = ChatRecord::tryParse(card)) {
            FUZZ_CHECK(!record->items.isEmpty());
            for (const ChatRecordItem &item : record->items)
                (void)chatRecordItemText(zh, item);
        }
        const SharedCardFace face = sharedCardFace(zh, card);
        if (!face.icon.isEmpty()) {
            const QImage icon = decodeCardIcon(face.icon);
            FUZZ_CHECK(icon.isNull() || (icon.width() <= 256 && icon.height() <= 256));
        }
        ChatEntry entry;
        entry.kind = QStringLiteral("card");
        entry.card = card;
        entry.body = QString::fromUtf8(bytes.left(200));
        (void)redPacketId(entry);
        (void)redPacketGreeting(entry);
        (void)redPacketFooter(zh, entry);
    }
    // The same bytes as a card's icon text and as a message body.
    const QImage icon = decodeCardIcon(QString::fromLatin1(bytes));
    FUZZ_CHECK(icon.isNull() || (icon.width() <= 256 && icon.height() <= 256));
    const QString text = QString::fromUtf8(bytes);
    QString joined;
    for (const PhoneSegment &segment : phoneSegments(text)) {
        FUZZ_CHECK(!segment.text.isEmpty());
        joined += segment.text;
        if (segment.number)
            FUZZ_CHECK(!segment.number->contains(QLatin1Char(' ')) && !segment.number->contains(QLatin1Char('-')));
    }
    FUZZ_CHECK(joined == text);
    return 0;
}
