/*
 * Puts a text on the system clipboard and confirms it with a toast where prompts are available.
 */
#include "pages/applications/applications_views.h"

#include "core/state/providers.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmora {

// Tones reach QML as plain numbers, so both enums must number alike; comparing the last value
// catches an entry inserted in only one.
static_assert(int(ApplicationToneKind::Muted) == int(applications::Tone::Muted));

void DeskClipboard::copy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (ProviderContainer *container = ProviderContainer::current())
        if (Prompts *prompts = ViewContext::of(*container, this).prompts())
            prompts->toast(localizedPick(QStringLiteral("已复制"), QStringLiteral("Copied")));
}

} // namespace velmora
