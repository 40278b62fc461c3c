/*
 * Reads the device position once, and only after a yes in the consent dialog; a refusal or a
 * closed view gives no position.
 */
#include "pages/community/location_consent.h"

#include "ui/dialogs.h"
#include "ui/view_context.h"

namespace velmora {

QCoro::Task<std::optional<CommunityPosition>> locateOnce(ViewContext context, ProviderContainer &container)
{
    if (!context.mounted())
        co_return std::nullopt;
    // Chinese in both languages, as the consent was written.
    std::vector<DialogChoice> actions{{QStringLiteral("取消"), false, DialogTone::Normal},
                                      {QStringLiteral("同意并定位"), true, DialogTone::Primary}};
    const std::optional<QVariant> answer = co_await showAppDialog(
        context, std::move(actions), QStringLiteral("使用一次当前位置？"),
        QStringLiteral("用于你当前选择的城市推荐、距离排序或填写服务位置。坐标提交至栖木邻里服务器时缩减至小数点后三位，"
                       "仍可能反映所在区域，不进行持续后台定位。你也可以取消并手动选择城市或填写位置。"));
    // No answer, the cancel choice's false and a view that went during the dialog all end here,
    // before the location provider is read.
    if (!answer || !answer->toBool() || !context.mounted())
        co_return std::nullopt;
    // The local shared pointer keeps the service alive through the await.
    std::shared_ptr<DeviceLocation> location = container.read(deviceLocationProvider);
    co_return co_await location->current();
}

} // namespace velmora
