/*
 * Backs the notice for a running screen share: it mirrors the stored share quality as button text,
 * opens the quality chooser and ends the share. The settings watch is the one place that sets
 * m_quality, so a pick shows up once the settings carry it. The text is built on each read, which
 * lets a new quality and a language change share one signal.
 */
#include "pages/settings_page/sharing_notice_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "state/settings/settings_controller.h"
#include "ui/prompts.h"

namespace velmora {

namespace {

// The chooser as an action sheet: the four qualities, the current one marked.
QCoro::Task<std::optional<ShareQuality>> askShareQuality(std::shared_ptr<Prompts> prompts, QString title,
                                                         std::vector<ShareQualityChoice> choices)
{
    if (!prompts)
        co_return std::nullopt;
    ActionSheetRequest request;
    request.title = std::move(title);
    request.cancelLabel = localizedPick("取消", "Cancel");
    for (const ShareQualityChoice &c : choices)
        request.actions.push_back({QVariant(int(c.value)), c.label, false, c.selected});
    const std::optional<QVariant> picked = co_await prompts->actionSheet(std::move(request));
    if (!picked)
        co_return std::nullopt;
    bool ok = false;
    const int value = picked->toInt(&ok);
    // An answer that is no number or lies outside Auto to Saver counts as no pick. The test relies
    // on Auto being the lowest and Saver the highest value of the enum.
    if (!ok || value < int(ShareQuality::Auto) || value > int(ShareQuality::Saver))
        co_return std::nullopt;
    co_return ShareQuality(value);
}

} // namespace

const Provider<std::function<void()>> stopScreenShareProvider{
    "stopScreenShareProvider", [](Ref &ref) {
        // Nothing to stop without a call controller (signed out, or no link yet).
        std::shared_ptr<CallController> controller = ref.watch(callControllerProvider);
        if (!controller)
            return std::function<void()>();
        // The function holds the controller by shared pointer, so the controller stays alive as
        // long as someone keeps the function.
        return std::function<void()>([controller] { (void)controller->stopScreenShare(); });
    }};

QString shareQualityButtonText(ShareQuality quality, bool chinese)
{
    return (chinese ? QStringLiteral("画质：") : QStringLiteral("Quality: ")) + shareQualityLabel(quality, chinese);
}

SharingNoticeState::SharingNoticeState(QObject *parent) : ScreenState(parent)
{
    start();
}

SharingNoticeState::SharingNoticeState(ProviderContainer &container, QObject *parent) : ScreenState(container, parent)
{
    start();
}

void SharingNoticeState::start()
{
    watch(settingsProvider, [this](const AppSettings &s) {
        // Other settings arrive here too; without this test each of them would refresh the button.
        // A first value of Auto equals the starting value and emits nothing.
        if (s.shareQuality == m_quality)
            return;
        m_quality = s.shareQuality;
        emit changed();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &SharingNoticeState::changed);
}

QString SharingNoticeState::qualityText() const
{
    return shareQualityButtonText(m_quality, appShowsChinese());
}

void SharingNoticeState::pickQuality()
{
    std::shared_ptr<Prompts> prompts = read(promptsProvider);
    (void)pickShareQuality(container(), [prompts](QString title, std::vector<ShareQualityChoice> choices) {
        // Captures the prompts and not this, so the asking does not touch the state object if that
        // goes away meanwhile.
        return askShareQuality(prompts, std::move(title), std::move(choices));
    });
}

void SharingNoticeState::stopSharing()
{
    // An empty function tests false, so the call is skipped while there is no call controller.
    if (const std::function<void()> stop = read(stopScreenShareProvider))
        stop();
}

} // namespace velmora
