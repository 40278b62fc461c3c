/*
 * Lists a group's waiting join requests and sends the decisions on them. QML sets the group id and
 * then calls start(), after which the id is fixed. load() fills the model, and decideTask() calls
 * it again after a decision that went through, so a decided row leaves the list by the reload and
 * is not removed by hand. m_loaded, m_error and the model's row count together make up the face.
 */
#include "pages/group_manage_page/group_invites_page_state.h"

#include "data/repository.h"
#include "pages/group_manage_page/group_manage_page_state.h"
#include "pages/group_manage_page/group_manage_rules.h"
#include "state/session.h"

#include <QPointer>

namespace velmora {

QVariant GroupInvitesModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so the cast to size_t below cannot wrap.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const GroupInviteRow &row = rows()[size_t(index.row())];
    switch (role) {
    case InviteIdRole:
        // Ids reach QML as doubles, the number type of JavaScript, which is exact up to 2^53;
        // decide() casts them back.
        return double(row.invite.id);
    case InviteeIdRole:
        return double(row.invite.inviteeId);
    case InviteeNameRole:
        return row.invite.inviteeName;
    case InviteeAvatarRole:
        return row.invite.inviteeAvatar;
    case InviterLineRole:
        return row.inviterLine;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupInvitesModel::roleNames() const
{
    // QML delegates bind to these names as text, so a rename here is not caught by the C++
    // compiler.
    return {{InviteIdRole, "inviteId"},
            {InviteeIdRole, "inviteeId"},
            {InviteeNameRole, "inviteeName"},
            {InviteeAvatarRole, "inviteeAvatar"},
            {InviterLineRole, "inviterLine"}};
}

GroupInvitesPageState::GroupInvitesPageState(QObject *parent) : PageState(parent), m_model(new GroupInvitesModel(this))
{
}

GroupInvitesPageState::GroupInvitesPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new GroupInvitesModel(this))
{
}

void GroupInvitesPageState::setGroupIdNumber(double id)
{
    // Ignoring a new id after the start keeps the loaded rows and the decisions sent for them on
    // the same group.
    if (m_started || qint64(id) == m_groupId)
        return;
    m_groupId = qint64(id);
    emit changed();
}

void GroupInvitesPageState::start()
{
    // A second call does nothing; later loads come from retry() or from a decision.
    if (m_started)
        return;
    m_started = true;
    (void)load();
}

AsyncFace GroupInvitesPageState::face() const
{
    // m_loaded stays true after the first success, which tells a list that is really empty from
    // one not yet loaded. A failed reload sets the error while the earlier rows remain in the
    // model.
    return futureFace(m_loaded, m_loaded, Failure(m_error), m_model->rowCount() == 0);
}

QCoro::Task<> GroupInvitesPageState::load()
{
    // Two quick decisions may start loads 2 and 3. If 2 answers last it is dropped, so a request
    // decided in between does not reappear.
    const int generation = ++m_generation;
    // A reload after a decision keeps the list on screen until the new one is in.
    m_error = nullptr;
    emit changed();
    QPointer<GroupInvitesPageState> self(this);
    const auto repository = read(repositoryProvider);
    try {
        QCoro::Task<QList<GroupInvite>> loading = repository->groupInvites(m_groupId);
        const QList<GroupInvite> invites = co_await std::move(loading);
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        std::vector<GroupInviteRow> rows;
        for (const GroupInvite &invite : invites)
            rows.push_back({invite, group_manage::invitedBy(invite.inviterName)});
        // The rows are swapped only once the whole answer is in, so a failure before this point
        // leaves the old ones untouched.
        self->m_model->setRows(std::move(rows));
        self->m_loaded = true;
    } catch (...) {
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        self->m_error = std::current_exception();
    }
    emit self->changed();
}

QCoro::Task<> GroupInvitesPageState::decideTask(qint64 inviteId, bool approve)
{
    QPointer<GroupInvitesPageState> self(this);
    const auto repository = read(repositoryProvider);
    // The step holds the repository and the ids but not the page, so it can finish after the page
    // has closed.
    auto step = [repository, groupId = m_groupId, inviteId, approve]() -> QCoro::Task<> {
        co_await repository->decideGroupInvite(groupId, inviteId, approve);
    };
    const bool done = co_await runGuardedGroupChange(*this, m_groupId, std::move(step));
    // A change that was not carried out leaves the list as it is. The page is tested because it
    // may have closed during the wait.
    if (done && self && self->mounted())
        co_await self->load();
}

} // namespace velmora
