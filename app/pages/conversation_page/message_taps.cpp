#include "pages/conversation_page/message_taps.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_list_model.h"
#include "platform/window_channel.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/voice_player.h"
#include "ui/page_navigator.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

const Provider<UnsentActions> unsentActionsProvider{
    "unsentActionsProvider", [](Ref &ref) {
        std::weak_ptr<ChatSync> weak = ref.watch(chatSyncProvider);
        if (weak.expired())
            return UnsentActions{};
        UnsentActions actions;
        actions.resend = [weak](ChatEntry entry) -> QCoro::Task<> {
            if (const auto sync = weak.lock())
                co_await sync->resend(std::move(entry));
        };
        actions.deleteLocal = [weak](ChatEntry entry) -> QCoro::Task<> {
            if (const auto sync = weak.lock())
                co_await sync->deleteLocal(std::move(entry));
        };
        return actions;
    }};

QCoro::Task<> openLink(ViewContext context, QString url)
{
    bool opened = false;
    try {
        opened = co_await WindowChannel().openUrl(url);
    } catch (...) {
    }
    if (!opened && context.mounted() && context.prompts())
        context.prompts()->toast(localizedPick("操作未完成，请稍后再试", "Something went wrong. Please try again."));
}

std::optional<QUrl> cardLinkToOpen(const ChatEntry &entry)
{
    const CardAction action = cardActionFor(entry);
    if (entry.kind != QLatin1String("card") || action.kind != CardAction::Kind::Link)
        return std::nullopt;
    const QUrl url(action.text);
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString mentionNameFor(const ChatEntry &entry, const GroupDetails *group)
{
    if (group)
        if (const auto member = group->memberOf(entry.userId)) {
            if (!member->nickname.isEmpty())
                return member->nickname;
            if (!member->name.isEmpty())
                return member->name;
        }
    return entry.senderName;
}

// ---- the page's side ---------------------------------------------------------------------

std::optional<ChatEntry> ConversationPageState::entryOfKey(const QString &key) const
{
    const int row = m_messages->rowOfKey(key);
    if (const ChatEntry *entry = row >= 0 ? m_messages->entryAt(row) : nullptr)
        return *entry;
    return std::nullopt;
}

void ConversationPageState::retry(const QString &entryKey)
{
    auto task = retryTask(entryKey);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::retryTask(QString entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    const ViewContext context = ViewContext::of(*this);
    const qint64 me = m_me ? m_me->id : 0;
    // Only an own failed message offers its two choices; a sending one opens nothing.
    if (!entry || entry->userId != me || entry->delivery != Delivery::failed || !context.prompts())
        co_return;
    const UnsentActions actions = read(unsentActionsProvider);
    ActionSheetRequest sheet;
    sheet.actions.push_back({QStringLiteral("resend"), localizedPick("重新发送", "Resend")});
    sheet.actions.push_back({QStringLiteral("delete"), localizedPick("删除", "Delete"), true});
    sheet.cancelLabel = localizedPick("取消", "Cancel");
    const std::optional<QVariant> chosen = co_await context.prompts()->actionSheet(std::move(sheet));
    if (!chosen || !context.mounted())
        co_return;
    try {
        // A failed message is deleted without asking: nobody else has it.
        if (chosen->toString() == QLatin1String("resend") && actions.resend)
            co_await actions.resend(*entry);
        else if (chosen->toString() == QLatin1String("delete") && actions.deleteLocal)
            co_await actions.deleteLocal(*entry);
    } catch (...) {
        if (context.mounted())
            showErrorToast(context, std::current_exception());
    }
}

void ConversationPageState::playVoice(const QString &entryKey)
{
    auto task = playVoiceTask(entryKey);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::playVoiceTask(QString entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    const std::shared_ptr<VoicePlayer> player = read(voicePlayerProvider);
    if (!entry || !player || entry->kind != QLatin1String("voice"))
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const QList<ChatEntry> &visible = m_messages->visible();
    qsizetype index = -1;
    for (qsizetype i = 0; i < visible.size() && index < 0; ++i)
        if (visible.at(i).entryKey == entryKey)
            index = i;
    const QList<ChatEntry> queue = voiceQueueAfter(visible, index);
    try {
        co_await player->toggle(*entry, queue);
    } catch (...) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick("无法播放这条语音", "Can't play this voice message"));
    }
}

void ConversationPageState::stopVoice()
{
    if (const std::shared_ptr<VoicePlayer> player = read(voicePlayerProvider))
        player->stop();
}

void ConversationPageState::mentionSender(const QString &entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    if (!entry || !m_room || m_room->kind != QLatin1String("group") || (m_me && entry->userId == m_me->id))
        return;
    const QString name = mentionNameFor(*entry, m_group ? &*m_group : nullptr);
    if (!name.isEmpty())
        m_composer->insertMention(name);
}

void ConversationPageState::quoteText(const QString &entryKey, const QString &text)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    if (!entry || entry->delivery != Delivery::delivered)
        return;
    m_composer->setQuote(entry->toQuote(text));
    m_composer->setVoiceMode(false);
    emit m_composer->focusField();
}

void ConversationPageState::openCard(const QString &entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    if (entry && entry->card && cardActionFor(*entry).kind == CardAction::Kind::ChatRecord) {
        (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("chat-record"),
                            {{QStringLiteral("card"), compactJsonText(*entry->card)}});
        return;
    }
    const std::optional<QUrl> url = entry ? cardLinkToOpen(*entry) : std::nullopt;
    if (!url)
        return;
    auto task = openLink(ViewContext::of(*this), url->toString());
    Q_UNUSED(task);
}

} // namespace velmora
