#include "pages/home/home_shell_state.h"

#include "core/time/clock.h"
#include "kestrio_ui/destination.h"
#include "kestrio_ui/icon.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/errand.h"
#include "state/notices.h"
#include "state/session.h"
#include "state/updates/update_state.h"

#include <algorithm>

namespace velmora {

namespace {

struct TabInfo {
    const char *name;
    QelIcon::Glyph glyph;
    QelIcon::Glyph selectedGlyph;
    const char *zh;
    const char *en;
};
constexpr std::array<TabInfo, 4> kTabs{{{"explore", QelIcon::Explore, QelIcon::ExploreFilled, "城市圈", "Community"},
                                        {"chat", QelIcon::Chat, QelIcon::ChatFilled, "消息", "Messages"},
                                        {"people", QelIcon::People, QelIcon::PeopleFilled, "通讯录", "Contacts"},
                                        {"person", QelIcon::Person, QelIcon::PersonFilled, "我", "Me"}}};
constexpr std::array<int, 4> kTabBranch{2, 0, 1, 3};

} // namespace

int tabToBranch(int tab)
{
    return tab >= 0 && tab < 4 ? kTabBranch[std::size_t(tab)] : -1;
}

int branchToTab(int branch)
{
    for (int tab = 0; tab < 4; ++tab)
        if (kTabBranch[std::size_t(tab)] == branch)
            return tab;
    return -1;
}

bool showsTabBar(const QString &location)
{
    const QString path = location.section(QLatin1Char('?'), 0, 0);
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() <= 1;
}

MessagesBadge messagesBadge(const std::vector<BadgeRoom> &rooms,
                            const QMap<qint64, ConversationSummary> &summaries, int noticesUnread)
{
    MessagesBadge badge;
    badge.count = noticesUnread;
    for (const BadgeRoom &room : rooms) {
        const auto it = summaries.constFind(room.id);
        if (it == summaries.cend() || it->hidden)
            continue;
        if (it->unread <= 0 && !it->manualUnread)
            continue;
        if (room.muted)
            badge.dot = true;
        else
            badge.count += int(std::max<std::int64_t>(it->unread, 1));
    }
    if (badge.count > 0)
        badge.dot = false;
    return badge;
}

HomeTabs::HomeTabs(QObject *parent) : QObject(parent)
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        auto *tab = new QelDestination(this);
        tab->setObjectName(QStringLiteral("homeTab-") + QLatin1String(kTabs[i].name));
        tab->setGlyph(kTabs[i].glyph);
        tab->setSelectedGlyph(kTabs[i].selectedGlyph);
        m_tabs[i] = tab;
    }
    showLabels();
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &HomeTabs::showLabels);
}

QQmlListProperty<QelDestination> HomeTabs::list()
{
    return QQmlListProperty<QelDestination>(
        this, nullptr, [](QQmlListProperty<QelDestination> *) -> qsizetype { return 4; },
        [](QQmlListProperty<QelDestination> *l, qsizetype i) {
            return i >= 0 && i < 4 ? static_cast<HomeTabs *>(l->object)->at(int(i)) : nullptr;
        });
}

void HomeTabs::showLabels()
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setLabel(localizedPick(kTabs[i].zh, kTabs[i].en));
}

void HomeTabs::setBadges(bool errandDot, MessagesBadge messages, int newRequests, bool updateDot)
{
    const std::array<std::pair<int, bool>, 4> next{{{0, errandDot},
                                                    {messages.count, messages.count < 1 && messages.dot},
                                                    {newRequests, false},
                                                    {0, updateDot}}};
    for (std::size_t i = 0; i < next.size(); ++i) {
        m_tabs[i]->setCount(next[i].first);
        m_tabs[i]->setDot(next[i].second);
    }
}

HomeShellState::HomeShellState(QObject *parent)
    : ScreenState(parent), m_clock(Clock::system()), m_tabs(new HomeTabs(this))
{
    start();
}

HomeShellState::HomeShellState(ProviderContainer &container, Clock &clock, QObject *parent)
    : ScreenState(container, parent), m_clock(clock), m_tabs(new HomeTabs(this))
{
    start();
}

HomeShellState::~HomeShellState() = default;

void HomeShellState::start()
{
    m_router = read(routerProvider);
    connect(m_router.get(), &Router::locationChanged, this, &HomeShellState::changed);
    connect(m_router.get(), &Router::branchChanged, this, &HomeShellState::changed);
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        std::optional<AppUser> user;
        if (session && *session)
            user = (*session)->user;
        if (user == m_user)
            return;
        m_user = std::move(user);
        Q_EMIT changed();
    });
    // The chat engine runs while the shell is shown, whichever tab is open.
    watch(chatSyncProvider, [](const std::shared_ptr<ChatSync> &) {});
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &value) {
        m_rooms.clear();
        if (const RoomDirectory *directory = value.valueOrNull())
            for (const Room &room : directory->rooms)
                m_rooms.push_back({room.id, room.muted});
        showBadges();
    });
    watch(summariesProvider, [this](const AsyncValue<QMap<qint64, ConversationSummary>> &value) {
        const QMap<qint64, ConversationSummary> *summaries = value.valueOrNull();
        m_summaries = summaries ? *summaries : QMap<qint64, ConversationSummary>{};
        showBadges();
    });
    watch(noticesProvider, [this](const NoticeState &state) {
        m_noticesUnread = int(state.summary.unread);
        showBadges();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        const ContactsState *contacts = value.valueOrNull();
        m_newRequests = contacts ? int(std::count_if(contacts->requests.cbegin(), contacts->requests.cend(),
                                                     isPendingRequest))
                                 : 0;
        showBadges();
    });
    watch(errandPulseProvider, [this](const ErrandPulse &pulse) {
        m_errandDot = pulse.unseen;
        showBadges();
    });
    watch(updateProvider, [this](const UpdateState &state) {
        m_updateDot = state.available();
        showBadges();
    });
}

void HomeShellState::showBadges()
{
    m_tabs->setBadges(m_errandDot, messagesBadge(m_rooms, m_summaries, m_noticesUnread), m_newRequests, m_updateDot);
}

int HomeShellState::selectedTab() const
{
    return branchToTab(m_router->currentBranch());
}

bool HomeShellState::showBar() const
{
    return showsTabBar(m_router->location());
}

void HomeShellState::select(int tab)
{
    const int branch = tabToBranch(tab);
    if (branch < 0)
        return;
    const bool chats = branch == int(HomeBranch::Chats);
    const bool doubleTap = chats && m_doubleTap && m_doubleTap->isActive();
    m_doubleTap.reset();
    if (chats && !doubleTap)
        m_doubleTap = m_clock.singleShot(std::chrono::milliseconds(doubleTapMs), [] {});
    m_router->goBranch(branch, branch == m_router->currentBranch());
    if (doubleTap) {
        container().notifier(unreadChatJumpProvider)->request();
        Q_EMIT unreadJumpRequested();
    }
}

bool HomeShellState::systemBack()
{
    return m_router->pop();
}

} // namespace velmora
