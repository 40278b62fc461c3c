/*
 * Builds the list of saved group rooms from the room directory, the contacts and the signed-in
 * user. Each watch stores its latest value in a member and calls rebuild, which makes the whole
 * row list anew from those members, so the values may arrive in any order. The rows then go to the
 * model, and changed tells QML to read the face again. Opening a row routes to its chat.
 */
#include "pages/contacts_page/saved_groups_page_state.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"
#include "pages/contacts_page/contacts_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/view_context.h"

namespace velmora {

QVariant SavedGroupsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const SavedGroupRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case RoomIdRole:
        return double(row.room.id);
    case TitleRole:
        return row.room.title;
    case SubtitleRole:
        return contacts::memberCountText(row.room.memberCount, row.chinese);
    case FacesRole: {
        // The faces are turned into maps with id, name and avatar keys, so a QML delegate can read
        // them without knowing MemberFace.
        QVariantList faces;
        for (const MemberFace &f : row.faces)
            faces.push_back(QVariantMap{{QStringLiteral("id"), double(f.id)},
                                        {QStringLiteral("name"), f.name},
                                        {QStringLiteral("avatar"), f.avatar}});
        return faces;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> SavedGroupsModel::roleNames() const
{
    return {{RoomIdRole, "roomId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {FacesRole, "faces"}};
}

SavedGroupsPageState::SavedGroupsPageState(QObject *parent) : PageState(parent), m_model(new SavedGroupsModel(this))
{
    start();
}

SavedGroupsPageState::SavedGroupsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new SavedGroupsModel(this))
{
    // The model already exists at this point; rebuild, which the watches call, needs it.
    start();
}

void SavedGroupsPageState::start()
{
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &value) {
        // Emptiness is judged with the same savedGroups filter that rebuild uses, so a directory
        // with rooms but no saved ones counts as empty.
        m_face = asyncFace<RoomDirectory>(
            value, [](const RoomDirectory &d) { return contacts::savedGroups(d.rooms).isEmpty(); });
        // A value without a directory keeps the last one, and with it the rows; contacts and user
        // are instead reset when their value is missing.
        if (const RoomDirectory *directory = value.valueOrNull())
            m_directory = *directory;
        rebuild();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        m_friends = value.valueOrNull() ? value.valueOrNull()->contacts : QList<Contact>();
        rebuild();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        // Two tests are needed: the provider may have no value yet, or it may hold a session state
        // with no user in it. Both leave m_me unset.
        m_me = session && *session ? std::optional<MemberFace>(MemberFace{(*session)->user.id, (*session)->user.name,
                                                                          (*session)->user.avatar})
                                   : std::nullopt;
        rebuild();
    });
}

void SavedGroupsPageState::rebuild()
{
    std::vector<SavedGroupRow> rows;
    // Until the first directory arrives the list stays empty, even if contacts or the session come
    // earlier.
    if (m_directory) {
        QHash<std::int64_t, FacePerson> people;
        // People are keyed by id for lookup by the faces of each room; friends go along separately
        // because they also carry the user's remark.
        for (auto it = m_directory->people.cbegin(); it != m_directory->people.cend(); ++it)
            people.insert(it.key(), FacePerson{it->name, it->avatar});
        QList<FaceContact> friends;
        for (const Contact &c : m_friends)
            friends.append(FaceContact{c.peerId, c.remark, c.name, c.avatar});
        const bool chinese = appShowsChinese();
        for (const Room &room : contacts::savedGroups(m_directory->rooms))
            rows.push_back(SavedGroupRow{room, groupMemberPeople(room.faces, people, friends, m_me), chinese});
    }
    // The rows are in place before changed is emitted, so a handler sees the face and the model
    // from the same pass.
    m_model->setGroups(std::move(rows));
    Q_EMIT changed();
}

void SavedGroupsPageState::open(double roomId)
{
    if (const auto router = read(routerProvider))
        router->go(chatRoutePath(qint64(roomId)));
}

void SavedGroupsPageState::retry()
{
    runWithErrorToast(notifier(directoryProvider)->refresh(), ViewContext::of(*this));
}

void SavedGroupsPageState::back()
{
    const auto router = read(routerProvider);
    // Falls back to the contacts page when the router has nothing to pop.
    if (router && !router->pop())
        router->go(QStringLiteral("/contacts"));
}

} // namespace velmora
