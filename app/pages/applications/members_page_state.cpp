/*
 * Shows an application's members and pending invitations and sends the changes made to them. A
 * load asks for the application first and its team second, stores both together, and showLists
 * turns them into rows for the two models. Inviting, changing a role, removing and revoking all go
 * through submit with the version from the last load, and pass a completion that loads again, so
 * the next command carries a fresh version. The raw JSON lists stay the source: commands look up
 * their row there and not in the models.
 */
#include "pages/applications/members_page_state.h"

#include "data/application_command.h"
#include "data/applications_repository.h"
#include "l10n/localized_pick.h"
#include "pages/applications/applications_rules.h"
#include "pages/applications/team_rules.h"
#include "state/applications.h"

#include <QPointer>

namespace velmora {

namespace {

// The id arrives as a double, so both sides are compared as doubles, which is exact for integers
// up to 2^53. It returns a copy, because a reload may replace the list while the command is still
// under way.
std::optional<Json> rowWithUser(const std::vector<Json> &rows, double userId)
{
    for (const Json &row : rows)
        if (double(jsonInt(jsonField(row, "user_id"))) == userId)
            return row;
    return std::nullopt;
}

} // namespace

// Both models are children of this object and are destroyed with it.
MembersState::MembersState(QObject *parent)
    : ApplicationState(parent), m_members(new TeamRowsModel(this)), m_invitations(new TeamRowsModel(this))
{
    connect(this, &ApplicationState::commandChanged, this, &MembersState::changed);
}

MembersState::MembersState(ProviderContainer &container, QObject *parent)
    : ApplicationState(container, parent), m_members(new TeamRowsModel(this)), m_invitations(new TeamRowsModel(this))
{
    connect(this, &ApplicationState::commandChanged, this, &MembersState::changed);
}

void MembersState::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
}

// Changing the id does not load anything; the lists keep their content until load is called.
void MembersState::setApplicationId(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void MembersState::setAccount(const QString &text)
{
    if (m_account == text)
        return;
    m_account = text;
    Q_EMIT changed();
}

void MembersState::setInviteRole(const QString &role)
{
    // The role is fixed while a command runs, and values other than "editor" and "admin" are
    // ignored, so an invitation cannot carry another role.
    if (m_inviteRole == role || running() || (role != QLatin1String("editor") && role != QLatin1String("admin")))
        return;
    m_inviteRole = role;
    Q_EMIT changed();
}

QString MembersState::roleDescription() const
{
    return applications::memberRoleDescription(m_inviteRole, appShowsChinese());
}

// False until an application has been loaded, and again after a failed load.
bool MembersState::isOwner() const
{
    return m_application && jsonText(jsonField(*m_application, "role")) == QLatin1String("owner");
}

// The version sent with each command: that of the loaded application, or 0 when there is none.
Json MembersState::version() const
{
    return m_application ? Json(jsonInt(jsonField(*m_application, "version"))) : Json(0);
}

// Rebuilds both models in full, so it has to be called whenever the raw lists change. The role
// labels are fixed in the language shown at that moment.
void MembersState::showLists()
{
    const bool chinese = appShowsChinese();
    std::vector<TeamRow> members;
    for (const Json &member : m_memberList) {
        const QString role = jsonText(jsonField(member, "role"));
        // The values are positional and must follow the order of TeamRow's fields. The last one is
        // false only for the owner, whose row has no menu.
        members.push_back(TeamRow{jsonInt(jsonField(member, "user_id")), jsonText(jsonField(member, "name")), {},
                                  jsonText(jsonField(member, "avatar")),
                                  applications::applicationRoleLabel(role, chinese), false,
                                  role != QLatin1String("owner")});
    }
    m_members->setRows(std::move(members));
    std::vector<TeamRow> invitations;
    for (const Json &invitation : m_invitationList) {
        const QString role = jsonText(jsonField(invitation, "role"));
        const QString subtitle = chinese ? QStringLiteral("待接受 · ") + applications::applicationRoleLabel(role, true)
                                         : QStringLiteral("Pending · ") + applications::applicationRoleLabel(role, false);
        // An invitation has a subtitle with state and role, such as "Pending · " and the role
        // label, in place of the avatar and role label that a member's row has.
        invitations.push_back(TeamRow{jsonInt(jsonField(invitation, "user_id")),
                                      jsonText(jsonField(invitation, "name")), subtitle, {}, {}, false, true});
    }
    m_invitations->setRows(std::move(invitations));
}

void MembersState::load()
{
    (void)doLoad();
}

QCoro::Task<> MembersState::doLoad()
{
    m_loading = true;
    setError(nullptr);
    Q_EMIT changed();
    const QPointer<MembersState> self(this);
    // Fetched before the first wait, while this object surely exists, and shared so that it lasts
    // through both requests.
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const Json query{{"id", applications::managementIdValue(m_id)}};
    try {
        // The requests run one after the other, and nothing is stored until both have succeeded,
        // so the page does not pair a new version with an old member list.
        auto managing = repository->get(QStringLiteral("manage"), query);
        const Json application = co_await std::move(managing);
        auto listing = repository->get(QStringLiteral("members"), query);
        const Json team = co_await std::move(listing);
        if (!self || !self->mounted())
            co_return;
        std::vector<Json> members = castJsonMaps(jsonField(team, "list"));
        std::vector<Json> invitations = castJsonMaps(jsonField(team, "invitations"));
        self->m_application = application;
        self->m_memberList = std::move(members);
        self->m_invitationList = std::move(invitations);
    } catch (...) {
        if (!self || !self->mounted())
            co_return;
        // A failure of either request empties everything, including rows from an earlier load, so
        // no command can find a row to act on.
        self->m_application.reset();
        self->m_memberList.clear();
        self->m_invitationList.clear();
        self->setError(std::current_exception());
    }
    // self is still valid here: both branches checked it after the last wait, and nothing has
    // suspended since.
    self->showLists();
    self->m_loading = false;
    Q_EMIT self->changed();
}

// Builds the completion that the member commands hand to submit. It ignores the command's answer
// and holds a QPointer, so it does nothing if the page has gone by then.
ApplicationState::Completion MembersState::reload()
{
    const QPointer<MembersState> self(this);
    return [self](Json) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->doLoad();
        co_await std::move(loading);
    };
}

void MembersState::invite()
{
    (void)doInvite();
}

QCoro::Task<> MembersState::doInvite()
{
    const QPointer<MembersState> self(this);
    Completion cleared = [self](Json) -> QCoro::Task<> {
        if (!self)
            co_return;
        // Empties the field before the reload, so the invited account does not linger in it while
        // the lists are being fetched.
        self->setAccount(QString());
        auto loading = self->doLoad();
        co_await std::move(loading);
    };
    // Sent as typed: the service judges the account.
    auto submitting = submit(QStringLiteral("invite"),
                             Json{{"id", applications::managementIdValue(m_id)},
                                  {"version", version()},
                                  {"account", m_account.trimmed().toStdString()},
                                  {"role", m_inviteRole.toStdString()}},
                             std::move(cleared));
    co_await std::move(submitting);
}

void MembersState::changeMember(double userId, const QString &value)
{
    // An id no longer in the list does nothing, for instance when a reload has removed the row in
    // the meantime.
    if (const std::optional<Json> member = rowWithUser(m_memberList, userId))
        (void)doChangeMember(*member, value);
}

QCoro::Task<> MembersState::doChangeMember(Json member, QString value)
{
    // Accepts exactly three values: "editor" and "admin" set the role, "remove" ends the
    // membership. Anything else sends nothing.
    const bool remove = value == QLatin1String("remove");
    if (!remove && value != QLatin1String("editor") && value != QLatin1String("admin"))
        co_return;
    // The owner's row has no menu; a stale call for it sends nothing.
    if (jsonText(jsonField(member, "role")) == QLatin1String("owner"))
        co_return;
    // Removal and role change share one command. "admin" sends active 1 with role "admin";
    // "remove" sends active 0 with "editor" just to fill the role. The user_id is the original
    // JSON value, not the double from QML.
    auto submitting = submit(QStringLiteral("member"),
                             Json{{"id", applications::managementIdValue(m_id)},
                                  {"version", version()},
                                  {"user_id", jsonField(member, "user_id")},
                                  {"active", remove ? 0 : 1},
                                  {"role", remove ? std::string("editor") : value.toStdString()}},
                             reload());
    co_await std::move(submitting);
}

void MembersState::revokeInvitation(double userId)
{
    // Searches the invitations, not the members, so the id of someone who has already joined does
    // not match here unless an invitation is still listed.
    if (const std::optional<Json> invitation = rowWithUser(m_invitationList, userId))
        (void)doRevoke(*invitation);
}

QCoro::Task<> MembersState::doRevoke(Json invitation)
{
    // Revoking uses the same "member" command as removal, with active 0 but without a role.
    auto submitting = submit(QStringLiteral("member"),
                             Json{{"id", applications::managementIdValue(m_id)},
                                  {"version", version()},
                                  {"user_id", jsonField(invitation, "user_id")},
                                  {"active", 0}},
                             reload());
    co_await std::move(submitting);
}

} // namespace velmora
