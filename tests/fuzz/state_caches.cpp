// The readers of the directory and contacts caches (rows the sync engine copies from the
// service's snapshots), of a message's reactions and of the recently visited pages. A
// malformed value gives nothing, never a failure; what is read keeps the promised orders.
#include "core/api/format_exception.h"
#include "fuzz_support.h"
#include "state/reactions.h"
#include "state/recent_pages.h"
#include "state/room_directory.h"

using namespace velmora;

namespace {

void readDirectory(const Json &json)
{
    const std::optional<RoomDirectory> directory = decodeDirectory(json);
    if (!directory)
        return;
    // Sorting may reorder rooms but not drop or repeat one, hence the size check. Comparing
    // neighbours is enough for the whole order: pinned rooms first, by rising pin time. Pin times
    // 10, 20, none pass; 20, 10 fails the second check and none, 10 the first.
    const QList<Room> rooms = sortRooms(directory->rooms);
    FUZZ_CHECK(rooms.size() == directory->rooms.size());
    for (qsizetype i = 1; i < rooms.size(); ++i) {
        const Room &a = rooms[i - 1];
        const Room &b = rooms[i];
        FUZZ_CHECK(a.pinnedAt || !b.pinnedAt);
        FUZZ_CHECK(!a.pinnedAt || !b.pinnedAt || *a.pinnedAt <= *b.pinnedAt);
    }
    for (auto it = directory->people.cbegin(); it != directory->people.cend(); ++it) {
        const Json person = it.value().toJson();
        FUZZ_CHECK(jsonText(jsonField(person, "name")) == it.value().name);
    }
}

void readContacts(const Json &json)
{
    const std::optional<QList<QList<Contact>>> lists = decodeContacts(json);
    if (!lists)
        return;
    try {
        // splitContacts needs at least two lists and takes the second as the requests. It may
        // throw only when there are fewer. A failed FUZZ_CHECK aborts instead of throwing, so the
        // catch below can't hide one.
        const ContactsState state = splitContacts(*lists);
        FUZZ_CHECK(lists->size() >= 2);
        FUZZ_CHECK(state.requests == (*lists)[1]);
        for (qsizetype i = 1; i < state.contacts.size(); ++i)
            FUZZ_CHECK(state.contacts[i - 1].displayName().toLower() <= state.contacts[i].displayName().toLower());
    } catch (const FormatException &) {
        FUZZ_CHECK(lists->size() < 2);
    }
}

void readReactions(const Json &json)
{
    const ReactionStripModel strip = reactionStrip(json, 7);
    // Starting at -1 makes the first check cover unknown emoji too, as indexOf gives -1 for them.
    // The strict comparison also rules out repeats: positions 0, 2, 5 pass, while 2, 2 fails.
    qsizetype last = -1;
    for (const ReactionPill &pill : strip.pills) {
        const qsizetype at = offeredReactions().indexOf(pill.emoji);
        FUZZ_CHECK(at > last && pill.count > 0);
        last = at;
    }
    FUZZ_CHECK(!strip.selected || offeredReactions().contains(*strip.selected));
}

void readRecentPages(const QByteArray &text)
{
    RecentPageList pages;
    try {
        pages = orderRecentPages(decodeRecentPages(QString::fromUtf8(text)));
    } catch (const FormatException &) {
        return;
    }
    qsizetype unpinned = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const RecentPage &page = pages[i];
        FUZZ_CHECK(page.url.scheme() == QLatin1String("https") && !page.url.host().isEmpty());
        FUZZ_CHECK(!page.pinnedAt || *page.pinnedAt > 0);
        unpinned += page.pinned() ? 0 : 1;
        if (i > 0) {
            const RecentPage &before = pages[i - 1];
            // Pinned pages come first, by rising pin time, then the unpinned ones, latest visit
            // first. Pins at 5 and 9 followed by visits at 80 and 30 pass.
            FUZZ_CHECK(before.pinned() || !page.pinned());
            FUZZ_CHECK(!before.pinned() || !page.pinned() || *before.pinnedAt <= *page.pinnedAt);
            FUZZ_CHECK(before.pinned() || before.at >= page.at);
        }
    }
    // The limit counts unpinned pages alone; pinned ones don't use it up.
    FUZZ_CHECK(unpinned <= kRecentUnpinnedLimit);
    // What is written reads back the same.
    FUZZ_CHECK(decodeRecentPages(encodeRecentPages(pages)) == pages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    // Runs on the raw text before the JSON parse, because text that fails to parse ends the run
    // there and would otherwise never reach this reader.
    readRecentPages(text);
    Json json;
    try {
        json = parseJson(text);
    } catch (...) {
        return 0;
    }
    readDirectory(json);
    readContacts(json);
    readReactions(json);
    return 0;
}
