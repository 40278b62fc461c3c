// What a notice opens: its business type and id decide, and without a type its link.
#include "data/notices.h"

#include <QTest>

using namespace velmora;
using Kind = NoticeTarget::Kind;

// QTest stores table cells as QVariant, so both column types need a metatype. The macro has to
// stand outside any namespace, hence the qualified names.
Q_DECLARE_METATYPE(velmora::ServiceNotice)
Q_DECLARE_METATYPE(std::optional<velmora::NoticeTarget>)

namespace {

// The texts are decoded as UTF-8, which the row with a full-width digit needs. Leaving out the
// link gives an empty one, so such a row is decided by type alone.
ServiceNotice notice(const char *type, const char *id, const char *link = "")
{
    ServiceNotice n;
    n.id = 1;
    n.businessType = QString::fromUtf8(type);
    n.businessId = QString::fromUtf8(id);
    n.link = QString::fromUtf8(link);
    return n;
}

// Returns the optional rather than the bare target because QTest requires a cell to have exactly
// the type of its column. The id stays empty for targets that do not carry one.
std::optional<NoticeTarget> to(Kind kind, const char *id = "")
{
    return NoticeTarget{kind, QString::fromUtf8(id)};
}

} // namespace

class TestNoticeTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targets_data()
    {
        QTest::addColumn<ServiceNotice>("notice");
        QTest::addColumn<std::optional<NoticeTarget>>("expected");
        // A typed empty value, since std::nullopt itself would not match the column type.
        const std::optional<NoticeTarget> none;
        QTest::newRow("task by type") << notice("errand_task", "42") << to(Kind::ErrandTask, "42");
        QTest::newRow("task id not a number") << notice("errand_task", "4x") << none;
        QTest::newRow("task id zero") << notice("errand_task", "0") << none;
        QTest::newRow("task id negative") << notice("errand_task", "-3") << none;
        // One more than 9,223,372,036,854,775,807, the largest signed 64-bit value. The next row
        // holds that value and is still accepted.
        QTest::newRow("task id past 64 bits") << notice("errand_task", "9223372036854775808") << none;
        QTest::newRow("task id at 64 bits") << notice("errand_task", "9223372036854775807")
                                            << to(Kind::ErrandTask, "9223372036854775807");
        // The link alone would open post 9; the type and business id lead to task 5 instead.
        QTest::newRow("the type wins over the link") << notice("errand_task", "5", "/community/post/9")
                                                     << to(Kind::ErrandTask, "5");
        QTest::newRow("post by type") << notice("community_post", "8") << to(Kind::CommunityPost, "8");
        QTest::newRow("deposits by type") << notice("pay_deposit", "") << to(Kind::PayDeposit);
        // This kind takes no id, so the unusable "x" neither prevents the target nor appears in
        // it.
        QTest::newRow("withdrawals by type") << notice("pay_draw", "x") << to(Kind::PayDraw);
        QTest::newRow("verification by type") << notice("user_verify", "") << to(Kind::UserVerify);
        QTest::newRow("security by type") << notice("account_security", "") << to(Kind::AccountSecurity);
        // The id has to be numeric, yet it is passed on as text: "0015" keeps its zeros and does
        // not become "15".
        QTest::newRow("invitation keeps the service's text") << notice("service_invitation", "0015")
                                                             << to(Kind::ServiceInvitation, "0015");
        QTest::newRow("invitation id not a number") << notice("service_invitation", "a15") << none;
        QTest::newRow("types compare exactly") << notice("Errand_Task", "42") << none;
        // The link would be valid by itself, but it is consulted only when the type is empty. An
        // unknown type therefore opens nothing.
        QTest::newRow("unknown type") << notice("shop_order", "42", "/errand/task/7") << none;

        QTest::newRow("task by link") << notice("", "", "/errand/task/7") << to(Kind::ErrandTask, "7");
        QTest::newRow("task link with a trailing slash") << notice("", "", "/errand/task/7/") << none;
        // In a regular expression a plain $ also matches before a final line break, so the match
        // has to be tied to the real end of the text.
        QTest::newRow("task link before a line break") << notice("", "", "/errand/task/7\n") << none;
        QTest::newRow("task link past 64 bits") << notice("", "", "/errand/task/99999999999999999999") << none;
        // The character counts as a digit in Unicode, so a test for any digit would let it
        // through. Only 0 to 9 are accepted.
        QTest::newRow("task link with full-width digits") << notice("", "", "/errand/task/７") << none;
        QTest::newRow("post by link") << notice("", "", "/community/post/12") << to(Kind::CommunityPost, "12");
        QTest::newRow("post link zero") << notice("", "", "/community/post/0") << none;
        // Only the end of the link counts here. The next row shows that the fragment alone,
        // without scheme or host, is enough.
        QTest::newRow("invitation by link") << notice("", "", "https://qimu.example/app#invitation/15")
                                            << to(Kind::ServiceInvitation, "15");
        QTest::newRow("invitation link keeps the digits") << notice("", "", "#invitation/007")
                                                          << to(Kind::ServiceInvitation, "007");
        QTest::newRow("invitation link not at the end") << notice("", "", "#invitation/15/x") << none;
        QTest::newRow("deposits by link") << notice("", "", "/wallet/deposits") << to(Kind::PayDeposit);
        // Fixed links are compared whole, so even a harmless query makes this one unknown.
        QTest::newRow("deposits with a query") << notice("", "", "/wallet/deposits?x=1") << none;
        QTest::newRow("withdrawals by link") << notice("", "", "/wallet/withdrawals") << to(Kind::PayDraw);
        QTest::newRow("verification by link") << notice("", "", "/verify") << to(Kind::UserVerify);
        QTest::newRow("security by link") << notice("", "", "/settings/security") << to(Kind::AccountSecurity);
        // A business id without a type does not stop the link from being used, and it is not
        // copied into the target.
        QTest::newRow("a link with the business id") << notice("", "3", "/verify") << to(Kind::UserVerify);
        QTest::newRow("no type, no link") << notice("", "42") << none;
    }
    void targets()
    {
        // The local variable hides the helper function of the same name within this function.
        QFETCH(ServiceNotice, notice);
        QFETCH(std::optional<NoticeTarget>, expected);
        // Two empty optionals compare equal, so rows that expect no target need no separate
        // branch.
        QCOMPARE(noticeTarget(notice), expected);
    }
};

QTEST_GUILESS_MAIN(TestNoticeTarget)
#include "tst_notice_target.moc"
