#pragma once

// What a view opened over a list of posts (the photo gallery) needs of the list's owner: the
// post as it is shown now, and the owner's like action, whose answer it follows.

#include "core/json/json.h"
#include "data/community_models.h"

#include <QtPlugin>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class CommunityRepository;

// The "like" answer for a post; API_UNAUTHORIZED without a repository (signed out). The feed
// and the post page send likes through it, and the gallery merges what it answers.
QCoro::Task<Json> sendPostLike(std::shared_ptr<CommunityRepository> repository, CommunityPost post);

class CommunityPostSource {
public:
    virtual ~CommunityPostSource() = default;
    virtual std::optional<CommunityPost> shownPost(qint64 id) const = 0;
    // The "like" answer, or none when nothing was sent or it failed (the owner tells the user).
    virtual QCoro::Task<std::optional<Json>> likePost(qint64 id) = 0;
};

} // namespace velmora

#define VelmoraCommunityPostSource_iid "velmora.CommunityPostSource"
Q_DECLARE_INTERFACE(velmora::CommunityPostSource, VelmoraCommunityPostSource_iid)
