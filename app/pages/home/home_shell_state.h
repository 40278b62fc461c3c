#pragma once

// The frame around the four main tabs: which tab is selected, the tabs' badges, the user in
// the rail's header, whether the bottom bar shows, and what a tab tap does.

#include "core/state/screen_state.h"
#include "data/app_user.h"
#include "data/local/chat_database.h"
#include "kestrio_ui/destination.h"

#include <QMap>
#include <QQmlListProperty>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class ClockTimer;
class Router;

// Tabs in display order (community, messages, contacts, me) and the router's branches.
int tabToBranch(int tab);
int branchToTab(int branch);
// The bar shows on branch roots only: a location of at most one path segment.
bool showsTabBar(const QString &location);

// A room as the messages badge reads it.
struct BadgeRoom {
    qint64 id = 0;
    bool muted = false;
};
struct MessagesBadge {
    int count = 0;    // unread messages of unmuted rooms plus unread notices
    bool dot = false; // only muted rooms have unread messages
    bool operator==(const MessagesBadge &) const = default;
};
// Hidden conversations count for nothing; a conversation marked unread by hand counts at least 1.
MessagesBadge messagesBadge(const std::vector<BadgeRoom> &rooms,
                            const QMap<qint64, ConversationSummary> &summaries, int noticesUnread);

// The four destinations with their glyphs, labels (in the app's language) and badges; each is
// named "homeTab-" and its glyph's name (explore, chat, people, person).
class HomeTabs : public QObject {
    Q_OBJECT
public:
    explicit HomeTabs(QObject *parent = nullptr);

    QelDestination *at(int tab) const { return m_tabs[std::size_t(tab)]; }
    QQmlListProperty<QelDestination> list();

    // Badges by tab: community dot, messages, contacts count, me dot.
    void setBadges(bool errandDot, MessagesBadge messages, int newRequests, bool updateDot);

private:
    void showLabels();

    std::array<QelDestination *, 4> m_tabs{};
};

class HomeShellState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY changed)
    Q_PROPERTY(bool showBar READ showBar NOTIFY changed)
    Q_PROPERTY(QQmlListProperty<velmora::QelDestination> destinations READ destinations CONSTANT)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    // A JS number (exact up to 2^53), which is what the avatar's seed takes.
    Q_PROPERTY(double userId READ userIdNumber NOTIFY changed)
    Q_PROPERTY(QString userAvatar READ userAvatar NOTIFY changed)

public:
    static constexpr int doubleTapMs = 300;

    explicit HomeShellState(QObject *parent = nullptr);
    HomeShellState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~HomeShellState() override;

    int selectedTab() const;
    bool showBar() const;
    HomeTabs *tabs() const { return m_tabs; }
    QQmlListProperty<QelDestination> destinations() { return m_tabs->list(); }
    bool hasUser() const { return m_user.has_value(); }
    QString userName() const { return m_user ? m_user->name : QString(); }
    qint64 userId() const { return m_user ? m_user->id : 0; }
    double userIdNumber() const { return double(userId()); }
    QString userAvatar() const { return m_user ? m_user->avatar : QString(); }

    // A tab was chosen: its branch comes up (its root page when it is the current one); a second
    // tap on messages within 300 ms also asks the chat list to jump to the next unread chat.
    Q_INVOKABLE void select(int tab);
    // The system's back action: closes the page on top; false when there is none.
    Q_INVOKABLE bool systemBack();

Q_SIGNALS:
    void changed();
    void unreadJumpRequested();

private:
    void start();
    void showBadges();

    Clock &m_clock;
    std::shared_ptr<Router> m_router;
    HomeTabs *m_tabs;
    std::optional<AppUser> m_user;
    std::unique_ptr<ClockTimer> m_doubleTap;
    // What the badges are made of, each as last heard from its provider.
    std::vector<BadgeRoom> m_rooms;
    QMap<qint64, ConversationSummary> m_summaries;
    int m_noticesUnread = 0;
    int m_newRequests = 0;
    bool m_updateDot = false;
    bool m_errandDot = false; // a realtime errand change the user has not looked at
};

} // namespace velmora
