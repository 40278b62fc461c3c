#include "pages/group_manage_page/group_members_page_state.h"

#include "data/repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/group_manage_page/group_manage_page_state.h"
#include "pages/group_manage_page/group_manage_rules.h"
#include "state/directory.h"
#include "state/group_details.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

using group_manage::MemberJob;

QVariant GroupMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const GroupMemberRow &row = rows()[size_t(index.row())];
    switch (role) {
    case UserIdRole:
        return double(row.userId);
    case NameRole:
        return row.name;
    case AvatarRole:
        return row.avatar;
    case RoleLabelRole:
        return row.roleLabel;
    case OnRole:
        return row.on;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupMembersModel::roleNames() const
{
    return {{UserIdRole, "userId"}, {NameRole, "name"}, {AvatarRole, "avatar"}, {RoleLabelRole, "roleLabel"}, {OnRole, "on"}};
}

GroupMembersPageState::GroupMembersPageState(QObject *parent)
    : PageState(parent), m_model(new GroupMembersModel(this))
{
    start();
}

GroupMembersPageState::GroupMembersPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new GroupMembersModel(this))
{
    start();
}

void GroupMembersPageState::start()
{
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *value = session.valueOrNull();
        m_me = value && *value ? (*value)->user.id : 0;
        present();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &contacts) {
        const ContactsState *value = contacts.valueOrNull();
        m_friends = friendsByPeer(value ? value->contacts : QList<Contact>());
        present();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &GroupMembersPageState::present);
}

void GroupMembersPageState::setGroupId(qint64 id)
{
    if (id == m_groupId)
        return;
    m_groupId = id;
    m_group.reset();
    m_error = nullptr;
    watchGroup();
    present();
}

void GroupMembersPageState::setJob(int job)
{
    job = std::clamp(job, 0, 2);
    if (job == m_job)
        return;
    m_job = job;
    present();
}

void GroupMembersPageState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    present();
}

void GroupMembersPageState::watchGroup()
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
            present();
        },
        true);
}

void GroupMembersPageState::retry()
{
    refreshGroup(container(), m_groupId);
}

void GroupMembersPageState::present()
{
    std::vector<GroupMemberRow> rows;
    m_anyCandidates = false;
    if (m_group) {
        const QList<GroupMember> all = group_manage::candidates(*m_group, m_me);
        m_anyCandidates = !all.isEmpty();
        for (const GroupMember &m : group_manage::filterMembers(all, m_query, m_friends, *m_group)) {
            const bool on = MemberJob(m_job) == MemberJob::Admin ? group_manage::isAdmin(m.role) : m.silenced;
            rows.push_back({m.id, group_manage::memberName(m, m_friends, *m_group), m.avatar, group_manage::roleLabel(m), on});
        }
    }
    m_model->setRows(std::move(rows));
    emit changed();
}

AsyncFace GroupMembersPageState::face() const
{
    if (!m_group)
        return m_error ? AsyncFace{AsyncFace::Error, Failure(m_error)} : AsyncFace{AsyncFace::Loading, {}};
    return {m_model->rowCount() == 0 ? AsyncFace::Empty : AsyncFace::Data, {}};
}

QString GroupMembersPageState::title() const
{
    return group_manage::jobTitle(MemberJob(m_job));
}

QString GroupMembersPageState::note() const
{
    return group_manage::jobNote(MemberJob(m_job));
}

QString GroupMembersPageState::emptyText() const
{
    return group_manage::emptyText(m_anyCandidates);
}

QCoro::Task<> GroupMembersPageState::tapTask(qint64 userId)
{
    if (!m_group)
        co_return;
    const GroupDetails group = *m_group;
    const std::optional<GroupMember> member = group.memberOf(userId);
    if (!member || member->id == m_me)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const auto repository = read(repositoryProvider);
    const qint64 groupId = m_groupId;
    const auto refuse = [&context](const QString &why) {
        if (context.prompts())
            context.prompts()->toast(why);
    };
    switch (MemberJob(m_job)) {
    case MemberJob::Silence: {
        if (const std::optional<QString> why = group_manage::silenceRefusal(group.role, *member)) {
            refuse(*why);
            co_return;
        }
        auto step = [repository, groupId, id = member->id, silenced = !member->silenced]() -> QCoro::Task<> {
            co_await repository->silenceMember(groupId, id, silenced);
        };
        co_await runGuardedGroupChange(*this, groupId, std::move(step));
        co_return;
    }
    case MemberJob::Admin: {
        const int admins = group_manage::adminCount(group_manage::candidates(group, m_me));
        if (const std::optional<QString> why = group_manage::adminRefusal(*member, admins)) {
            refuse(*why);
            co_return;
        }
        auto step = [repository, groupId, id = member->id, admin = !group_manage::isAdmin(member->role)]() -> QCoro::Task<> {
            co_await repository->setGroupAdmin(groupId, id, admin);
        };
        co_await runGuardedGroupChange(*this, groupId, std::move(step));
        co_return;
    }
    case MemberJob::Transfer:
        break;
    }
    const QString name = group_manage::memberName(*member, m_friends, group);
    const ConfirmOptions options{true, localizedPick("群主管理权转让", "Transfer ownership")};
    const bool confirmed =
        co_await showConfirm(context, localizedPick("转让", "Transfer"), group_manage::transferMessage(name), options);
    if (!confirmed || !context.mounted())
        co_return;
    QPointer<GroupMembersPageState> self(this);
    auto step = [repository, groupId, id = member->id]() -> QCoro::Task<> {
        co_await repository->transferGroup(groupId, id);
    };
    const bool done = co_await runGuardedGroupChange(*this, groupId, std::move(step));
    if (done && self && self->mounted())
        emit self->closeRequested();
}

} // namespace velmora
