#pragma once

// The notices page's cards, kept row by row: a notice that comes, goes or changes moves only
// its own row.

#include "pages/notices_page/notices_rules.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class NoticesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the notices page's state")
public:
    enum Roles { NoticeIdRole = Qt::UserRole + 1, TimeRole, TitleRole, ContentRole, UnreadRole, OpenableRole };
    Q_ENUM(Roles)

    explicit NoticesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(const QList<notices::NoticeCardView> &cards);
    const QList<notices::NoticeCardView> &cards() const { return m_cards; }

private:
    QList<notices::NoticeCardView> m_cards;
};

} // namespace velmora
