#pragma once

// The layout and look decisions that the community views share, for QML: the photo grid of a
// card, a category's glyph and colour, and the category sheet's columns.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct CommunityPhotoGridValue {
    Q_GADGET
    QML_VALUE_TYPE(communityPhotoGrid)
    Q_PROPERTY(bool single MEMBER single)
    Q_PROPERTY(int columns MEMBER columns)
    Q_PROPERTY(double cellWidth MEMBER cellWidth)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double boxWidth MEMBER boxWidth)
public:
    bool single = false;
    int columns = 1;
    double cellWidth = 0, cellHeight = 0, radius = 10, boxWidth = 0;
    bool operator==(const CommunityPhotoGridValue &) const = default;
};

class CommunityLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE velmora::CommunityPhotoGridValue photoGrid(int count, double width) const;
    Q_INVOKABLE QString categoryGlyph(double id, const QString &title) const;
    // "blue", "green", …, or "" for the seeded pair of the id.
    Q_INVOKABLE QString categoryAccent(double id, const QString &title) const;
    Q_INVOKABLE int sheetColumns(double width) const;
    Q_INVOKABLE double sheetTileWidth(double width) const;
};

} // namespace velmora
