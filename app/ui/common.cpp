/*
 * Shows failures as toasts and asks for a short text, both through the prompts of the view's
 * context. Without prompts a toast is dropped and the text question answers none, the same as a
 * dismissal, so callers need no test of their own.
 */
#include "ui/common.h"

#include "core/api/api_error_text.h"
#include "core/format/labels.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

void showErrorToast(const ViewContext &context, const std::exception_ptr &error)
{
    if (Prompts *prompts = context.prompts())
        prompts->toast(apiErrorText(context.localizations(), error));
}

void showCallUnavailable(const ViewContext &context, const std::exception &error)
{
    if (Prompts *prompts = context.prompts())
        prompts->toast(callUnavailableText(context.localizations(), error));
}

namespace {
// Both parameters are taken by value, so the coroutine frame owns the task and the context across
// the suspension, after the caller has returned.
QCoro::Task<> watchForFailure(QCoro::Task<> task, ViewContext context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (context.mounted())
            showErrorToast(context, std::current_exception());
    }
}
} // namespace

void runWithErrorToast(QCoro::Task<> task, ViewContext context)
{
    // Eager: runs until its first suspension here and finishes on its own.
    (void)watchForFailure(std::move(task), std::move(context));
}

QCoro::Task<std::optional<QString>> showPromptDialog(ViewContext context, QString title, PromptOptions options)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return std::nullopt;
    // Limits below 1 are raised: a maxLength of 0 is sent as 1.
    PromptRequest request{std::move(title), std::move(options.hint), std::move(options.initial),
                          std::max(1, options.maxLength), std::max(1, options.maxLines)};
    std::optional<QString> answer = co_await prompts->prompt(std::move(request));
    if (answer)
        *answer = answer->trimmed();
    co_return answer;
}

} // namespace velmora
