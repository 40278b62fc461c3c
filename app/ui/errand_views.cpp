/*
 * Turns an errand task into the strings, icons and tone number that its card shows. taskCardOf()
 * gathers them, taking the category picture from categoryIcon(), the tone from taskStateColor()
 * and the place line from taskPlaceText(). The functions keep no state between calls, and missing
 * start data, category or person leads to a fallback or a shorter card, not to an error.
 */
#include "ui/errand_views.h"

#include "core/format/format.h"
#include "core/format/time_labels.h"
#include "data/community_labels.h"
#include "l10n/localized_pick.h"

namespace velmora {

QString categoryIcon(const QString &iconKey)
{
    // The match is exact and case-sensitive; an empty or unknown key falls through to the runner
    // below.
    static const std::pair<const char *, const char *> icons[] = {
        {"package", "📦"}, {"pets", "🐾"},    {"shopping", "🛍"},  {"delivery", "🚚"},
        {"queue", "🙋"},   {"design", "🎨"},  {"writing", "📝"},   {"translate", "🔤"},
        {"code", "💻"},    {"data", "📊"},    {"online", "🖥"},
    };
    for (const auto &[key, icon] : icons)
        if (iconKey == QLatin1String(key))
            return QString::fromUtf8(icon);
    return QStringLiteral("🏃");
}

TaskStateTone taskStateColor(const QString &state)
{
    if (state == QLatin1String("open") || state == QLatin1String("accepted"))
        return TaskStateTone::Primary;
    if (state == QLatin1String("delivered"))
        return TaskStateTone::Warning;
    if (state == QLatin1String("disputed"))
        return TaskStateTone::Error;
    if (state == QLatin1String("completed") || state == QLatin1String("resolved"))
        return TaskStateTone::Success;
    // A state not named above gets the neutral tone, so a new state still draws.
    return TaskStateTone::Secondary;
}

QString taskPlaceText(const ErrandTask &task, bool chinese)
{
    if (task.isOnline())
        return localizedPick(chinese, "线上完成", "Online");
    QStringList parts;
    for (const QString &part : {task.city, task.district})
        if (!part.isEmpty())
            parts << part;
    // With only a city set the result is that city without a separator; with neither set it is an
    // empty string.
    return parts.join(QStringLiteral(" · "));
}

TaskCardValue taskCardOf(const ErrandTask &task, const ErrandBoot *boot, const ErrandPerson *person, bool chinese,
                         const QString &localeTag)
{
    const ErrandCategory *category = boot ? boot->category(task.categoryId) : nullptr;
    const std::vector<ErrandCurrency> none;
    // Naming the empty vector makes both branches lvalues, so the currencies of the start data are
    // referred to and not copied.
    const std::vector<ErrandCurrency> &currencies = boot ? boot->currencies : none;
    TaskCardValue card;
    card.taskId = task.id;
    card.icon = categoryIcon(category ? category->icon : QString());
    card.title = task.title;
    card.categoryTitle = category ? category->title : QString();
    card.reward = formatAmount(task.reward, task.currency, currencies);
    card.state = task.state;
    card.stateLabel = rewardStateLabel(chinese, task.state);
    card.stateTone = int(taskStateColor(task.state));
    card.content = task.content;
    // The two meta lists are parallel: an icon goes in together with its text, so equal positions
    // belong together. A task with goods and a person gives four pairs, one with neither gives
    // two.
    card.metaIcons << (task.isOnline() ? QStringLiteral("☁") : QStringLiteral("📍"));
    card.metaTexts << taskPlaceText(task, chinese);
    card.metaIcons << QStringLiteral("🕒");
    card.metaTexts << localizedPick(chinese, "截止 ", "Until ") + formatErrandTime(localeTag, task.deadlineAt);
    if (task.hasGoods()) {
        card.metaIcons << QStringLiteral("🛒");
        card.metaTexts << localizedPick(chinese, "商品预算 ", "Goods budget ") +
                              formatAmount(task.goodsBudget, task.currency, currencies);
    }
    if (person) {
        card.metaIcons << QStringLiteral("👤");
        card.metaTexts << person->name;
    }
    return card;
}

} // namespace velmora
