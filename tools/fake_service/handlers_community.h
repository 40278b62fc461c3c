#pragma once

// The city community of the fake service: the city catalogue, bindings and their paid
// changes, generated posts with generated pictures, likes, the feed with its filters and
// refreshes, and the chunked image upload.

#include "core/json/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace velmora::fake {

class FakeService;

class FakeCommunity : public QObject {
    Q_OBJECT
public:
    static FakeCommunity &of(FakeService &service);

    struct Binding {
        std::int64_t cityId = 0;
        std::int64_t version = 0;
    };
    // One quoted move under its request key; "change" carries it out once.
    struct Change {
        QString userId;
        std::int64_t toCityId = 0;
        std::int64_t feeMinor = 0;
        std::int64_t expiresAt = 0;
        bool completed = false;
    };
    struct Upload {
        QString userId;
        std::int64_t size = 0;
        QString sha256;
        QByteArray received;
    };

    std::vector<Json> cities;
    std::vector<Json> categories;
    std::map<std::int64_t, std::vector<Json>> districts; // by city id
    std::map<std::int64_t, std::pair<double, double>> centres; // by city id
    std::map<QString, Binding> bindings; // by user id
    std::vector<Json> posts;             // newest (highest id) first
    std::set<std::pair<QString, std::int64_t>> likes;
    std::map<QString, Change> changes; // by request key
    std::int64_t changeFeeMinor = 2000;
    std::map<QString, Upload> uploads;
    QStringList cancelledUploads;
    std::int64_t nextImageId = 900'001;
    std::map<std::int64_t, QByteArray> uploadedImages;

    // The image that never decodes and the one the service fails to give.
    std::int64_t brokenImageId = 0;
    std::int64_t failingImageId = 0;

    // Scripted: the next feed, mine or nearby requests fail with these codes, in order.
    QStringList feedFailures;
    // "publish" answers by request key; scripted failure codes of the next publications.
    std::map<QString, Json> published;
    QStringList publishFailures;
    // Scripted: the next upload chunks are taken but answered with the offset they were sent at.
    int stallNextChunks = 0;
    // Scripted: this many uploads start, the next ones fail (503); below 0 none fails.
    int uploadsBeforeFailure = -1;

    // A paid request bound to its key on success; the same key answers the same again.
    struct Payment {
        QString userId;
        Json body; // without the proof
        Json answer;
    };
    // Replies by post id, oldest first; a demo post's are made when first asked for.
    std::map<std::int64_t, std::vector<Json>> replies;
    std::map<QString, Json> replyKeys; // request key -> the reply it made
    std::map<QString, Payment> payments;
    std::int64_t nextReplyId = 90'000'001;
    // A reply holding one of these words waits for review.
    QStringList reviewWords{QStringLiteral("微信")};

    // The replies of a post (made for a demo post: 0 to 60, some answering others).
    std::vector<Json> &repliesOf(std::int64_t postId);
    // How many replies a demo post starts with.
    static int demoReplyCount(std::int64_t postId);
    // Adds the published reward post of an errand task in the given city; answers its id.
    std::int64_t addRewardPost(const Json &task, const Json &city, std::int64_t createdAt);

    // Builds the posts of every city with a count (deterministic), replacing any.
    void seedPosts(const std::map<std::int64_t, int> &perCity, std::int64_t nowSeconds);
    Json *post(std::int64_t id);
    const Json *city(std::int64_t id) const;

private:
    explicit FakeCommunity(QObject *parent);
};

void registerCommunityHandlers(FakeService &service);
// An application's management record with what its posts are written under: "city_id",
// "city_title" (the caller's bound city), the community "categories" and the city's
// "districts", and its "name"; keys it has already are kept.
void registerCommunityManageFields(FakeService &service);

// Reads "community" of a demo data file (the shape of demo_data.json). False when the file
// cannot be read or parsed.
bool loadCommunityData(FakeService &service, const QString &path);

// The bytes of a generated picture: JPEG or PNG by the image id, 360 (preview) or 1280
// (display) pixels wide.
QByteArray generatedCommunityImage(std::int64_t imageId, bool preview);

} // namespace velmora::fake
