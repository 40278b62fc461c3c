#pragma once

// The one gateway of the city community to the service: every operation is
// "user@qel_community_user_" + an action, carried by the service client.

#include "core/json/json.h"
#include "data/community_models.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ApiClient;

class CommunityRepository {
public:
    static constexpr qsizetype kImageBytes = 2'097'152;
    static constexpr qsizetype kChunkBytes = 262'144;

    explicit CommunityRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

    static QString operation(const QString &action);

    QCoro::Task<Json> get(QString action, Json query = Json::object()) const;
    QCoro::Task<Json> post(QString action, Json body) const;

    QCoro::Task<CommunityBoot> bootstrap() const;
    QCoro::Task<CommunityPost> detail(std::int64_t id) const;
    // Sends "liked" as 1 to like, 0 to take the like back, from the post's own state.
    QCoro::Task<Json> like(CommunityPost post) const;

    // Re-reads shown entries in batches of 100 ids (at least one batch), one after the other,
    // asking `keepGoing` between them. The first answer with every batch's "updated" and
    // "removed_ids" collected.
    QCoro::Task<Json> refreshWithIds(QString action, Json query, std::vector<std::int64_t> ids,
                                     std::function<bool()> keepGoing) const;
    // Uploads one prepared image in 256 KiB slices; answers its image id.
    QCoro::Task<std::int64_t> uploadImage(QByteArray bytes, QString fileName) const;
    // The bytes of one image variant ("content" decoded from Base64).
    QCoro::Task<QByteArray> image(std::int64_t postId, std::int64_t imageId, bool preview) const;

private:
    std::shared_ptr<ApiClient> m_client;
};

// The bytes of an "image" answer: its "content" decoded from standard Base64; anything else
// is API_RESPONSE_INVALID.
QByteArray communityImageFromAnswer(const Json &data);

} // namespace velmora
