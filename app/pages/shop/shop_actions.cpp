/*
 * Runs the dialogs that stand between a tap and a shop command, and turns failures into a line of
 * text. askOrderCommand picks its dialog by the action's name, uses promptShopText where words are
 * needed and hands the outcome to shop::orderCommand; it builds the command but does not send it.
 * An empty optional means "stop" at each level, so a cancelled prompt travels up unchanged.
 * Nothing is kept between calls.
 */
#include "pages/shop/shop_actions.h"

#include "core/api/api_exception.h"
#include "l10n/localized_pick.h"
#include "pages/shop/shop_rules.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

QCoro::Task<std::optional<QString>> promptShopText(ViewContext context, QString title, ShopTextOptions options)
{
    QString value = options.value;
    QString hint;
    for (;;) {
        PromptOptions prompt;
        prompt.initial = value;
        prompt.hint = hint;
        prompt.maxLength = options.maxLength;
        std::optional<QString> answer = co_await showPromptDialog(context, title, prompt);
        if (!answer || !context.mounted())
            co_return std::nullopt;
        // An optional prompt accepts an empty answer, so callers must tell none (cancelled) from
        // an empty string (a blank that was accepted).
        if (!options.required || !answer->isEmpty())
            co_return answer;
        // Reached only when a required answer was empty, so the field reopens blank with the hint,
        // not with the starting value.
        value = *answer;
        hint = localizedPick("请填写内容", "Please enter text");
    }
}

QString shopErrorText(const std::exception_ptr &error, const QString &fallback)
{
    // Rethrowing is how the type behind an exception_ptr is found. A null pointer, another
    // exception type and a blank message all end at the fallback.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A refusal without words says no more than the fallback does.
        if (!e.message().trimmed().isEmpty())
            return e.message();
    } catch (...) {
    }
    return fallback;
}

void showShopFailure(const ViewContext &context, const std::exception_ptr &error, const QString &fallback)
{
    if (context.mounted() && context.prompts())
        context.prompts()->toast(shopErrorText(error, fallback));
}

QCoro::Task<std::optional<ShopCommand>> askOrderCommand(ViewContext context, Json order, QString action)
{
    QString text;
    if (action == QLatin1String("refund_request") || action == QLatin1String("refund_reject")) {
        const QString title = action == QLatin1String("refund_request") ? localizedPick("退款原因", "Refund reason")
                                                                         : localizedPick("拒绝原因", "Rejection reply");
        std::optional<QString> answer = co_await promptShopText(context, title);
        if (!answer)
            co_return std::nullopt;
        text = *answer;
    } else if (action == QLatin1String("note")) {
        ShopTextOptions options;
        // Blank is allowed so that an existing note can be emptied; a required prompt would keep
        // asking.
        options.required = false;
        options.value = jsonText(jsonField(order, "staff_note"));
        const QString title = localizedPick("内部备注", "Staff note");
        std::optional<QString> answer = co_await promptShopText(context, title, options);
        if (!answer)
            co_return std::nullopt;
        text = *answer;
    } else if (action == QLatin1String("pay")) {
        Prompts *prompts = context.prompts();
        if (!prompts)
            co_return std::nullopt;
        DialogRequest dialog;
        dialog.title = localizedPick("确认支付", "Confirm payment");
        dialog.message = localizedPick("订单 ", "Order ") + jsonText(jsonField(order, "order_no")) +
                         localizedPick("，应付 ", ", amount due ") + jsonText(jsonField(order, "total"));
        dialog.actions.push_back({localizedPick("取消", "Cancel"), QVariant(), DialogTone::Normal, true});
        dialog.actions.push_back({localizedPick("支付", "Pay"), true, DialogTone::Primary, true});
        const std::optional<QVariant> answer = co_await prompts->dialog(std::move(dialog));
        // Closing the dialog gives no answer and Cancel carries an invalid QVariant, which reads
        // as false; only Pay carries true.
        if (!answer || answer->toBool() != true || !context.mounted())
            co_return std::nullopt;
    }
    // After "pay", or an action that asks nothing, the text is still empty here.
    co_return shop::orderCommand(order, action, text);
}

} // namespace velmora
