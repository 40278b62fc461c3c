/*
 * Mirrors the stored alert settings for the notification page and writes the user's switches back.
 * The setters do not touch the members: they go through the settings controller, and the watch in
 * start() copies the stored values back and announces them. The sync log takes a separate path,
 * from the engine through a provider to a signal that carries the finished text.
 */
#include "pages/settings_page/notification_settings_page_state.h"

#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "platform/alerts.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/settings/settings_controller.h"
#include "ui/prompts.h"
#include "ui/view_context.h"
#include "ui/common.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmora {

const Provider<std::function<QStringList()>> syncLogLinesProvider{
    "syncLogLinesProvider", [](Ref &ref) {
        // The signed-in engine's log, read when the dialog opens; none signed out.
        std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider);
        // The captured pointer keeps this engine alive for as long as the function is held, and
        // the lines are read at the call, not when the provider is built.
        return std::function<QStringList()>([sync] { return sync ? sync->log().lines() : QStringList(); });
    }};

QString syncLogText(const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    return QStringLiteral("# sync\n") + lines.join(QLatin1Char('\n'));
}

NotificationSettingsPageState::NotificationSettingsPageState(QObject *parent) : PageState(parent)
{
    start();
}

NotificationSettingsPageState::NotificationSettingsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void NotificationSettingsPageState::start()
{
    watch(settingsProvider, [this](const AppSettings &s) {
        // Changes to other settings also arrive here; without this test each would notify the page
        // for nothing.
        if (s.notify == m_notify && s.preview == m_preview && s.sound == m_sound && s.importantAlerts == m_important)
            return;
        m_notify = s.notify;
        m_preview = s.preview;
        m_sound = s.sound;
        m_important = s.importantAlerts;
        emit changed();
    });
    // The preview subtitle is localized when read, so its binding has to be told of a new
    // language.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &NotificationSettingsPageState::changed);
}

QString NotificationSettingsPageState::previewSubtitle() const
{
    if (m_preview)
        return {};
    return localizedPick("关闭后只显示“你收到了一条新消息”", "When off, notifications only say you have a new message");
}

void NotificationSettingsPageState::setNotify(bool on)
{
    notifier(settingsProvider)->setAlerts(on);
    if (on)
        requestPermission();
}

void NotificationSettingsPageState::setPreview(bool on)
{
    // Ignored while notifications are off. The value goes in the second position, with nullopt for
    // the switch before it.
    if (m_notify)
        notifier(settingsProvider)->setAlerts(std::nullopt, on);
}

void NotificationSettingsPageState::setSound(bool on)
{
    if (m_notify)
        notifier(settingsProvider)->setAlerts(std::nullopt, std::nullopt, on);
}

void NotificationSettingsPageState::setImportantAlerts(bool on)
{
    if (m_notify)
        notifier(settingsProvider)->setAlerts(std::nullopt, std::nullopt, std::nullopt, on);
}

void NotificationSettingsPageState::requestPermission()
{
    // The answer only says whether the component is ready; the page shows nothing of it.
    if (const std::shared_ptr<Alerts> alerts = read(alertsProvider))
        (void)alerts->requestPermission();
}

void NotificationSettingsPageState::openSyncLog()
{
    QString text;
    try {
        // The provider may answer with an empty function, and calling that would throw, hence the
        // test on the next line.
        const std::function<QStringList()> lines = read(syncLogLinesProvider);
        text = syncLogText(lines ? lines() : QStringList());
    } catch (...) {
        // A failure while reading the log ends in a toast, and syncLogOpened is not emitted.
        showErrorToast(ViewContext::of(*this), std::current_exception());
        return;
    }
    emit syncLogOpened(text);
}

void NotificationSettingsPageState::copySyncLog(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    // Without prompts only the confirmation is skipped; the text is already on the clipboard.
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(localizedPick("已复制", "Copied"));
}

} // namespace velmora
