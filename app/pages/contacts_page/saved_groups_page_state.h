/*
 * Declares the row, list model and page state behind the saved groups list. The page state keeps
 * the latest directory, contacts and user, joins them into rows and hands those to the model,
 * which QML reads through named roles.
 */
#pragma once

// "/contacts/groups": the group rooms saved to the contacts, by title, each opening its chat.

#include "design/avatar.h"
#include "state/room_directory.h"
#include "ui/async_view.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

// Everything a delegate shows is held by value, so a row doesn't depend on the directory it was
// made from.
struct SavedGroupRow {
    Room room;
    QList<MemberFace> faces;
    bool chinese = true;
    // The room id identifies a row from one list to the next.
    qint64 key() const { return room.id; }
    // Compares all fields, so a changed face or language makes the row differ although its key is
    // the same.
    bool operator==(const SavedGroupRow &) const = default;
};

class SavedGroupsModel : public KeyedRowsModel<SavedGroupRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the saved groups page")
public:
    enum Roles { RoomIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, FacesRole };
    Q_ENUM(Roles)
    explicit SavedGroupsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setGroups(std::vector<SavedGroupRow> rows) { applyRows(std::move(rows)); }
};

class SavedGroupsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(velmora::SavedGroupsModel *model READ model CONSTANT)
public:
    explicit SavedGroupsPageState(QObject *parent = nullptr);
    explicit SavedGroupsPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    SavedGroupsModel *model() const { return m_model; }

    Q_INVOKABLE void open(double roomId);
    Q_INVOKABLE void retry();
    // The app bar's back: down the branch's stack, else to the contacts page.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();

private:
    void start();
    void rebuild();

    // Created with the page state as its QObject parent, which deletes it.
    SavedGroupsModel *m_model;
    AsyncFace m_face;
    // Unset until a first directory arrives; later values without one don't clear it.
    std::optional<RoomDirectory> m_directory;
    QList<Contact> m_friends;
    // Unset while nobody is signed in or the session is still loading.
    std::optional<MemberFace> m_me;
};

} // namespace velmora
