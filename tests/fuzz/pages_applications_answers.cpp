// What the application screens read from the service and the local directory: the workbench's
// "list" page and the bootstrap's invitations, a record's sections and certification tag, and
// the followed directory paged and searched. Input: any JSON, read as each of these.
#include "core/api/format_exception.h"
#include "data/application_directory.h"
#include "fuzz_support.h"
#include "pages/applications/applications_rules.h"

using namespace velmora;
using namespace velmora::applications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    const FollowedPage page = readListAnswer(json);
    FUZZ_CHECK(!page.next.isEmpty());
    for (const Json &invitation : readInvitations(json)) {
        FUZZ_CHECK(invitation.is_object());
        invitationRoleLine(invitation, true);
        invitationRoleLine(invitation, false);
    }
    const std::vector<Section> sections = applicationSections(json);
    FUZZ_CHECK(sections.size() >= 3 && sections.size() <= 9);
    FUZZ_CHECK(!certificationTag(json, true).label.isEmpty());
    std::vector<Json> following = page.list;
    try {
        following = ApplicationDirectory::fromJson(json).following();
    } catch (const FormatException &) {
    }
    for (const QString &query : {QString(), QStringLiteral("a"), QStringLiteral("咖啡")}) {
        const FollowedPage first = pageFollowed(following, query, QStringLiteral("0"), false);
        FUZZ_CHECK(first.list.size() <= std::size_t(kDirectoryPageSize));
        const FollowedPage next = pageFollowed(following, query, first.next, true);
        FUZZ_CHECK(first.next != QLatin1String("0") || first.list.size() <= std::size_t(kDirectoryPageSize));
        FUZZ_CHECK(next.list.size() <= following.size());
    }
    for (const bool chinese : {true, false})
        for (const DirectoryMode mode : {DirectoryMode::Followed, DirectoryMode::Search, DirectoryMode::Workbench})
            FUZZ_CHECK(!directoryEmptyText(mode, jsonText(jsonField(json, "name")), jsonField(json, "enabled") == Json(true),
                                           chinese)
                            .isEmpty());
    return 0;
}
