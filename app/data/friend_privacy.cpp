/*
 * Turns answers of the friend-privacy service into plain values and holds the fixed table of ways
 * to be added. Single fields go through the shared JSON helpers, while the block list is checked
 * for shape first and then filtered entry by entry.
 */
#include "data/friend_privacy.h"

#include "core/api/format_exception.h"

namespace velmora {

FoundUser FoundUser::fromJson(const Json &answer)
{
    const Json &user = jsonField(answer, "user");
    FoundUser found;
    found.id = jsonInt(jsonField(user, "id"));
    found.name = jsonText(jsonField(user, "name"));
    found.avatar = jsonText(jsonField(user, "avatar"));
    found.signature = jsonText(jsonField(user, "signature"));
    // The proof sits beside "user" in the answer, not inside it.
    found.addProof = jsonText(jsonField(answer, "add_proof"));
    return found;
}

bool privacyFlag(const Json &answer, const char *key)
{
    return jsonField(answer, key) == Json(true);
}

BlockPage readBlockPage(const Json &answer)
{
    const Json &list = jsonField(answer, "list");
    const Json &next = jsonField(answer, "next_before");
    if (!list.is_array() || !(next.is_null() || next.is_number_integer()))
        throw FormatException(QStringLiteral("Invalid block list"));
    BlockPage page;
    // An entry that is not an object is skipped without failing the page, so a page can be empty
    // while `nextBefore` still points on.
    for (const Json &entry : list)
        if (entry.is_object())
            page.entries.push_back(entry);
    // An unsigned cursor above INT64_MAX is clamped, since 9223372036854775808 would turn negative
    // as a qint64.
    if (next.is_number_integer())
        page.nextBefore = next.is_number_unsigned() && next.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                              ? INT64_MAX
                              : next.get<qint64>();
    return page;
}

const std::vector<FriendWay> &friendWays()
{
    // Values are positional and all `const char *`, so swapped columns would still compile.
    static const std::vector<FriendWay> ways{
        {"account", "账号", "Account", "允许通过完整账号找到并添加你", "Find and add you by your full account"},
        {"group", "群聊", "Groups", "允许共同群聊的成员添加你", "Allow members of shared groups to add you"},
        {"mobile", "手机号", "Phone number", "允许通过已验证绑定的手机号找到并添加你",
         "Find you by your verified phone number"},
        {"qr", "二维码", "QR code", "允许通过你的个人二维码添加你", "Allow your personal QR code to be used"},
        {"card", "名片", "Contact card", "允许通过聊天中分享的名片添加你", "Allow shared contact cards to be used"},
    };
    return ways;
}

} // namespace velmora
