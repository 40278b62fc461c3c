#pragma once

// Every bubble kind, own and other, in each of its states: the gallery that shows them all at
// once, and the stand-in files, uploads, playback and looks it needs.

#include "data/chat_models.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class ProviderContainer;

class BubbleGalleryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Roles { ContentRole = Qt::UserRole + 1, CaptionRole, SenderNameRole, AvatarNameRole, AvatarSeedRole };
    explicit BubbleGalleryModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Sample {
        QString caption;
        ChatEntry entry;
        bool mine = false;
        bool read = false;
    };
    static QList<Sample> samples();

private:
    QList<Sample> m_samples;
};

// Puts the gallery's files (pictures and a poster written to `folder`; entries whose key
// ends in ":loading" never arrive, ":error" ones have expired), uploads, the playing voice
// entry, the red-packet looks and a preferences file in `folder` into the container.
void installBubbleGallery(ProviderContainer &container, const QString &folder);

} // namespace velmora
