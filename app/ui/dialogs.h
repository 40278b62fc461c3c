#pragma once

// The app's dialogs and action sheets over the prompts of a view's context. Pages open
// dialogs through these rather than through the kit's presenters.

#include "ui/prompts.h"

#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

struct ConfirmOptions {
    bool danger = true; // the confirm action in the danger tone, else the primary one
    QString title{};
};

// The value of the pressed action, or none when the dialog is dismissed without one.
QCoro::Task<std::optional<QVariant>> showAppDialog(ViewContext context, std::vector<DialogChoice> actions,
                                                   QString title = {}, QString message = {});
// Cancel first, then the confirm action; true only when confirm was pressed.
QCoro::Task<bool> showConfirm(ViewContext context, QString confirmLabel, QString message,
                              ConfirmOptions options = {});
// The chosen value, or none when cancelled.
QCoro::Task<std::optional<QVariant>> showActionSheet(ViewContext context, std::vector<SheetAction> actions,
                                                     QString title = {});
// A long text, selectable, with one OK action.
QCoro::Task<> showTextDialog(ViewContext context, QString text, QString title = {});

// The two actions of a confirmation, in the order shown.
std::vector<DialogChoice> confirmActions(const ViewContext &context, const QString &confirmLabel, bool danger);

} // namespace velmora
