// The community's data layer: the start data and post readers (a malformed entry dropped,
// never a getter that throws), the shared texts, and the repository's batched refresh and
// chunked upload against the fake service.
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/format/time_labels.h"
#include "data/community_labels.h"
#include "data/community_models.h"
#include "data/community_repository.h"
#include "handlers_community.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// A complete post with id 7 on which single keys are varied. post({{"id", 9}, {"title", 5}}) keeps
// the other defaults, so a test that breaks one key knows which key caused the result.
Json post(Json extra = Json::object())
{
    Json p{{"id", 7},       {"revision", 2},         {"title", "t"},      {"body", "b"},
           {"state", "published"}, {"visibility", "city"}, {"category_id", 3}};
    // Overwrites or adds, and does not remove: {"state", nullptr} leaves the key present with
    // null, which the reader sees differently from a key that is absent.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = *it;
    return p;
}

CommunityPost postOf(Json extra)
{
    return CommunityPost::fromJson(post(std::move(extra)));
}

// Waits for the task and turns an ApiException into "CODE message", so one QCOMPARE checks both
// parts. Success gives an empty string, and an exception of another type is not caught here.
template <typename T> QString refusal(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
        return QString();
    } catch (const ApiException &e) {
        return e.code() + QLatin1Char(' ') + e.message();
    }
}

// A fresh fake service with user 10001 signed in and a repository that talks to it through the
// shared api. Each test that sends calls builds its own, so no log or like carries over to the
// next test.
struct Rig : test::SignedInApi {
    std::shared_ptr<CommunityRepository> community;
    Rig() : SignedInApi(QStringLiteral("10001")) { community = std::make_shared<CommunityRepository>(api); }
    // The method and the namespace share the name fake. Lookup before "::" ignores functions, so
    // fake::FakeCommunity still finds the namespace inside this struct.
    fake::FakeCommunity &fake() { return fake::FakeCommunity::of(service); }
    // Copies the logged requests of one operation in log order. The copy outlives a later
    // clearLog(), so a list taken before it can still be read.
    QList<fake::FakeRequest> requests(const char *action) const
    {
        QList<fake::FakeRequest> out;
        for (const auto &r : service.log())
            if (r.operation == CommunityRepository::operation(QLatin1String(action)))
                out << r;
        return out;
    }
};

// Fills the buffer with a pattern that repeats every 251 bytes. As 251 is prime, a chunk stored at
// the wrong offset changes the bytes unless the shift is a multiple of 251, so comparing the whole
// image also proves the chunk order.
QByteArray filled(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 251);
    return bytes;
}

} // namespace

class TstCommunityData : public QObject {
    Q_OBJECT

private slots:
    void bootDefaultsAndBinding()
    {
        // With no keys at all the reader must still give usable values: two switches default to
        // true, the others to false, and a missing binding reads as empty texts and zeros.
        const CommunityBoot bare = CommunityBoot::fromJson(Json::object());
        QVERIFY(bare.allowInformation && bare.cityRequiresReview);
        QVERIFY(!bare.open && !bare.hasPayPassword && !bare.verified);
        QCOMPARE(bare.cityTitle(), QString());
        QCOMPARE(bare.cityCode(), QString());
        QCOMPARE(bare.cityId(), 0);
        QCOMPARE(bare.bindingVersion(), 0);

        // The city id comes as text and is still read as the number 310100, while the switches are
        // not converted: 1 and "false" are neither true nor false for them.
        const CommunityBoot bound = CommunityBoot::fromJson(parseJson(QByteArrayLiteral(
            R"({"binding": {"city_id": "310100", "city_title": "上海", "city_code": "310100", "version": 3},
                "cities": [{"id": 1}, 5, {"id": 2}], "open": 1, "allow_information": false,
                "city_requires_review": "false", "has_pay_password": true, "verified": true})")));
        QCOMPARE(bound.cityId(), 310100);
        QCOMPARE(bound.cityTitle(), QStringLiteral("上海"));
        QCOMPARE(bound.bindingVersion(), 3);
        QCOMPARE(bound.cities.size(), size_t(2)); // the entry that is no map is dropped
        QVERIFY(!bound.open);                     // only exactly true
        QVERIFY(!bound.allowInformation);
        QVERIFY(bound.cityRequiresReview); // only exactly false turns it off
        QVERIFY(bound.hasPayPassword && bound.verified);

        // A bad entry inside a list costs only that entry, as with the cities above, but a list
        // key that holds something else refuses the whole answer.
        try {
            (void)CommunityBoot::fromJson(Json{{"categories", "none"}});
            QFAIL("a catalogue that is no list is refused");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
        }
    }

    // Mend: a post with a required key of the wrong type is dropped from a list (the rest
    // shown) and fails a lone load; getters of the kept ones never throw.
    void malformedPostsAreDroppedWhenRead()
    {
        // Of the six entries only 7 and 11 survive: "8" is text where a number is needed, 9 has a
        // numeric title, 10 has a null state, and 3 is no map. The kept ones stay in their order.
        Json list = Json::array({post(), post({{"id", "8"}}), post({{"id", 9}, {"title", 5}}),
                                 post({{"id", 10}, {"state", nullptr}}), 3, post({{"id", 11}})});
        const std::vector<CommunityPost> posts = CommunityPost::listOf(list);
        QCOMPARE(posts.size(), size_t(2));
        QCOMPARE(posts[0].id(), 7);
        QCOMPARE(posts[1].id(), 11);
        // fromJson throws at once rather than returning a task, so a small coroutine wraps it for
        // refusal(). The co_return is what makes the lambda a coroutine. The revision 1.5 is a
        // number but no integer, and that is enough to refuse the post.
        QCOMPARE(refusal([]() -> QCoro::Task<> {
                     (void)CommunityPost::fromJson(post({{"revision", 1.5}}));
                     co_return;
                 }()),
                 QStringLiteral("API_RESPONSE_INVALID Malformed community post"));
        // A merge keeps the typed keys typed.
        const CommunityPost merged = posts[0].merged(Json{{"liked", true}, {"like_count", 4}, {"id", "x"}});
        // The merge took "liked" and "like_count" but passed over the id "x", because a text there
        // would break the getter that expects a number.
        QCOMPARE(merged.id(), 7);
        QVERIFY(merged.liked());
        QCOMPARE(merged.likeCount(), 4);
    }

    void postGetters()
    {
        const std::int64_t now = 1'700'000'000;
        const CommunityPost p = postOf(parseJson(QByteArrayLiteral(
            R"({"kind": "reward", "images": [1, "2", 3], "audience": [4], "liked": 1, "pinned": true,
                "pin": {"packages": [{"days": 1}, 2]}, "tip": {"enabled": true, "presets": [{"amount": "1"}, 7]},
                "available_at": 1699990000, "created_at": 5, "expires_at": 0, "expired": true})")));
        QVERIFY(p.isReward());
        // The text "2" is dropped, not converted, and the numbers around it keep their order. The
        // extra parentheses stop the macro from splitting its arguments at the comma between the
        // braces.
        QCOMPARE(p.images(), (std::vector<std::int64_t>{1, 3}));
        QVERIFY(!p.liked()); // only exactly true
        QVERIFY(p.pinned());
        QCOMPARE(p.pinPackages().size(), size_t(1));
        QVERIFY(p.tipEnabled());
        QCOMPARE(p.tipPresets().size(), size_t(1));
        // available_at wins over created_at when both are present. The post further down that has
        // only created_at 5 shows the fallback.
        QCOMPARE(p.shownAt(), 1699990000);
        QVERIFY(p.refreshedToday(now));
        QVERIFY(p.expired(now)); // "expires_at" 0 follows "expired"
        // A non-zero expires_at overrides the "expired" flag: ten seconds ahead is still valid
        // although the flag is true. The limit itself is included, so a post whose expires_at
        // equals now has expired.
        QVERIFY(!postOf({{"expires_at", now + 10}, {"expired", true}}).expired(now));
        QVERIFY(postOf({{"expires_at", now}}).expired(now));
        QCOMPARE(postOf({{"created_at", 5}}).shownAt(), 5);
        // A blank title gives an empty excerpt even though the body is "b". With the default title
        // "t", the next line gets its excerpt from the body, with tabs and line breaks squeezed to
        // single spaces.
        QCOMPARE(postOf({{"title", "  "}}).excerpt(), QString());
        QCOMPARE(postOf({{"body", "a\tb\n  c"}}).excerpt(), QStringLiteral("a b c"));
    }

    void squeezeTextCutsCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("squeezed");
        QTest::newRow("tab, line break, spaces") << QStringLiteral(" a\tb\nc   d ") << 160 << QStringLiteral("a b c d");
        // The literal is split before the b because \x takes every hex digit that follows, and
        // "\x7fb" would be read as one number. The two control characters together become one
        // space.
        QTest::newRow("control characters") << QStringLiteral("a\x01\x7f" "b") << 160 << QStringLiteral("a b");
        // Each emoji takes two UTF-16 units. A limit of 2 counted in QChars would keep one emoji;
        // counted in code points it keeps two, and no pair is cut in half.
        QTest::newRow("emoji counts once") << QStringLiteral("😀😀😀") << 2 << QStringLiteral("😀😀");
        // The order matters: squeezed first, the text is "ab cd" and the cut at 4 leaves "ab c".
        // Cut first, the limit would be spent on spaces and the "c" lost.
        QTest::newRow("cut after squeezing") << QStringLiteral("ab   cd") << 4 << QStringLiteral("ab c");
    }
    void squeezeTextCutsCodePoints()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, squeezed);
        QCOMPARE(squeezeText(text, limit), squeezed);
    }

    // The label functions run here while the rows are built, so the column already holds the
    // finished text and labels() only compares. In these calls true asks for Chinese and false for
    // English.
    void labels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        const std::int64_t now = 1'700'000'000;
        const auto at = [](double m) { return postOf({{"distance_m", m}}); };
        // 100 metres is where the wording changes: 99.9 is still "within 100 metres", while
        // exactly 100 becomes 0.1 km. Kilometres keep one decimal, so 1260 m is 1.26 and shows as
        // 1.3.
        QTest::newRow("99.9 m") << postDistanceLabel(true, at(99.9)) << QStringLiteral("约 100 米内");
        QTest::newRow("100 m") << postDistanceLabel(true, at(100)) << QStringLiteral("约 0.1 公里");
        QTest::newRow("1260 m") << postDistanceLabel(false, at(1260)) << QStringLiteral("About 1.3 km");
        QTest::newRow("no distance, location") << postDistanceLabel(true, postOf({{"has_location", true}}))
                                               << QStringLiteral("已附大致位置");
        QTest::newRow("no location") << postDistanceLabel(false, postOf({})) << QStringLiteral("No location");
        // The time of the event is in seconds but the current time is in milliseconds, hence now *
        // 1000. Thirty hours are 1.25 days and count as one full day.
        QTest::newRow("30 hours") << postTimeLabel(false, QStringLiteral("en"), now - 30 * 3600, now * 1000)
                                  << QStringLiteral("1 days ago");
        // At thirty days the label is the same as shortTimeLabel's. The expected text is taken
        // from that function, so the row checks the hand-over and not the date format.
        QTest::newRow("30 days") << postTimeLabel(true, QStringLiteral("zh"), now - 30 * 86400, now * 1000)
                                 << shortTimeLabel(true, QStringLiteral("zh"), now - 30 * 86400, now * 1000);
        QTest::newRow("no time") << postTimeLabel(true, QStringLiteral("zh"), 0, now * 1000) << QString();
        // The days left are rounded up, so a single second still shows as one day. The next row
        // shows the other side: with expires_at equal to now the post is expired, not at zero
        // days.
        QTest::newRow("one second left")
            << postExpiryLabel(true, postOf({{"expire_days", 3}, {"expires_at", now + 1}}), now)
            << QStringLiteral("剩余 1 天");
        QTest::newRow("expired") << postExpiryLabel(false, postOf({{"expire_days", 3}, {"expires_at", now}}), now)
                                 << QStringLiteral("Expired");
        QTest::newRow("reward has no expiry")
            << postExpiryLabel(true, postOf({{"kind", "reward"}, {"expire_days", 3}, {"expires_at", now + 1}}), now)
            << QString();
        QTest::newRow("place") << postPlaceLabel(true, postOf({{"city_title", "上海"}, {"district_title", "徐汇区"}}))
                               << QStringLiteral("上海 · 徐汇区");
        QTest::newRow("whole city") << postPlaceLabel(false, postOf({})) << QStringLiteral("Whole city");
        QTest::newRow("visibility city") << postVisibilityLabel(true, QStringLiteral("city")) << QStringLiteral("公开");
        QTest::newRow("unknown state") << postStatusLabel(true, QStringLiteral("odd")) << QStringLiteral("odd");
        // The post's own state comes before the reward's: while the post is pending, the open
        // reward is not shown as open. The next row keeps the default "published" state, so there
        // the reward's state decides.
        QTest::newRow("reward under review")
            << postRewardLabel(true, postOf({{"state", "pending"}, {"reward", {{"state", "open"}}}}))
            << QStringLiteral("待审核");
        QTest::newRow("reward taken") << postRewardLabel(false, postOf({{"reward", {{"state", "accepted"}}}}))
                                      << QStringLiteral("In progress");
        // The id is encoded as one path segment. The slash must become %2F or it would start a new
        // segment, and 中 becomes its three UTF-8 bytes E4 B8 AD.
        QTest::newRow("application route")
            << postApplicationTap(postOf({{"service_public_id", "a b/中"}})).value_or(QString())
            << QStringLiteral("/applications/a%20b%2F%E4%B8%AD");
        QTest::newRow("no application") << postApplicationTap(postOf({{"service_public_id", ""}})).value_or(QString())
                                        << QString();
    }
    void labels()
    {
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(label, expected);
    }

    void statusTags()
    {
        QCOMPARE(postStatusTag(true, postOf({{"state", "pending"}}), true),
                 (PostStatusTag{QStringLiteral("待审核"), PostTagTone::Warning}));
        QCOMPARE(postStatusTag(false, postOf({{"state", "rejected"}}), true).tone, PostTagTone::Error);
        QCOMPARE(postStatusTag(true, postOf({{"state", "withdrawn"}}), true).tone, PostTagTone::Secondary);
        // A null category_title does not make the post malformed, unlike a null state. With no
        // category name to show, the result equals a default-constructed tag.
        QCOMPARE(postStatusTag(true, postOf({{"category_title", nullptr}}), false), PostStatusTag{});
    }

    // Batches of 100 unique ids, one after the other; at least one batch; "nearby" as a POST.
    void refreshWithIdsBatches()
    {
        Rig rig;
        // With no ids one request still goes out, since the call also fetches the list itself. The
        // ids travel as JSON text, so an empty list is the string "[]" and not an empty array.
        Json none = runTask(rig.community->refreshWithIds(QStringLiteral("feed"), Json{{"channel", "recommended"}}, {}, {}));
        QCOMPARE(rig.requests("feed").size(), 1);
        QVERIFY(rig.requests("feed")[0].query["refresh_ids"] == Json("[]"));
        QVERIFY(rig.requests("feed")[0].query["before"] == Json(0));
        QVERIFY(none["updated"].is_array());

        // 100001 to 100250 are 250 ids, and the repeated first one makes 251 entries. Without the
        // repeat they split into 100, 100 and 50, which gives three requests with 50 ids in the
        // last.
        std::vector<std::int64_t> ids;
        for (std::int64_t id = 0; id < 250; ++id)
            ids.push_back(100'001 + id);
        ids.push_back(100'001); // repeated: sent once
        rig.service.clearLog();
        const Json all = runTask(rig.community->refreshWithIds(QStringLiteral("feed"), Json::object(), ids, {}));
        const auto batches = rig.requests("feed");
        QCOMPARE(batches.size(), 3);
        QCOMPARE(parseJson(batches[2].query["refresh_ids"].get<std::string>()).size(), size_t(50));
        // The three answers are joined into one: every id asked for is found either among the
        // updated posts or among the removed ids, and none twice, or the sum would not be 250.
        QCOMPARE(all["updated"].size() + all["removed_ids"].size(), size_t(250));

        rig.service.clearLog();
        // Three batches are due, but the callback says false. It is asked once and no second
        // request follows, so a caller can end a long refresh between batches.
        int asked = 0;
        runTask(rig.community->refreshWithIds(QStringLiteral("feed"), Json::object(), ids, [&asked] {
            ++asked;
            return false;
        }));
        QCOMPARE(rig.requests("feed").size(), 1);
        QCOMPARE(asked, 1);

        rig.service.clearLog();
        // Here the ids are read from the body, not the query, and they are still JSON text:
        // "[100001]".
        Json near{{"location", {{"latitude", 31.23}, {"longitude", 121.47}}}};
        runTask(rig.community->refreshWithIds(QStringLiteral("nearby"), near, {100'001}, {}));
        QCOMPARE(rig.requests("nearby").size(), 1);
        QCOMPARE(rig.requests("nearby")[0].method, QStringLiteral("POST"));
        QVERIFY(rig.requests("nearby")[0].body["refresh_ids"] == Json("[100001]"));
    }

    void likeSendsAnInt()
    {
        Rig rig;
        CommunityPost shown = runTask(rig.community->detail(100'001));
        QVERIFY(!shown.liked());
        // like() sends the opposite of what the given post shows: 1 for a post not yet liked, and
        // later 0 for the same post once it is.
        Json answer = runTask(rig.community->like(shown));
        QVERIFY(rig.requests("like").back().body["liked"] == Json(1));
        // The answer has to be merged before the next call. With the old post in hand, like()
        // would send 1 again instead of 0.
        shown = shown.merged(answer);
        QVERIFY(shown.liked());
        runTask(rig.community->like(shown));
        QVERIFY(rig.requests("like").back().body["liked"] == Json(0));
    }

    void uploadInChunks()
    {
        Rig rig;
        // The largest size that is accepted. It fills eight chunks, so the last one starts at
        // seven times the chunk size; one byte more is refused further down.
        const QByteArray bytes = filled(CommunityRepository::kImageBytes);
        const std::int64_t id = runTask(rig.community->uploadImage(bytes, QStringLiteral("a.jpg")));
        const auto chunks = rig.requests("upload");
        QCOMPARE(chunks.size(), 8);
        // The first request already carries the hash of the whole image, not of its own chunk.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QCOMPARE(jsonText(chunks[0].body["sha256"]), digest);
        // The upload id is in the first request, before any answer has come, so it is made on this
        // side. That is why a failed upload can be cancelled even if the service answered nothing
        // useful.
        QVERIFY(jsonText(chunks[0].body["upload_id"]).startsWith(QLatin1Char('c')));
        QCOMPARE(jsonInt(chunks[7].body["offset"]), 7 * CommunityRepository::kChunkBytes);
        QCOMPARE(rig.fake().uploadedImages[id], bytes);

        rig.service.clearLog();
        // Too large and empty are refused with the same code and text. The check comes before any
        // sending, which the empty log at the end confirms.
        QCOMPARE(refusal(rig.community->uploadImage(filled(CommunityRepository::kImageBytes + 1), QStringLiteral("b"))),
                 QStringLiteral("COMMUNITY_IMAGE_SIZE 图片不能超过 2 MB"));
        QCOMPARE(refusal(rig.community->uploadImage(QByteArray(), QStringLiteral("b"))),
                 QStringLiteral("COMMUNITY_IMAGE_SIZE 图片不能超过 2 MB"));
        QCOMPARE(rig.service.log().size(), 0);
    }

    // A stalled or overshooting offset ends the upload with one "cancel_upload" of its id.
    void uploadThatDoesNotAdvance()
    {
        Rig rig;
        rig.fake().stallNextChunks = 1;
        QCOMPARE(refusal(rig.community->uploadImage(filled(300'000), QStringLiteral("a.png"))),
                 QStringLiteral("API_RESPONSE_INVALID Upload did not advance"));
        // The error can reach the caller while the cancel request is still under way, so the test
        // polls for it instead of comparing at once.
        QTRY_COMPARE(rig.fake().cancelledUploads.size(), 1);
        QCOMPARE(rig.fake().cancelledUploads[0], jsonText(rig.requests("upload")[0].body["upload_id"]));

        // An answer past the size.
        rig.service.on(CommunityRepository::operation(QStringLiteral("upload")),
                       [](const fake::FakeRequest &r) { return Json{{"offset", jsonInt(r.body["size"]) + 1}}; }, true);
        // Clears the requests of the stalled upload, so the counts below belong to this one alone.
        // For its 10 bytes the handler answers offset 11.
        rig.service.clearLog();
        QCOMPARE(refusal(rig.community->uploadImage(filled(10), QStringLiteral("a.png"))),
                 QStringLiteral("API_RESPONSE_INVALID Upload did not advance"));
        QTRY_COMPARE(rig.requests("cancel_upload").size(), 1);
        QVERIFY(rig.requests("cancel_upload")[0].body["upload_id"] == rig.requests("upload")[0].body["upload_id"]);
        // The first bad offset ends the loop: no second chunk is tried after it.
        QCOMPARE(rig.requests("upload").size(), 1);
    }

    void imageAnswers()
    {
        Rig rig;
        const QByteArray preview = runTask(rig.community->image(100'001, 1'000'012, true));
        QCOMPARE(preview, fake::generatedCommunityImage(1'000'012, true));
        QVERIFY(rig.requests("image")[0].query["variant"] == Json("preview"));
        // Only the start is compared, so the code is fixed here and the message is left open.
        QVERIFY(refusal(rig.community->image(100'001, rig.fake().failingImageId, false))
                    .startsWith(QLatin1String("COMMUNITY_IMAGE_UNAVAILABLE")));
        QCOMPARE(refusal([]() -> QCoro::Task<> {
                     (void)communityImageFromAnswer(Json{{"content", "%%%"}});
                     co_return;
                 }()),
                 QStringLiteral("API_RESPONSE_INVALID Invalid image content"));
        // Empty content is valid and gives an empty image, whereas "%%%" above is refused because
        // it is not base64.
        QCOMPARE(communityImageFromAnswer(Json{{"content", ""}}), QByteArray());
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TstCommunityData)
#include "tst_community_data.moc"
