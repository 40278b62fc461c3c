// Room settings changed from the chat list and the chat information page.

#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "state/directory.h"
#include "state/session.h"

#include <QDateTime>

namespace velmora {

namespace {

// Takes the directory by value, so the caller's copy stays as it was. Sorting again after the
// change is needed because a new or removed pin moves the room; an id that matches no room changes
// nothing.
RoomDirectory withRoom(RoomDirectory directory, qint64 id, const std::function<void(Room &)> &change)
{
    for (Room &room : directory.rooms)
        if (room.id == id)
            change(room);
    directory.rooms = sortRooms(std::move(directory.rooms));
    return directory;
}

// Builds the shape decodeDirectory reads: rooms as an array in the order shown, people as an
// object keyed by the decimal user id.
Json directoryJson(const RoomDirectory &directory)
{
    Json rooms = Json::array();
    for (const Room &room : directory.rooms)
        rooms.push_back(room.toJson());
    Json people = Json::object();
    for (auto it = directory.people.cbegin(); it != directory.people.cend(); ++it)
        people[std::to_string(it.key())] = it.value().toJson();
    Json out = Json::object();
    out["rooms"] = std::move(rooms);
    out["people"] = std::move(people);
    return out;
}

} // namespace

// Shows the wanted settings at once, then asks the service and replaces them with its answer, then
// patches the stored directory. An argument left empty means that setting is not being changed.
// Without a loaded directory nothing is sent.
QCoro::Task<> DirectoryController::updateRoomSettings(Room room, std::optional<bool> muted,
                                                      std::optional<bool> pinned, std::optional<bool> saved)
{
    // Holds the controller while the coroutine is suspended.
    auto self = shared_from_this();
    const AsyncValue<RoomDirectory> start = state();
    if (!start.valueOrNull())
        co_return;
    const RoomDirectory first = *start.valueOrNull();
    // Reads the state afresh at each use, since it can change during a wait; the directory seen at
    // the start stands in when there is no value at that moment.
    const auto current = [this, &first] {
        const AsyncValue<RoomDirectory> now = state();
        return now.valueOrNull() ? *now.valueOrNull() : first;
    };
    const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
    setData(withRoom(current(), room.id, [&](Room &r) {
        // Pinning a room that is already pinned keeps its time: pinnedAt 100 stays 100, and only
        // an unpinned room takes the current second.
        if (pinned)
            r.pinnedAt = *pinned ? std::optional<qint64>(r.pinnedAt.value_or(nowSeconds)) : std::nullopt;
        if (muted)
            r.muted = *muted;
        if (saved)
            r.saved = *saved;
    }));

    const Ref ref = this->ref();
    std::exception_ptr failure;
    try {
        const auto repository = ref.read(repositoryProvider);
        // The guarded action returns nothing, so the service's answer comes out through this
        // shared slot.
        auto answer = std::make_shared<RoomSettings>();
        auto request = [repository, id = room.id, muted, pinned, saved, answer]() -> QCoro::Task<> {
            *answer = co_await repository->roomSettings(id, muted, pinned, saved);
        };
        auto guarded = guardSession(ref.container(), std::move(request));
        co_await std::move(guarded);
        const RoomSettings settings = *answer;
        // All three settings are taken from the answer here, also those the caller did not ask to
        // change.
        setData(withRoom(current(), room.id, [&](Room &r) {
            r.pinnedAt = settings.pinnedAt;
            r.muted = settings.muted;
            r.saved = settings.saved;
        }));
        if (const std::shared_ptr<ChatDatabase> db = ref.read(chatDatabaseProvider)) {
            const RoomDirectory fallback = current();
            const qint64 id = room.id;
            // The row is read and written inside one transaction, and only the requested settings
            // of this one room are changed, so that what else the row holds is carried over and
            // not replaced by the directory on screen.
            auto write = [fallback, id, settings, muted, pinned, saved](ChatTransaction &t) {
                RoomDirectory base = fallback;
                if (const auto text = t.readValue(QStringLiteral("cache.directory"))) {
                    try {
                        if (auto decoded = decodeDirectory(parseJson(text->toUtf8())))
                            base = std::move(*decoded);
                    } catch (...) {
                        // An unreadable cache is replaced by what is shown.
                    }
                }
                for (Room &r : base.rooms) {
                    if (r.id != id)
                        continue;
                    if (pinned)
                        r.pinnedAt = settings.pinnedAt;
                    if (muted)
                        r.muted = settings.muted;
                    if (saved)
                        r.saved = settings.saved;
                }
                t.putValue(QStringLiteral("cache.directory"),
                           QString::fromStdString(directoryJson(base).dump()));
            };
            auto writing = db->transaction(std::move(write));
            co_await std::move(writing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Handled outside the catch block, because C++ does not allow co_await in a handler. A failed
    // cache write also arrives here: the directory is refreshed to replace what was shown early,
    // and the caller still gets the first error.
    if (failure) {
        auto refreshing = ignoreRefreshFailure(refresh());
        co_await std::move(refreshing);
        std::rethrow_exception(failure);
    }
}

} // namespace velmora
