#include "pages/group_manage_page/group_manage_page_state.h"

#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "pages/group_manage_page/group_manage_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/group_details.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

QCoro::Task<bool> runGuardedGroupChange(ScreenState &state, qint64 groupId, std::function<QCoro::Task<>()> action)
{
    ProviderContainer *c = &state.container();
    auto change = [c, action = std::move(action), groupId]() -> QCoro::Task<> {
        co_await runGroupChange(*c, action, groupId);
    };
    ViewContext context = ViewContext::of(state);
    co_return co_await runGuarded(std::move(context), std::move(change));
}

GroupManagePageState::GroupManagePageState(QObject *parent) : PageState(parent) {}

GroupManagePageState::GroupManagePageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

void GroupManagePageState::setGroupIdNumber(double id)
{
    setGroupId(qint64(id));
}

void GroupManagePageState::setGroupId(qint64 id)
{
    if (id == m_groupId)
        return;
    m_groupId = id;
    m_group.reset();
    m_error = nullptr;
    watchGroup();
    emit changed();
}

void GroupManagePageState::watchGroup()
{
    m_groupWatch = container().listen(
        groupProvider(m_groupId),
        [this](const AsyncValue<GroupDetails> &details) {
            if (const GroupDetails *value = details.valueOrNull()) {
                m_group = *value;
                m_error = nullptr;
            } else if (details.hasError()) {
                m_error = details.error();
            }
            emit changed();
        },
        true);
}

AsyncFace GroupManagePageState::face() const
{
    if (m_group)
        return {AsyncFace::Data, {}};
    return m_error ? AsyncFace{AsyncFace::Error, Failure(m_error)} : AsyncFace{AsyncFace::Loading, {}};
}

bool GroupManagePageState::owner() const
{
    return m_group && group_manage::isOwner(m_group->role);
}

QString GroupManagePageState::adminCountText() const
{
    return group_manage::adminCountText(m_group ? group_manage::adminCount(m_group->members) : 0);
}

void GroupManagePageState::retry()
{
    refreshGroup(container(), m_groupId);
}

void GroupManagePageState::openMembers(int job)
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("group-members"),
                        {{QStringLiteral("groupId"), double(m_groupId)}, {QStringLiteral("job"), job}});
}

QCoro::Task<> GroupManagePageState::changeMuteAll(bool on)
{
    if (!canMuteAll())
        co_return;
    const auto repository = read(repositoryProvider);
    auto step = [repository, id = m_groupId, on]() -> QCoro::Task<> { co_await repository->setMuteAll(id, on); };
    co_await runGuardedGroupChange(*this, m_groupId, std::move(step));
}

QCoro::Task<> GroupManagePageState::changeInviteApproval(bool on)
{
    if (!owner())
        co_return;
    const auto repository = read(repositoryProvider);
    auto step = [repository, id = m_groupId, on]() -> QCoro::Task<> { co_await repository->setInviteApproval(id, on); };
    co_await runGuardedGroupChange(*this, m_groupId, std::move(step));
}

QCoro::Task<> GroupManagePageState::disbandTask()
{
    if (!owner())
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const QString message = localizedPick("解散后，所有成员将被移出群聊，且不会再接收此群聊消息。",
                                          "Everyone is removed and no one receives this group's messages any more.");
    const ConfirmOptions options{true, localizedPick("解散该群聊", "Disband group")};
    const bool confirmed = co_await showConfirm(context, localizedPick("解散", "Disband"), message, options);
    if (!confirmed || !context.mounted())
        co_return;
    QPointer<GroupManagePageState> self(this);
    const auto repository = read(repositoryProvider);
    auto step = [repository, id = m_groupId]() -> QCoro::Task<> { co_await repository->dissolveGroup(id); };
    const bool done = co_await runGuardedGroupChange(*this, m_groupId, std::move(step));
    if (done && self && self->mounted())
        self->closed();
}

void GroupManagePageState::closed()
{
    if (const std::shared_ptr<Navigator> navigator = read(navigatorProvider))
        navigator->popToRoot();
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->go(QStringLiteral("/chats"));
}

} // namespace velmora
