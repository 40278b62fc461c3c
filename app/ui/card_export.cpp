/*
 * Takes a picture of a card and hands the PNG to sharing or to a save dialog. Each function wraps
 * its work in a step that runs as the page's busy action. The view context and the capture
 * function are fetched first and copied into the step, which therefore does not use the page
 * reference itself.
 */
#include "ui/card_export.h"

#include "l10n/localized_pick.h"
#include "ui/capture_png.h"
#include "ui/page_state.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/share_image.h"
#include "ui/view_context.h"

#include <QQuickItem>

namespace velmora {

QCoro::Task<> shareCardPicture(PageState &page, QPointer<QQuickItem> card, std::optional<QRectF> origin,
                               QString imageName, QString text)
{
    const ViewContext context = ViewContext::of(page);
    const CardCapture capture = page.container().read(cardCaptureProvider);
    auto step = [context, capture, card, origin, imageName, text]() -> QCoro::Task<> {
        QByteArray png = co_await capture(card);
        // The page may have closed while the frame was being drawn; nothing is shared then.
        if (!context.mounted())
            co_return;
        QCoro::Task<bool> sharing = shareImage(context, std::move(png), imageName, origin, text);
        co_await std::move(sharing);
    };
    // The exception's own text is not used: capture errors such as "Image is not ready" show as
    // this one localized message.
    auto failed = [context](std::exception_ptr) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(
                localizedPick("暂时无法分享图片，请稍后重试", "Couldn't share this image. Please try again."));
    };
    QCoro::Task<bool> running = page.runBusy(std::move(step), QVariant(), std::move(failed));
    co_await std::move(running);
}

QCoro::Task<> saveCardPicture(PageState &page, QPointer<QQuickItem> card, QString imageName)
{
    const ViewContext context = ViewContext::of(page);
    const CardCapture capture = page.container().read(cardCaptureProvider);
    auto step = [context, capture, card, imageName]() -> QCoro::Task<> {
        QByteArray png = co_await capture(card);
        if (!context.mounted())
            co_return;
        QCoro::Task<bool> saving = saveBytesAs(context, std::move(png), imageName);
        const bool saved = co_await std::move(saving);
        // A false result, where nothing was saved, shows no toast.
        if (saved && context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick("已保存", "Saved"));
    };
    // No failure handler is given here, unlike in sharing, so an exception is left to what runBusy
    // does by default.
    QCoro::Task<bool> running = page.runBusy(std::move(step));
    co_await std::move(running);
}

} // namespace velmora
