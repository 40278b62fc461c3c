#pragma once

// People shown as faces (a group's stacked avatar, a row of members): id, name and avatar
// address, in display order.

#include "design/avatar.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class FacesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows the faces")
    // The faces as GroupAvatar takes its members.
    Q_PROPERTY(QVariantList members READ members NOTIFY facesChanged)
public:
    enum Roles { IdRole = Qt::UserRole + 1, NameRole, AvatarRole };
    Q_ENUM(Roles)
    explicit FacesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QVariantList members() const;
    const QList<MemberFace> &faces() const { return m_faces; }
    // Nothing happens when the faces are the same; otherwise the changed rows only.
    void setFaces(const QList<MemberFace> &faces);

Q_SIGNALS:
    void facesChanged();

private:
    QList<MemberFace> m_faces;
};

} // namespace velmora
