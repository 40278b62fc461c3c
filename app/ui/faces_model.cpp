/*
 * Serves one list of faces to views, row by row through data() or whole through members(). New
 * lists come in through setFaces(), which compares by position and announces removals, changes and
 * insertions separately, so views can keep the rows that stay the same.
 */
#include "ui/faces_model.h"

namespace velmora {

int FacesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_faces.size());
}

QVariant FacesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_faces.size())
        return {};
    const MemberFace &face = m_faces.at(index.row());
    switch (role) {
    case IdRole:
        // QML numbers are doubles, which hold whole ids exactly up to 2^53.
        return double(face.id);
    case NameRole:
        return face.name;
    case AvatarRole:
        return face.avatar;
    default:
        return {};
    }
}

QHash<int, QByteArray> FacesModel::roleNames() const
{
    return {{IdRole, "faceId"}, {NameRole, "name"}, {AvatarRole, "avatar"}};
}

QVariantList FacesModel::members() const
{
    QVariantList out;
    for (const MemberFace &f : m_faces)
        out.push_back(QVariantMap{{QStringLiteral("id"), double(f.id)},
                                  {QStringLiteral("name"), f.name},
                                  {QStringLiteral("avatar"), f.avatar}});
    return out;
}

void FacesModel::setFaces(const QList<MemberFace> &faces)
{
    if (faces == m_faces)
        return;
    // Rows below common exist in both lists. Going from five faces to three removes rows 3 to 4;
    // going from two to four inserts rows 2 to 3.
    const int common = int(std::min(faces.size(), m_faces.size()));
    if (m_faces.size() > faces.size()) {
        beginRemoveRows({}, common, int(m_faces.size()) - 1);
        m_faces.resize(common);
        endRemoveRows();
    }
    for (int i = 0; i < common; ++i)
        if (!(m_faces.at(i) == faces.at(i))) {
            m_faces[i] = faces.at(i);
            Q_EMIT dataChanged(index(i), index(i));
        }
    if (faces.size() > m_faces.size()) {
        beginInsertRows({}, common, int(faces.size()) - 1);
        for (qsizetype i = common; i < faces.size(); ++i)
            m_faces.push_back(faces.at(i));
        endInsertRows();
    }
    // Sent last, so a handler that reads members() gets the finished list.
    Q_EMIT facesChanged();
}

} // namespace velmora
