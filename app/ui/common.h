#pragma once

// Shared page pieces that are operations: error toasts and the one-field text prompt.

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// A toast with the user-facing text of the error (apiErrorText) in the context's language.
void showErrorToast(const ViewContext &context, const std::exception_ptr &error);
// Lets the task run without awaiting it; a failure while the context is mounted becomes an
// error toast. Success, and failures after the view closed, are ignored.
void runWithErrorToast(QCoro::Task<> task, ViewContext context);
// The toast of a refused or failed call action (a call that cannot start, a failed answer or
// share): the error's user text in the context's language.
void showCallUnavailable(const ViewContext &context, const std::exception &error);

struct PromptOptions {
    QString hint{};
    QString initial{};
    int maxLength = 40;
    int maxLines = 1;
};
// One line (or several) of text: the trimmed text on OK (possibly empty), none otherwise.
QCoro::Task<std::optional<QString>> showPromptDialog(ViewContext context, QString title,
                                                     PromptOptions options = {});

} // namespace velmora
