/*
 * Awaits the platform's link opener and treats a std::exception like a false answer: a toast if
 * possible, then false.
 */
#include "ui/open_link.h"

#include "l10n/localized_pick.h"
#include "platform/external_link.h"
#include "ui/logging.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

QCoro::Task<bool> openLink(ViewContext context, QUrl url)
{
    bool opened = false;
    try {
        opened = co_await openExternalLink(std::move(url));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << QStringLiteral("Open link: ") + QString::fromUtf8(error.what());
    }
    // The view may have gone during the wait, so mounted() is asked first.
    if (!opened && context.mounted() && context.prompts())
        context.prompts()->toast(
            localizedPick(context.localizations(), "操作未完成，请稍后再试", "Something went wrong. Please try again."));
    co_return opened;
}

} // namespace velmora
