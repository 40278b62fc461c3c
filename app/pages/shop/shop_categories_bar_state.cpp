/*
 * Turns taps on the category rows into "category" commands. A public slot checks the busy flag and
 * the row index, then starts the matching coroutine, which asks the user and passes the finished
 * command to m_run. The row list comes from outside through setCategories() and is not changed
 * here after a command, so a new name or order shows only when the owner hands over a fresh list.
 * Indexes are positions in that list, and they are used before the first co_await, while they
 * still match it.
 */
#include "pages/shop/shop_categories_bar_state.h"

#include "l10n/localized_pick.h"
#include "pages/shop/shop_actions.h"
#include "pages/shop/shop_rules.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

namespace {

constexpr int kCategoryNameChars = 20;

// A category whose id is null is sent with id 0, so the command carries a number in that case too.
Json categoryIdOf(const Json &category)
{
    const Json &id = jsonField(category, "id");
    return id.is_null() ? Json(0) : id;
}

} // namespace

ShopCategoriesBarState::ShopCategoriesBarState(ProviderContainer &container, QString applicationId, Run run,
                                               QObject *parent)
    : ScreenState(container, parent), m_applicationId(std::move(applicationId)), m_run(std::move(run))
{
}

void ShopCategoriesBarState::setCategories(std::vector<Json> categories)
{
    m_categories = std::move(categories);
    Q_EMIT changed();
}

// Returning early on an unchanged flag spares the view a redraw; otherwise the signal makes it
// read rows() again, where the flag decides whether each row is enabled.
void ShopCategoriesBarState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QList<ChoiceValue> ShopCategoriesBarState::rows() const
{
    QList<ChoiceValue> out;
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        // The row's value is its position, which is what rename(), sort() and remove() expect
        // back. A title of "Tea" with sort 5 gives "Tea (5)".
        const Json &c = m_categories[i];
        ChoiceValue row = makeChoice(int(i), jsonText(jsonField(c, "title")) + QStringLiteral(" (") +
                                                 QString::number(jsonInt(jsonField(c, "sort"))) + QLatin1Char(')'));
        row.enabled = !m_busy;
        out << row;
    }
    return out;
}

// The coroutine starts at once and goes on after its Task is dropped, which is how QCoro tasks
// behave, so a plain slot can start it without waiting.
void ShopCategoriesBarState::add()
{
    if (!m_busy)
        (void)doAdd();
}

void ShopCategoriesBarState::rename(int index)
{
    if (!m_busy && index >= 0 && index < int(m_categories.size()))
        (void)doRename(index);
}

void ShopCategoriesBarState::sort(int index)
{
    if (!m_busy && index >= 0 && index < int(m_categories.size()))
        (void)doSort(index);
}

void ShopCategoriesBarState::remove(int index)
{
    if (!m_busy && index >= 0 && index < int(m_categories.size()))
        (void)doRemove(index);
}

// The QPointer turns null if this object is destroyed while the prompt is open; m_run and
// m_applicationId may be used only after that check.
QCoro::Task<> ShopCategoriesBarState::doAdd()
{
    QPointer<ShopCategoriesBarState> self(this);
    const ViewContext context = ViewContext::of(*this);
    ShopTextOptions options;
    options.maxLength = kCategoryNameChars;
    const QString title = localizedPick("分类名称", "Category name");
    const std::optional<QString> name = co_await promptShopText(context, title, options);
    if (!self || !name)
        co_return;
    m_run(ShopCommand(QStringLiteral("category"), Json{{"id", m_applicationId.toStdString()},
                                                       {"op", "create"},
                                                       {"category_id", 0},
                                                       {"title", name->toStdString()},
                                                       {"sort", 0}}));
}

QCoro::Task<> ShopCategoriesBarState::doRename(int index)
{
    QPointer<ShopCategoriesBarState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // Copied, because setCategories() may replace the list while the prompt is open, and the index
    // could then name another category or none.
    const Json category = m_categories[std::size_t(index)];
    ShopTextOptions options;
    options.maxLength = kCategoryNameChars;
    options.value = jsonText(jsonField(category, "title"));
    const QString title = localizedPick("分类名称", "Category name");
    const std::optional<QString> name = co_await promptShopText(context, title, options);
    if (!self || !name)
        co_return;
    // An update carries both title and sort, so a rename sends the current sort back unchanged,
    // just as doSort() sends back the title.
    m_run(ShopCommand(QStringLiteral("category"), Json{{"id", m_applicationId.toStdString()},
                                                       {"op", "update"},
                                                       {"category_id", categoryIdOf(category)},
                                                       {"title", name->toStdString()},
                                                       {"sort", jsonInt(jsonField(category, "sort"))}}));
}

QCoro::Task<> ShopCategoriesBarState::doSort(int index)
{
    QPointer<ShopCategoriesBarState> self(this);
    const ViewContext context = ViewContext::of(*this);
    const Json category = m_categories[std::size_t(index)];
    ShopTextOptions options;
    // Six characters are enough for the largest value the title offers, 100000.
    options.maxLength = 6;
    options.value = QString::number(jsonInt(jsonField(category, "sort")));
    const QString title = localizedPick("排序（0–100000）", "Sort (0–100000)");
    const std::optional<QString> answer = co_await promptShopText(context, title, options);
    if (!self || !answer)
        co_return;
    // The length limit alone would let through input such as "abc" or "999999", so the text is
    // parsed before it is sent. A refused value ends with a toast and no command; the prompt does
    // not open again.
    const std::optional<std::int64_t> sort = shop::sortValue(*answer);
    if (!sort) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick("排序值不正确", "Invalid sort value"));
        co_return;
    }
    m_run(ShopCommand(QStringLiteral("category"), Json{{"id", m_applicationId.toStdString()},
                                                       {"op", "update"},
                                                       {"category_id", categoryIdOf(category)},
                                                       {"title", jsonField(category, "title")},
                                                       {"sort", *sort}}));
}

QCoro::Task<> ShopCategoriesBarState::doRemove(int index)
{
    QPointer<ShopCategoriesBarState> self(this);
    const ViewContext context = ViewContext::of(*this);
    const Json category = m_categories[std::size_t(index)];
    if (!context.prompts())
        co_return;
    DialogRequest dialog;
    dialog.title = localizedPick("删除分类？商品将归为未分类。", "Delete category? Products become uncategorized.");
    dialog.actions.push_back({localizedPick("取消", "Cancel"), false, DialogTone::Normal, true});
    dialog.actions.push_back({localizedPick("删除", "Delete"), true, DialogTone::Danger, true});
    const std::optional<QVariant> answer = co_await context.prompts()->dialog(std::move(dialog));
    // Only the Delete button carries true. Cancel carries false and a dismissed dialog gives no
    // answer, and both leave the category alone.
    if (!self || !answer || answer->toBool() != true)
        co_return;
    m_run(ShopCommand(QStringLiteral("category"), Json{{"id", m_applicationId.toStdString()},
                                                       {"op", "delete"},
                                                       {"category_id", categoryIdOf(category)}}));
}

} // namespace velmora
