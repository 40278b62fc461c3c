/*
 * Builds display values for one errand task and answers small questions about it, without keeping
 * state or calling the service. taskDetailOf() fills the page block by block; a non-empty role
 * marks the viewer as a party and opens the address, phone, delivery, money, dispute and review
 * parts. actionButtons() follows the action names the task carries, so what is offered is not
 * derived here from the state. The start data may be null throughout: category and currency
 * lookups then fall back to empty values, and needsVerification() falls back to asking.
 */
#include "pages/errand/errand_rules.h"

#include "core/format/format.h"
#include "core/format/time_labels.h"
#include "data/community_labels.h"
#include "l10n/localized_pick.h"
#include "ui/errand_views.h"

#include <algorithm>

namespace velmora::errand {

namespace {

const QString kDash = QStringLiteral("—");

// Amounts travel as text, so this parses before comparing. Empty or unreadable text counts as not
// above zero, which hides the row instead of showing a broken amount.
bool aboveZero(const QString &amount)
{
    bool ok = false;
    const double value = amount.trimmed().toDouble(&ok);
    return ok && value > 0;
}

DetailRowValue detailRow(bool chinese, const char *zh, const char *en, QString value)
{
    return {localizedPick(chinese, zh, en), std::move(value)};
}

} // namespace

// Unlisted states, including ones added later, count as ended, and the money note then points to
// the wallet. A new state in which money is still held must be added here.
bool isHeldState(const QString &state)
{
    for (const char *held : {"open", "accepted", "delivered", "disputed"})
        if (state == QLatin1String(held))
            return true;
    return false;
}

std::vector<ErrandFileRef> filesOfStage(const ErrandTask &task, const QString &stage)
{
    std::vector<ErrandFileRef> out;
    for (const ErrandFileRef &file : task.files)
        if (file.stage == stage)
            out.push_back(file);
    return out;
}

QString personSubtitle(const ErrandPerson &person, const QString &roleText, bool chinese)
{
    QStringList parts{roleText};
    parts << (chinese ? QStringLiteral("完成 %1 单").arg(person.done) : QStringLiteral("%1 done").arg(person.done));
    // Without a rating the review count is dropped as well. With 3 tasks done, a rating of 4.8 and
    // 2 reviews, a runner reads "Runner · 3 done · 4.8 (2 reviews)"; unrated, it ends after "3
    // done".
    if (person.rating) {
        const QString rating = QString::number(*person.rating, 'f', 1);
        parts << (chinese ? QStringLiteral("%1 分（%2 条评价）").arg(rating).arg(person.reviews)
                          : QStringLiteral("%1 (%2 reviews)").arg(rating).arg(person.reviews));
    }
    return parts.join(QStringLiteral(" · "));
}

TaskDetailValue taskDetailOf(const ErrandTask &task, const ErrandBoot *boot, bool chinese, const QString &localeTag)
{
    // This one flag gates whatever only the poster or the runner may see. Anything added below
    // that is private to them has to be placed behind it.
    const bool party = !task.role.isEmpty();
    const ErrandCategory *category = boot ? boot->category(task.categoryId) : nullptr;
    // A named empty list gives the reference below something to bind to when there is no start
    // data. It must live as long as the money lambda, which captures currencies by reference.
    const std::vector<ErrandCurrency> none;
    const std::vector<ErrandCurrency> &currencies = boot ? boot->currencies : none;
    const auto money = [&](const QString &amount) { return formatAmount(amount, task.currency, currencies); };
    const auto moneyOrDash = [&](const std::optional<QString> &amount) { return amount ? money(*amount) : kDash; };
    const auto time = [&](std::int64_t seconds) { return formatErrandTime(localeTag, seconds); };

    TaskDetailValue v;
    // The category is null when the start data is missing or does not know the id. The title then
    // stays empty and the icon is looked up with an empty name, while the rest of the page is
    // still filled.
    v.icon = categoryIcon(category ? category->icon : QString());
    v.categoryTitle = category ? category->title : QString();
    v.stateLabel = rewardStateLabel(chinese, task.state);
    v.stateTone = int(taskStateColor(task.state));
    v.title = task.title;
    v.reward = money(task.reward);
    if (task.hasGoods())
        v.goodsLine = localizedPick(chinese, "商品预算 ", "Goods budget ") + money(task.goodsBudget);

    v.infoRows << detailRow(chinese, "地点", "Where", taskPlaceText(task, chinese));
    // The exact address needs three things: a viewer who is a party, a task that is not online,
    // and a non-empty address. Others get only the place text above.
    if (party && !task.isOnline() && !task.address.isEmpty())
        v.infoRows << detailRow(chinese, "详细地址", "Address", task.address);
    v.infoRows << detailRow(chinese, "截止时间", "Deadline", time(task.deadlineAt));
    v.infoRows << detailRow(chinese, "发布时间", "Posted", time(task.createdAt));
    // The time matters only between delivery and confirmation, so a timestamp present in another
    // state is ignored.
    if (task.state == QLatin1String("delivered") && task.autoConfirmAt) {
        const QString at = time(*task.autoConfirmAt);
        v.infoRows << detailRow(chinese, "自动确认", "Auto-confirm",
                                chinese ? at + QStringLiteral(" 前未确认也未申诉，将自动确认并付款")
                                        : QStringLiteral("Confirmed and paid automatically at ") + at +
                                              QStringLiteral(" unless confirmed or disputed"));
    }
    if (!task.cancelReason.isEmpty())
        v.infoRows << detailRow(chinese, "取消原因", "Reason", task.cancelReason);
    v.content = task.content;

    const auto personLine = [&](const ErrandPerson &person, const char *zh, const char *en) {
        PersonLineValue line;
        line.userId = person.id;
        line.name = person.name;
        line.avatar = person.avatar;
        line.subtitle = personSubtitle(person, localizedPick(chinese, zh, en), chinese);
        return line;
    };
    const auto phoneRow = [&](const char *zh, const char *en, const QString &phone) {
        PersonLineValue row;
        row.phoneRow = true;
        row.phoneLabel = localizedPick(chinese, zh, en);
        row.phone = phone;
        return row;
    };
    // People are found by id in the task's own map. An absent entry drops the name line only; the
    // phone row below has its own condition and can appear without it.
    if (const auto poster = task.people.find(task.publisherId); poster != task.people.end())
        v.people << personLine(poster->second, "发布人", "Poster");
    if (party && !task.contactPhone.isEmpty())
        v.people << phoneRow("发布人电话", "Poster's phone", task.contactPhone);
    // No runner id and an id missing from the map both give the end iterator, so the name line and
    // the waiting flag need just one comparison. A task whose runner is not in the map is
    // therefore shown as waiting.
    const auto runner = task.runnerId ? task.people.find(*task.runnerId) : task.people.end();
    if (runner != task.people.end())
        v.people << personLine(runner->second, "接单人", "Runner");
    if (party && !task.runnerPhone.isEmpty())
        v.people << phoneRow("接单人电话", "Runner's phone", task.runnerPhone);
    v.waiting = runner == task.people.end();

    if (party) {
        // goodsCost counts by its presence, not its size: a recorded cost of "0.00" is enough to
        // show the delivery block, even with no note and no files.
        v.showDelivery =
            !task.deliveryNote.isEmpty() || !filesOfStage(task, QStringLiteral("delivery")).empty() || task.goodsCost;
        v.deliveryNote = task.deliveryNote;
        if (task.goodsCost)
            v.goodsPaid = money(*task.goodsCost);

        v.showMoney = true;
        // The held amount has a row in any case, with a dash when it is absent. The rows below are
        // left out when they have nothing to tell.
        v.moneyRows << detailRow(chinese, "冻结金额", "Held", moneyOrDash(task.hold));
        if (task.fee && aboveZero(*task.fee))
            v.moneyRows << detailRow(chinese, "发布服务费", "Posting fee", money(*task.fee));
        if (task.paidReward)
            v.moneyRows << detailRow(chinese, "已付赏金", "Reward paid", money(*task.paidReward));
        // Compared as text, so this relies on zero being written exactly "0.00". The commission
        // below follows the same rule, whereas the posting fee is parsed as a number.
        if (task.paidGoods && *task.paidGoods != QLatin1String("0.00"))
            v.moneyRows << detailRow(chinese, "已付商品费", "Goods paid", money(*task.paidGoods));
        if (task.commission && *task.commission != QLatin1String("0.00"))
            v.moneyRows << detailRow(chinese, "平台佣金", "Platform commission", money(*task.commission));
        v.moneyNote = isHeldState(task.state)
                          ? localizedPick(chinese, "钱由平台冻结保管，发布人确认完成后才付给接单人；取消或过期会全额退回。",
                                          "The platform holds the money and pays the runner only after the poster "
                                          "confirms; cancelled or expired tasks are refunded in full.")
                          : localizedPick(chinese, "任务已结束，款项明细可以在钱包里查看。",
                                          "The task has ended. The wallet shows each amount.");

        if (task.dispute) {
            const ErrandDisputeInfo &d = *task.dispute;
            const QString notSent = localizedPick(chinese, "尚未提交", "Not sent yet");
            v.showDispute = true;
            // A missing statement is spelled out, so each side can see that the other has not
            // answered yet.
            v.disputeRows << detailRow(chinese, "发布人陈述", "Poster's statement",
                                       d.publisherStatement.isEmpty() ? notSent : d.publisherStatement);
            v.disputeRows << detailRow(chinese, "接单人陈述", "Runner's statement",
                                       d.runnerStatement.isEmpty() ? notSent : d.runnerStatement);
            // A resolved dispute fills the decision rows and leaves the note empty; any other
            // state does the reverse, so the two do not appear together.
            if (d.state == QLatin1String("resolved")) {
                v.decisionRows << detailRow(chinese, "裁决说明", "Decision", d.resolution);
                v.decisionRows << detailRow(chinese, "判给接单人", "To the runner",
                                            moneyOrDash(d.runnerReward) + QStringLiteral(" + ") +
                                                moneyOrDash(d.runnerGoods));
            } else {
                v.disputeNote = localizedPick(chinese, "平台会查看双方陈述和凭证后裁决，处理期间款项继续冻结。",
                                              "The platform decides after reading both statements and the "
                                              "evidence. The money stays held meanwhile.");
            }
        }
        for (const ErrandReviewInfo &review : task.reviews) {
            ReviewRowValue row;
            // At most five stars, whatever number the answer carries.
            row.stars = QString(QStringLiteral("★")).repeated(int(std::clamp<std::int64_t>(review.rating, 0, 5)));
            // Any role other than "publisher" is titled as the runner's review.
            row.title = review.role == QLatin1String("publisher") ? localizedPick(chinese, "发布人的评价", "Poster's review")
                                                                  : localizedPick(chinese, "接单人的评价", "Runner's review");
            row.content = review.content;
            v.reviews << row;
        }
    }
    return v;
}

QList<ActionButtonValue> actionButtons(const ErrandTask &task, bool chinese)
{
    struct Known {
        const char *name;
        const char *zh;
        const char *en;
        bool filled;
    };
    static const Known known[] = {
        {"accept", "接单", "Take task", true},     {"cancel", "取消任务", "Cancel task", false},
        {"abandon", "放弃任务", "Give up", false}, {"deliver", "提交完成", "Report done", true},
        {"confirm", "确认完成", "Confirm done", true}, {"dispute", "申诉", "Dispute", false},
        {"review", "评价", "Review", true},
    };
    QList<ActionButtonValue> out;
    for (const QString &name : task.actions) {
        // An action missing from the table still gets a button, unfilled and labelled with its raw
        // name, so a new action stays reachable before it has a translation.
        ActionButtonValue button{name, name, false};
        for (const Known &k : known) {
            if (name != QLatin1String(k.name))
                continue;
            button.label = localizedPick(chinese, k.zh, k.en);
            button.filled = k.filled;
        }
        // Must follow the table lookup, which would otherwise overwrite the label. Only the label
        // changes: the name stays "dispute", so the same action is triggered for opening a dispute
        // and for adding to it.
        if (name == QLatin1String("dispute") && task.state == QLatin1String("disputed"))
            button.label = localizedPick(chinese, "补充陈述", "Add statement");
        out << button;
    }
    return out;
}

bool needsVerification(const ErrandTask &task, const ErrandBoot *boot)
{
    const ErrandCategory *category = boot ? boot->category(task.categoryId) : nullptr;
    // Verification is skipped only when all three conditions hold. No source module and a known
    // category with requiresVerified false gives false; the same task with a null boot gives true,
    // so missing data leads to asking.
    return !(task.sourceModule.isEmpty() && category && !category->requiresVerified);
}

QString confirmMessage(const ErrandTask &task, const std::vector<ErrandCurrency> &currencies, bool chinese)
{
    const QString reward = formatAmount(task.reward, task.currency, currencies);
    // Without a goods cost, or with exactly "0.00", the sentence names the reward alone, so the
    // user is not asked to approve a payment of nothing.
    if (!task.goodsCost || *task.goodsCost == QLatin1String("0.00"))
        return chinese ? QStringLiteral("确认后将向接单人支付赏金 %1，此操作不能撤回。").arg(reward)
                       : QStringLiteral("This pays the reward of %1 to the runner and can't be undone.").arg(reward);
    const QString goods = formatAmount(*task.goodsCost, task.currency, currencies);
    // Both values go into a single arg() call, which replaces the markers in one pass. Chained
    // calls would also substitute a marker that happened to occur in the first amount.
    return chinese ? QStringLiteral("确认后将向接单人支付赏金 %1 和商品费 %2，此操作不能撤回。").arg(reward, goods)
                   : QStringLiteral("This pays the reward of %1 and goods of %2 to the runner and can't be undone.")
                         .arg(reward, goods);
}

// Only spaces and hyphens go: "+12 34-56" becomes "+123456". A leading plus, brackets and other
// characters are kept.
QString dialNumber(const QString &number)
{
    QString out = number;
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('-'));
    return out;
}

} // namespace velmora::errand
