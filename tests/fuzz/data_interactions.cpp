// The interaction records of a room as the store holds them (written from service answers,
// other members' pushes and imported history): one value per line. Whatever the values, the
// decoded records are objects filed under their own message id, and the reaction pills
// are the offered emoji, in order, each chosen at least once, at most one of them the
// viewer's.
#include "data/chat_interactions.h"
#include "data/repository.h"
#include "state/reactions.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QStringList values;
    for (const QByteArray &line : bytes.split('\n'))
        values << QString::fromUtf8(line);
    const QMap<std::int64_t, Json> records = decodeInteractions(values);
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        FUZZ_CHECK(it->is_object());
        FUZZ_CHECK(jsonField(*it, "message_id").get<std::int64_t>() == it.key());
        (void)interactionPinned(*it);
        const ReactionStripModel strip = reactionStrip(*it, 9);
        qsizetype last = -1;
        for (const ReactionPill &pill : strip.pills) {
            const qsizetype at = offeredReactions().indexOf(pill.emoji);
            FUZZ_CHECK(at > last);
            FUZZ_CHECK(pill.count >= 1);
            last = at;
        }
        if (strip.selected)
            FUZZ_CHECK(myReaction(*it, 9) == strip.selected);
    }
    // The same bytes as a pin list answer: only objects are kept.
    const Json answer = parseJson(bytes);
    if (!answer.is_discarded())
        for (const Json &item : jsonObjectList(answer))
            FUZZ_CHECK(item.is_object());
    return 0;
}
