#pragma once

// The app's avatar decisions: which address a face loads, at which decode width, and which
// names and pictures a group shows. The drawing is the kit's (QelAvatar, QelGroupAvatar).

#include "design/tones.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class QByteArray;
class QJSEngine;
class QQmlEngine;

namespace velmora {

// image://avatar/<width>/<address as base64url>: the address travels intact whatever its
// characters; the width is the decode width in physical pixels (0: as stored).
QString avatarImageUrl(const QString &resolvedUrl, int decodeWidth);
struct AvatarImageSource {
    bool valid = false;
    QString url;
    int width = 0;
};
// The provider's id (the part after "image://avatar/").
AvatarImageSource parseAvatarImageId(const QString &id);
// Decoded no wider than width (0: full size), with the picture's own orientation applied.
QImage decodeAvatar(const QByteArray &bytes, int width);

// Physical pixels for a logical size, to the nearest whole pixel.
int avatarDecodeWidth(double size, double devicePixelRatio);
// The picture of a person's avatar, or none when the address does not resolve (empty,
// plain http under an https server, foreign scheme): the letter tile shows instead.
std::optional<QString> avatarSource(const QString &url, double size, double devicePixelRatio);
// Each group cell decodes at half the avatar's size.
int groupCellDecodeWidth(double size, double devicePixelRatio);

// One face of a group: (id, name, avatar address).
struct MemberFace {
    std::int64_t id = 0;
    QString name;
    QString avatar;
    bool operator==(const MemberFace &) const = default;
};
// What the contacts list knows of a friend.
struct FaceContact {
    std::int64_t peerId = 0;
    std::optional<QString> remark;
    QString name;
    QString avatar;
};
// What the chat directory knows of a person; absent values give empty texts.
struct FacePerson {
    std::optional<QString> name;
    std::optional<QString> avatar;
};
// For each face id in order: the signed-in user, else a contact (remark when set and not
// empty, else name; with two contacts for one peer the later wins), else the directory.
QList<MemberFace> groupMemberPeople(const QList<std::int64_t> &faces,
                                    const QHash<std::int64_t, FacePerson> &people,
                                    const QList<FaceContact> &contacts,
                                    const std::optional<MemberFace> &self);

// QML access to the decisions above and to the colour tones of the shown theme.
class Design : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The tones of the theme on screen, cross-fading with it.
    Q_PROPERTY(velmora::TonesValue tones READ tones NOTIFY tonesChanged)
public:
    static Design *instance();
    static Design *create(QQmlEngine *engine, QJSEngine *);
    TonesValue tones() const;
    // "" when the avatar shows its letter tile.
    Q_INVOKABLE QString avatarSource(const QString &url, double size, double devicePixelRatio) const;
    // members: list of {id, name, avatar}; answers the kit's list of {image, name, seed}.
    Q_INVOKABLE QVariantList groupMembers(const QVariantList &members, double size,
                                          double devicePixelRatio) const;
    // Pairs of the shown tones.
    Q_INVOKABLE velmora::QelTonePairValue seeded(double n) const;
    // name: "blue", "green", "orange", "purple", "red" or "teal"; any other gives an empty pair.
    Q_INVOKABLE velmora::QelTonePairValue accent(const QString &name) const;
    Q_INVOKABLE QColor currencyTint(const QString &currency) const;
    Q_INVOKABLE QString currencyIcon(const QString &currency) const;

signals:
    void tonesChanged();

private:
    explicit Design(QObject *parent = nullptr);
};

} // namespace velmora
