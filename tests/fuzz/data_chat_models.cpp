// The lenient readers of the chat models and the stored JSON columns. A service object
// is read by every model reader (each takes its own keys) and each model's JSON form reads
// back to the same model; a stored column text never fails the line it belongs to; a
// transferred entries row either is refused with a format error or reads back unchanged.
#include "core/api/format_exception.h"
#include "data/chat_models.h"
#include "data/link_card.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_rows.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::Input;

namespace {

template <typename T> void roundTrip(const Json &json)
{
    const T model = T::fromJson(json);
    FUZZ_CHECK(T::fromJson(model.toJson()) == model);
}

void readServiceObject(const Json &json)
{
    roundTrip<Quote>(json);
    roundTrip<Room>(json);
    // A request version that does not count (negative, not a number) is read but never
    // written out: the rest must survive.
    const Contact contact = Contact::fromJson(json);
    Contact again = Contact::fromJson(contact.toJson());
    if (!contact.hasRequestVersion)
        again.requestVersion = contact.requestVersion;
    FUZZ_CHECK(again == contact);
    roundTrip<GroupMember>(json);
    roundTrip<GroupDetails>(json);
    const CallRecord call = CallRecord::fromJson(json);
    FUZZ_CHECK(CallRecord::fromJson(call.toJson()) == call);
    FUZZ_CHECK(call.duration() >= 0 && call.duration() <= (std::int64_t{1} << 31));
    const ChatEntry line = ChatEntry::fromCall(call);
    FUZZ_CHECK(line.call == call);

    // An attachment whose "encryption" is not an object makes the message unreadable.
    try {
        roundTrip<Attachment>(json);
    } catch (const FormatException &) {
        FUZZ_CHECK(!jsonField(json, "encryption").is_object() && !jsonField(json, "encryption").is_null());
    }
    try {
        const ChatEntry entry = ChatEntry::fromJson(json);
        FUZZ_CHECK(!entry.kind.isEmpty());
        FUZZ_CHECK(entry.entryKey == QStringLiteral("message:") + QString::number(entry.messageId.value_or(0)));
        (void)entry.toQuote(QStringLiteral("a"));
        (void)entry.mentionsUser(1);
        (void)entry.cardType();
    } catch (const FormatException &) {
        // A negative message id (the id alone is refused too), or an attachment whose
        // encryption cannot be read.
        bool negativeId = false;
        try {
            (void)ChatEntry::fromJson(Json{{"message_id", jsonField(json, "message_id")}});
        } catch (const FormatException &) {
            negativeId = true;
        }
        const Json &attachment = jsonField(json, "attachment");
        FUZZ_CHECK(negativeId || (attachment.is_object() && !jsonField(attachment, "encryption").is_null()));
    }
    if (std::optional<LinkCard> card = LinkCard::fromJson(json))
        FUZZ_CHECK(LinkCard::fromJson(card->toJson()) == card);
}

void readStoredColumn(uint8_t column, const QString &text)
{
    EntryRow row;
    row.entryKey = QStringLiteral("message:1");
    row.roomId = 1;
    row.kind = QStringLiteral("text");
    switch (column % 5) {
    case 0:
        row.reply = text;
        break;
    case 1:
        row.attachment = text;
        break;
    case 2:
        row.card = text;
        break;
    case 3:
        row.call = text;
        break;
    default:
        row.mentions = text;
        break;
    }
    // An unreadable column is read as none; the line itself always reads.
    const ChatEntry entry = ChatTransaction::toEntry(row);
    FUZZ_CHECK(entry.entryKey == row.entryKey);
    try {
        const std::optional<Json> object = readJsonColumn(text);
        FUZZ_CHECK(!object || object->is_object());
    } catch (const FormatException &) {
    }
}

template <typename Row> void readRow(const Json &json)
{
    try {
        const Row row = Row::fromJson(json);
        FUZZ_CHECK(Row::fromJson(row.toJson()) == row);
        (void)row.toColumns();
    } catch (const FormatException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray rest = input.rest();
    if (mode % 3 == 1) {
        readStoredColumn(mode / 3, QString::fromUtf8(rest));
        return 0;
    }
    const Json json = parseJson(rest);
    if (json.is_discarded())
        return 0;
    if (mode % 3 == 0) {
        readServiceObject(json);
    } else {
        readRow<EntryRow>(json);
        readRow<ConversationRow>(json);
        readRow<ValueRow>(json);
        try {
            const EntryRow row = EntryRow::fromJson(json);
            FUZZ_CHECK(ChatTransaction::toEntry(row).entryKey == row.entryKey);
        } catch (const FormatException &) {
        }
    }
    return 0;
}
