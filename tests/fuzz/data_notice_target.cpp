// What a notice opens, from its business type and id or else its link: a notice as the
// service sends it, read the way the notices page reads it. Without a business type the
// answer must agree with the link patterns written as regular expressions.
#include "data/notices.h"
#include "fuzz_support.h"

#include <QRegularExpression>

using namespace velmora;

namespace {

bool decimalText(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    return digits.match(text).hasMatch();
}

// The captured digits of a link pattern, or none.
std::optional<QString> captured(const QString &pattern, const QString &link)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(link);
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

bool positive(const QString &digits)
{
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    return ok && value > 0;
}

void checkLink(const ServiceNotice &notice, const std::optional<NoticeTarget> &target)
{
    using Kind = NoticeTarget::Kind;
    const QString &link = notice.link;
    if (const auto task = captured(QStringLiteral("\\A/errand/task/([0-9]+)\\z"), link)) {
        FUZZ_CHECK(positive(*task) == target.has_value());
        FUZZ_CHECK(!target || (target->kind == Kind::ErrandTask && target->id.toLongLong() == task->toLongLong()));
        return;
    }
    if (const auto post = captured(QStringLiteral("\\A/community/post/([0-9]+)\\z"), link)) {
        FUZZ_CHECK(positive(*post) == target.has_value());
        FUZZ_CHECK(!target || (target->kind == Kind::CommunityPost && target->id.toLongLong() == post->toLongLong()));
        return;
    }
    if (const auto invitation = captured(QStringLiteral("#invitation/([0-9]+)\\z"), link)) {
        FUZZ_CHECK(positive(*invitation) == target.has_value());
        FUZZ_CHECK(!target || (target->kind == Kind::ServiceInvitation && target->id == *invitation));
        return;
    }
    const std::pair<const char *, Kind> equal[] = {{"/wallet/deposits", Kind::PayDeposit},
                                                   {"/wallet/withdrawals", Kind::PayDraw},
                                                   {"/verify", Kind::UserVerify},
                                                   {"/settings/security", Kind::AccountSecurity}};
    for (const auto &[path, kind] : equal) {
        if (link == QLatin1StringView(path)) {
            FUZZ_CHECK(target && target->kind == kind && target->id.isEmpty());
            return;
        }
    }
    FUZZ_CHECK(!target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    const ServiceNotice notice = ServiceNotice::fromJson(json);
    const std::optional<NoticeTarget> target = noticeTarget(notice);
    if (notice.businessType.isEmpty()) {
        checkLink(notice, target);
        return 0;
    }
    if (!target)
        return 0;
    // A task or post id is a positive decimal number; an invitation keeps the service's text.
    using Kind = NoticeTarget::Kind;
    if (target->kind == Kind::ErrandTask || target->kind == Kind::CommunityPost)
        FUZZ_CHECK(decimalText(target->id) && positive(target->id));
    if (target->kind == Kind::ServiceInvitation)
        FUZZ_CHECK(target->id == notice.businessId);
    return 0;
}
