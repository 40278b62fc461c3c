// The lenient readers of the service's answers that have no parser of their own: inbox
// notices, the cached signed-in user, favourites, addresses, errand files, group invitations
// and the directory of followed applications. Whatever the object, a reader gives a value, and a
// value written back out reads back the same.
#include "core/api/format_exception.h"
#include "data/app_user.h"
#include "data/application_directory.h"
#include "data/errand_file_ref.h"
#include "data/mine.h"
#include "data/notices.h"
#include "data/repository.h"
#include "fuzz_support.h"

#include <QSet>

using namespace velmora;

namespace {

void readDirectory(const Json &json)
{
    std::optional<ApplicationDirectory> directory;
    try {
        directory = ApplicationDirectory::fromJson(json);
    } catch (const FormatException &) {
        return;
    }
    FUZZ_CHECK(directory->json() == json);
    (void)directory->enabled();
    // Accepted entries are objects with distinct ids, and the directory as kept is accepted again.
    QSet<QString> ids;
    for (const Json &item : directory->following()) {
        FUZZ_CHECK(item.is_object());
        const QString id = jsonText(jsonField(item, "id"));
        FUZZ_CHECK(!ids.contains(id));
        ids.insert(id);
    }
    FUZZ_CHECK(qsizetype(directory->following().size()) == ids.size());
    (void)ApplicationDirectory::fromJson(directory->json());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;

    const ServiceNotice notice = ServiceNotice::fromJson(json);
    FUZZ_CHECK(ServiceNotice::fromJson(notice.toJson()) == notice);
    FUZZ_CHECK(notice.asRead().isRead);

    const AppUser user = AppUser::fromJson(json);
    FUZZ_CHECK(AppUser::fromJson(user.toJson()) == user);

    const Address address = Address::fromJson(json);
    const Address sent = Address::fromJson(address.toJson());
    FUZZ_CHECK(sent.name == address.name && sent.phone == address.phone && sent.address == address.address &&
               sent.districtCode == address.districtCode && sent.isDefault == address.isDefault);
    FUZZ_CHECK(sent.id == (address.id > 0 ? address.id : 0));

    const Favorite favorite = Favorite::fromJson(json);
    if (const std::optional<QUrl> link = favorite.linkUri())
        FUZZ_CHECK(favorite.kind == QLatin1String("link") && link->isValid());

    (void)ErrandFileRef::fromJson(json);
    // Chat list answers: a room id is an integer, the file-transfer room a positive one.
    const RoomSettings settings = RoomSettings::fromAnswer(json);
    FUZZ_CHECK(!settings.muted || (json.is_object() && json["muted"] == Json(true)));
    if (const std::optional<qint64> room = fileAssistantRoomOf(json))
        FUZZ_CHECK(*room > 0 && createdGroupRoom(json) == room);
    // An invitation waits for approval only on a JSON true.
    FUZZ_CHECK(invitePending(json) == (json.is_object() && json.contains("pending") && json["pending"] == Json(true)));
    readDirectory(json);
    return 0;
}
