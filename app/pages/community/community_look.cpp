/*
 * Passes QML's questions about layout and look on to the shared community rules and keeps no
 * state, so equal arguments go to the same rule each time. Ids arrive as doubles and are cast to
 * 64-bit integers.
 */
#include "pages/community/community_look.h"

#include "pages/community/community_feed_rules.h"

namespace velmora {

CommunityPhotoGridValue CommunityLook::photoGrid(int count, double width) const
{
    const community::PhotoGrid g = community::communityPhotosLayout(count, width);
    // Filled by position: the order must match the members of CommunityPhotoGridValue.
    return {g.single, g.columns, g.cellWidth, g.cellHeight, g.radius, g.boxWidth};
}

QString CommunityLook::categoryGlyph(double id, const QString &title) const
{
    return community::communityCategoryStyle(std::int64_t(id), title).glyph;
}

QString CommunityLook::categoryAccent(double id, const QString &title) const
{
    return community::communityCategoryStyle(std::int64_t(id), title).accent;
}

int CommunityLook::sheetColumns(double width) const
{
    return community::categorySheetGrid(width).columns;
}

double CommunityLook::sheetTileWidth(double width) const
{
    return community::categorySheetGrid(width).tileWidth;
}

} // namespace velmora
