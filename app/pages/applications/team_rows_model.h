#pragma once

// The rows of the team screens (members, invitations, service apps, callback deliveries): a
// title, a subtitle, an avatar, a chip, and whether the row offers its actions.

#include "ui/keyed_rows_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct TeamRow {
    qint64 rowKey = 0;
    QString title;
    QString subtitle;
    QString avatar;
    QString chip;
    bool active = false;  // a service app that is on
    bool actions = false; // a member other than the owner: the role menu
    qint64 key() const { return rowKey; }
    bool operator==(const TeamRow &) const = default;
};

class TeamRowsModel : public KeyedRowsModel<TeamRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team screens")
public:
    enum Roles { RowKeyRole = Qt::UserRole + 1, TitleRole, SubtitleRole, AvatarRole, ChipRole, ActiveRole, ActionsRole };
    Q_ENUM(Roles)
    explicit TeamRowsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<TeamRow> rows) { applyRows(std::move(rows)); }
};

} // namespace velmora
