/*
 * Builds requests for dialogs and action sheets and hands them to the prompts of the view's
 * context. showConfirm() goes through showAppDialog() and reduces its answer to a bool; the others
 * await the prompts directly. A context without prompts counts as a dismissal: the answer is none,
 * or false for a confirmation.
 */
#include "ui/dialogs.h"

#include "l10n/localized_pick.h"
#include "ui/view_context.h"

namespace velmora {

// The values matter as much as the order: cancel carries false and confirm true, which is what
// showConfirm() reads back.
std::vector<DialogChoice> confirmActions(const ViewContext &context, const QString &confirmLabel, bool danger)
{
    const AppLocalizations &l10n = context.localizations();
    return {
        DialogChoice{localizedPick(l10n, QStringLiteral("取消"), QStringLiteral("Cancel")), false,
                     DialogTone::Normal},
        DialogChoice{confirmLabel, true, danger ? DialogTone::Danger : DialogTone::Primary},
    };
}

QCoro::Task<std::optional<QVariant>> showAppDialog(ViewContext context, std::vector<DialogChoice> actions,
                                                   QString title, QString message)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return std::nullopt;
    DialogRequest request{std::move(title), std::move(message), std::move(actions), {}};
    co_return co_await prompts->dialog(std::move(request));
}

QCoro::Task<bool> showConfirm(ViewContext context, QString confirmLabel, QString message, ConfirmOptions options)
{
    // The labels are made before showAppDialog() tests for prompts, so the context's localizations
    // are needed even when no dialog can open.
    std::vector<DialogChoice> actions = confirmActions(context, confirmLabel, options.danger);
    const std::optional<QVariant> answer =
        co_await showAppDialog(context, std::move(actions), std::move(options.title), std::move(message));
    // Only the confirm action carries true; a dismissal is a "no", never "no answer".
    co_return answer && answer->toBool();
}

QCoro::Task<std::optional<QVariant>> showActionSheet(ViewContext context, std::vector<SheetAction> actions,
                                                     QString title)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return std::nullopt;
    // The cancel label travels apart from the actions, so callers should not add a cancel entry of
    // their own.
    ActionSheetRequest request{std::move(actions),
                               localizedPick(context.localizations(), QStringLiteral("取消"),
                                             QStringLiteral("Cancel")),
                               std::move(title)};
    co_return co_await prompts->actionSheet(std::move(request));
}

QCoro::Task<> showTextDialog(ViewContext context, QString text, QString title)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return;
    DialogRequest request;
    request.title = std::move(title);
    request.selectableText = std::move(text);
    // The action carries an invalid QVariant because the answer is discarded: pressing OK and
    // dismissing the dialog end the same way.
    request.actions.push_back(
        DialogChoice{localizedPick(context.localizations(), QStringLiteral("确定"), QStringLiteral("OK")),
                     QVariant(), DialogTone::Primary});
    co_await prompts->dialog(std::move(request));
}

} // namespace velmora
