// The compose page: the form's checks and the publish body as tables, and the page's state
// against the fake service: a new post and an edit published, a lost answer sent again under
// the same key, refusals that free the form, a reload that keeps what was typed, the photo
// limits (a stream longer than it said, a picture too large to decode, an upload failing
// half-way) and the question before leaving.
#include "community_rig.h"
#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/format/format.h"
#include "pages/community/community_compose_rules.h"
#include "pages/community/community_compose_state.h"
#include "support/test_support.h"
#include "ui/reward_terms_opener.h"
#include "ui/view_context.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::community;
using velmora::test::CommunityRig;
using velmora::test::runTask;

namespace {

// The user every rig in these tests is built with. ownPost filters the fake's posts by this id,
// and the new-post test expects it as the stored author.
constexpr qint64 kLinxiao = 10001;

// Turns a stored exception into a string that QCOMPARE can show. A null pointer gives an empty
// string, an ApiException its code, and anything else "other", so an unexpected error type fails
// the comparison instead of escaping the test.
QString errorCode(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("other");
    }
    return QString();
}

// Builds the page and starts its load without waiting for it, so callers follow with settled().
// The optional tells "no id", a new post, from id 0: zero is still passed on, which
// postsThatCannotBeEdited relies on. Declare the rig before the page, as the tests do, so that the
// page is destroyed first.
std::unique_ptr<CommunityComposeState> openCompose(CommunityRig &rig, std::optional<std::int64_t> postId = {})
{
    auto page = std::make_unique<CommunityComposeState>(rig.container);
    if (postId)
        page->setPostIdNumber(double(*postId));
    // The id has to be set before this call, because start() is what begins loading.
    page->start();
    return page;
}

// Runs the event loop until loading ends, for at most 10 seconds, and returns false on timeout.
// True says only that loading is over: a page that ended in the Failed view has settled too, so
// callers check view() or error() themselves.
bool settled(CommunityComposeState &page)
{
    return QTest::qWaitFor([&] { return !page.loading(); }, 10000);
}

// Encodes a single-colour picture in memory, so the upload tests get a real JPEG that can be
// decoded without keeping image files beside the tests.
QByteArray jpeg(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A picked file whose bytes are already in memory, with an empty path. The stream case in
// photoLimits is the opposite: a path, and nullopt for the bytes.
PickedFile held(QByteArray bytes, QString name = QStringLiteral("photo.jpg"))
{
    return PickedFile{QString(), std::move(name), std::move(bytes)};
}

// Finds the first post in the fake's own order that belongs to kLinxiao, has the given state and
// is not a reward. It returns 0 when none matches, so a test that needs a real post should check
// for that before opening the page.
std::int64_t ownPost(CommunityRig &rig, const char *state)
{
    for (const Json &p : rig.community().posts)
        if (jsonInt(jsonField(p, "user_id")) == kLinxiao && jsonText(jsonField(p, "state")) == QLatin1String(state) &&
            jsonText(jsonField(p, "kind")) != QLatin1String("reward"))
            return jsonInt(jsonField(p, "id"));
    return 0;
}

// Collects the request_key of each logged publish, oldest first and with repeats kept. A resend
// under the same key therefore shows as two equal entries, and a fresh request as two different
// ones. A request whose answer was cut is in the log as well.
QStringList keysOf(CommunityRig &rig)
{
    QStringList keys;
    for (const fake::FakeRequest &r : rig.service.log())
        if (r.operation == QLatin1String("user@qel_community_user_publish"))
            keys << jsonText(jsonField(r.body, "request_key"));
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test and feeds the ones with a matching _data slot row by
// row. Tests that need the service build their own CommunityRig, so queued failures, cut answers
// and stored posts do not carry over from one to the next.
class TstCommunityCompose : public QObject {
    Q_OBJECT

private slots:
    // An empty expected error means the field passes. Lengths count after trimming: " a " is one
    // character, under the title's 2, and " 1234 " is four, under the body's 5, though it is six
    // as typed. The same row has a photo, which does not make up for a short reward description,
    // while in an ordinary post a photo alone is enough.
    void fieldChecks_data()
    {
        QTest::addColumn<bool>("reward");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("photos");
        QTest::addColumn<QString>("titleError");
        QTest::addColumn<QString>("bodyError");
        const QString empty = QStringLiteral("写点内容或添加图片再发布");
        QTest::newRow("only a photo") << false << "" << " " << true << "" << "";
        QTest::newRow("only a title") << false << "标题" << "" << false << "" << "";
        QTest::newRow("nothing") << false << " " << "\n" << false << "" << empty;
        QTest::newRow("reward, short title") << true << " a " << "12345" << false << "悬赏标题至少 2 个字符" << "";
        QTest::newRow("reward, short body") << true << "ab" << " 1234 " << true << "" << "悬赏描述至少 5 个字符";
        QTest::newRow("reward, enough") << true << "ab" << "12345" << false << "" << "";
    }
    void fieldChecks()
    {
        QFETCH(bool, reward);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, photos);
        QFETCH(QString, titleError);
        QFETCH(QString, bodyError);
        // The expected messages are the Chinese texts, so the locale is chosen before either check
        // runs.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        // No error comes back as an empty optional; value_or maps it to the empty string the table
        // uses.
        QCOMPARE(community::titleError(reward, title).value_or(QString()), titleError);
        QCOMPARE(community::bodyError(reward, title, body, photos).value_or(QString()), bodyError);
    }

    // The counter's alert starts just above nine tenths of the body limit: 3600 of 4000 is still
    // quiet and 3601 alerts, and for a reward 1800 of 2000 is quiet and 1801 alerts.
    void limitsAndCounter()
    {
        QCOMPARE(titleLimit(false), 80);
        QCOMPARE(titleLimit(true), 60);
        QCOMPARE(bodyLimit(false), 4000);
        QCOMPARE(bodyLimit(true), 2000);
        QVERIFY(!counterAlert(3600, false));
        QVERIFY(counterAlert(3601, false));
        QVERIFY(!counterAlert(1800, true));
        QVERIFY(counterAlert(1801, true));
    }

    // Fills one draft and turns it into a body twice, first as an ordinary post and then as a
    // reward, so the second half depends on the values set in the first.
    void publishBodies()
    {
        ComposeDraft d;
        d.cityId = 310100;
        d.bindingVersion = 3;
        d.categoryId = 2;
        d.title = QStringLiteral("  t ");
        d.body = QStringLiteral(" b ");
        d.visibility = QStringLiteral("friends");
        d.audience = {7, 8};
        d.photoIds = {5, 4};
        d.expireDays = 7;
        const QString key(32, QLatin1Char('a'));
        Json body = publishBody(d, key);
        std::vector<std::string> keys;
        // Reads the keys in the order the object holds them. Comparing the whole list pins down
        // the order and also the exact set, so an added or dropped field fails here even if it is
        // harmless elsewhere.
        for (auto it = body.begin(); it != body.end(); ++it)
            keys.push_back(it.key());
        const std::vector<std::string> order{"request_key", "id", "revision", "city_id", "binding_version",
                                             "category_id", "district_code", "location", "title", "body",
                                             "visibility", "audience", "images", "voluntary_review", "expire_days"};
        QVERIFY(keys == order);
        QVERIFY(body["title"] == Json("t"));
        QVERIFY(body["audience"] == Json::array()); // only "selected" and "exclude" name friends
        // Photo ids go out in the draft's order, 5 before 4, and are not sorted.
        QVERIFY(body["images"] == Json::array({5, 4}));
        // The flag has to travel as a number: is_number_integer() is false for a JSON boolean.
        QVERIFY(body["voluntary_review"].is_number_integer());
        // A location that was never set is still sent, as null, instead of being left out of the
        // body.
        QVERIFY(body["location"].is_null());
        // A reward post: no expiry, its terms; an application's post names it first.
        d.rewardMode = true;
        d.rewardTerms = Json{{"reward", "5.00"}};
        // The audience {7, 8} is unchanged since the first body, where "friends" emptied it. Under
        // "exclude" the same two ids are sent.
        d.visibility = QStringLiteral("exclude");
        d.serviceId = QStringLiteral("701");
        body = publishBody(d, key);
        QVERIFY(body.begin().key() == std::string("service_id"));
        QVERIFY(!body.contains("expire_days"));
        QVERIFY(body["reward"] == d.rewardTerms);
        QVERIFY(body["audience"] == Json::array({7, 8}));
    }

    // Checks how an application's manage answer and the community's own start data merge: city and
    // categories come from the first, while verified and allowInformation keep the community's
    // values. The answer holds no binding version, and the result reports 1.
    void applicationStartData()
    {
        CommunityBoot community;
        community.allowInformation = false;
        community.verified = true;
        const Json manage{{"can_publish", true},
                          {"city_id", 330100},
                          {"city_title", "杭州"},
                          {"categories", Json::array({{{"id", 9}, {"title", "便民"}}})},
                          {"districts", Json::array()},
                          {"name", "邻里生活馆"}};
        const CommunityBoot boot = applicationBoot(manage, community);
        QCOMPARE(boot.cityId(), 330100);
        QCOMPARE(boot.bindingVersion(), 1);
        QVERIFY(boot.open);
        QVERIFY(!boot.allowInformation);
        QVERIFY(boot.verified);
        QCOMPARE(boot.categories.size(), size_t(1));
        // Returns the refusal's code, or an empty string when the data is accepted, so a missing
        // refusal shows up as a failed comparison.
        const auto code = [&](Json m) {
            try {
                (void)applicationBoot(m, community);
            } catch (const ApiException &e) {
                return e.code();
            }
            return QString();
        };
        Json inactive = manage;
        inactive["can_publish"] = false;
        QCOMPARE(code(inactive), QStringLiteral("SERVICE_INACTIVE"));
        Json cityless = manage;
        // The city id is present but is text, not a number, and that counts as having no city.
        cityless["city_id"] = "330100";
        QCOMPARE(code(cityless), QStringLiteral("SERVICE_CITY_REQUIRED"));
    }

    void aNewPostIsPublishedOnceAndComesFirst()
    {
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        QCOMPARE(page->view(), CommunityComposeState::Form);
        QCOMPARE(page->publishLabel(), QStringLiteral("发布"));
        QVERIFY(page->categoryId().has_value());
        // The spy records only signals sent after it is made, so it has to exist before the
        // publish that closes the page.
        QSignalSpy closed(page.get(), &CommunityComposeState::closeRequested);
        page->setBodyText(QStringLiteral("  楼下新开了一家面包店  "));
        runTask(page->doPublish());
        QCOMPARE(closed.size(), 1);
        // The signal's argument tells the two ways out apart: true after a publish, false when the
        // user leaves, as leavingAsksFirst checks.
        QCOMPARE(closed[0][0].toBool(), true);
        QCOMPARE(rig.prompts->toasts.last(), QStringLiteral("发布成功"));
        const Json &first = rig.community().posts.front();
        QCOMPARE(jsonText(jsonField(first, "body")), QStringLiteral("楼下新开了一家面包店"));
        QCOMPARE(jsonInt(jsonField(first, "user_id")), kLinxiao);
        QCOMPARE(rig.calls("publish"), 1);
    }

    void aLostAnswerIsSentAgainUnderItsKey()
    {
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        // Counted before the first attempt, so the final check covers both: two requests, one new
        // post.
        const size_t posts = rig.community().posts.size();
        page->setBodyText(QStringLiteral("二手婴儿车转让"));
        rig.service.faults().cutAnswerOf = QStringLiteral("user@qel_community_user_publish");
        // Only the first answer is cut. The service has stored the post by then, and the second
        // attempt gets its answer through.
        rig.service.faults().cutAnswers = 1;
        runTask(page->doPublish());
        // Published, but unconfirmed: the body stays, the form is locked.
        QVERIFY(page->pendingSubmission().has_value());
        QVERIFY(page->locked());
        QVERIFY(page->showUnconfirmed());
        QCOMPARE(page->publishLabel(), QStringLiteral("重试本次提交"));
        // A locked form ignores edits. The resend must carry the text that went out under the
        // pending key, so the setter leaves the body as it was.
        page->setBodyText(QStringLiteral("changed"));
        QCOMPARE(page->bodyText(), QStringLiteral("二手婴儿车转让"));
        runTask(page->doPublish());
        QVERIFY(!page->pendingSubmission().has_value());
        const QStringList keys = keysOf(rig);
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0], keys[1]);
        // The repeated key is what lets the service recognise the second request and add no second
        // post.
        QCOMPARE(rig.community().posts.size(), posts + 1);
    }

    // Both codes are definite refusals, but they lead to different views: a changed quote stays on
    // the form, a missing verification switches to the Verify view.
    void refusalsFreeTheForm_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("view");
        QTest::newRow("quote changed") << "ERRAND_QUOTE_CHANGED" << int(CommunityComposeState::Form);
        QTest::newRow("verification") << "COMMUNITY_VERIFY_REQUIRED" << int(CommunityComposeState::Verify);
    }
    void refusalsFreeTheForm()
    {
        QFETCH(QString, code);
        QFETCH(int, view);
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        page->setShowTitle(true);
        page->setTitleText(QStringLiteral("周末拼车"));
        page->setBodyText(QStringLiteral("周六早上去杭州，还有两个座位"));
        // A category is set explicitly so that the check after the reload covers this choice as
        // well as the texts.
        const std::int64_t category = jsonInt(jsonField(rig.community().categories.back(), "id"));
        page->setCategoryId(category);
        // Queues one refusal for the next publish, the one on the following line.
        rig.community().publishFailures << code;
        runTask(page->doPublish());
        QCOMPARE(errorCode(page->error()), code);
        QVERIFY(!page->pendingSubmission().has_value());
        QVERIFY(!page->locked());
        QCOMPARE(int(page->view()), view);
        // A reload (the verification view's refresh) keeps what was typed.
        runTask(page->doInitialize());
        QCOMPARE(page->view(), CommunityComposeState::Form);
        QCOMPARE(page->titleText(), QStringLiteral("周末拼车"));
        QCOMPARE(page->bodyText(), QStringLiteral("周六早上去杭州，还有两个座位"));
        QCOMPARE(page->categoryId(), std::optional<std::int64_t>(category));
        // The next press is a new request.
        runTask(page->doPublish());
        const QStringList keys = keysOf(rig);
        QCOMPARE(keys.size(), 2);
        // A refusal, unlike a lost answer, settles the attempt: nothing stays pending, so the next
        // press makes a new key. aLostAnswerIsSentAgainUnderItsKey covers the opposite case.
        QVERIFY(keys[0] != keys[1]);
    }

    void anEditFillsTheFormOnce()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = ownPost(rig, "published");
        QVERIFY(id != 0);
        auto page = openCompose(rig, id);
        QVERIFY(settled(*page));
        QCOMPARE(page->view(), CommunityComposeState::Form);
        QCOMPARE(page->pageTitle(), QStringLiteral("编辑信息"));
        const Json &stored = *rig.community().post(id);
        QCOMPARE(page->titleText(), jsonText(jsonField(stored, "title")));
        QVERIFY(page->showTitle());
        QCOMPARE(page->photoIds().size(), size_t(2));
        // Loading again must not add the stored photos to those already on the form: the count
        // stays at 2 and does not become 4.
        runTask(page->doInitialize());
        QCOMPARE(page->photoIds().size(), size_t(2));
        // A photo removed leaves the next body.
        page->removePhoto(double(page->photoIds().front()));
        // Of the two photos the first was removed, so the front is now the former second one, and
        // it must be the only id in the images sent.
        const std::int64_t kept = page->photoIds().front();
        runTask(page->doPublish());
        const fake::FakeRequest sent = rig.last("publish");
        QCOMPARE(jsonInt(jsonField(sent.body, "id")), id);
        QVERIFY(jsonField(sent.body, "images") == Json::array({kept}));
        // The body carries the revision the edit was based on, and the stored post moves one past
        // it: if 3 was sent, 4 is stored. The post is looked up afresh here because the publish
        // changed it.
        QCOMPARE(jsonInt(jsonField(*rig.community().post(id), "revision")), jsonInt(jsonField(sent.body, "revision")) + 1);
    }

    void postsThatCannotBeEdited()
    {
        CommunityRig rig(kLinxiao);
        auto removed = openCompose(rig, ownPost(rig, "removed"));
        QVERIFY(settled(*removed));
        QCOMPARE(removed->view(), CommunityComposeState::Failed);
        QCOMPARE(errorCode(removed->error()), QStringLiteral("COMMUNITY_CANNOT_EDIT"));
        // Zero is an id like any other to the page: it asks the service for post 0 and fails, and
        // does not fall back to an empty form for a new post.
        auto zero = openCompose(rig, 0);
        QVERIFY(settled(*zero));
        QVERIFY(rig.last("detail").query["id"] == Json(0));
        QCOMPARE(zero->view(), CommunityComposeState::Failed);
    }

    // The steps share one page and build on each other: the attached photos go from 0 after the
    // two refusals to 1, then 4, then 6. Moving or removing a step changes the counts that later
    // ones expect.
    void photoLimits()
    {
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        page->setBodyText(QStringLiteral("kept"));
        QTemporaryDir dir;
        // A stream of 30 MiB that said it was empty: read to one byte past the limit, no more.
        const QString stream = dir.filePath(QStringLiteral("stream.jpg"));
        {
            // The inner scope closes the file, so all 30 MiB are written out before the page reads
            // it.
            QFile f(stream);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray mib(1 << 20, 'x');
            for (int i = 0; i < 30; ++i)
                f.write(mib);
        }
        try {
            // The second argument holds the size each file claims, matched by position. Here it
            // says 0, so only counting while reading can catch the excess.
            runTask(page->addPhotos({PickedFile{stream, QStringLiteral("stream.jpg"), std::nullopt}}, {0}));
            QFAIL("the stream was taken");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("COMMUNITY_IMAGE_SIZE"));
        }
        // A PNG header declaring 50,000 × 50,000 is refused before it is decoded.
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000c3500000c3500802000000c4cdaa9d"
                                                   "0000000349444154789c03e7d5e3e60000000049454e44ae426082");
        // fromHex skips characters that are not hex digits without an error, so the length check
        // catches a slip in the literal before it could cause some other refusal.
        QCOMPARE(png.size(), 60);
        try {
            runTask(page->addPhotos({held(png, QStringLiteral("huge.png"))}, {60}));
            QFAIL("the picture was taken");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("IMAGE_TOO_LARGE"));
        }
        // Both refusals came before anything was sent.
        QCOMPARE(rig.calls("upload"), 0);
        // The second upload fails: the first photo and the text stay, the third file is not read.
        rig.community().uploadsBeforeFailure = 1;
        // One upload is allowed, so red is attached, green fails and blue is never reached. The
        // exception reaches the caller, yet what was attached before it stays.
        QVERIFY_THROWS_EXCEPTION(
            ApiException,
            runTask(page->addPhotos({held(jpeg(40, 30, Qt::red)), held(jpeg(40, 30, Qt::green)), held(jpeg(40, 30, Qt::blue))},
                                    {1000, 1000, 1000})));
        QCOMPARE(page->photoIds().size(), size_t(1));
        // Ids and bytes are kept in step: the failed upload leaves no entry in either list.
        QCOMPARE(page->photoBytes().size(), size_t(1));
        QCOMPARE(page->bodyText(), QStringLiteral("kept"));
        // With 4 attached and 5 chosen only 2 are taken; the add tile goes.
        rig.community().uploadsBeforeFailure = -1;
        // Makes n pictures that differ in width and hue, so no two in a batch are the same. The
        // claimed size of 500 is only a small value for each of them.
        auto more = [&](int n) {
            std::vector<PickedFile> files;
            for (int i = 0; i < n; ++i)
                files.push_back(held(jpeg(30 + i, 20, QColor::fromHsv(i * 40, 200, 200))));
            return page->addPhotos(std::move(files), std::vector<qint64>(size_t(n), 500));
        };
        runTask(more(3));
        QCOMPARE(page->photoIds().size(), size_t(4));
        // Counted just before the last batch, because the earlier steps uploaded too. Six photos
        // is the limit, so with 4 attached only 2 of the 5 go up.
        const int uploads = rig.calls("upload");
        runTask(more(5));
        QCOMPARE(page->photoIds().size(), size_t(6));
        QVERIFY(!page->showAddTile());
        QCOMPARE(rig.calls("upload"), uploads + 2);
    }

    // Goes through doPick, where a failure ends up in error() and errorText() and is not thrown as
    // addPhotos does. The oversized file is picked first, so zero uploads proves that the good one
    // after it was not sent either.
    void theUiPickStopsAtTheFirstFailure()
    {
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        QTemporaryDir dir;
        const QString over = dir.filePath(QStringLiteral("over.jpg"));
        const QString good = dir.filePath(QStringLiteral("good.jpg"));
        QFile f(over);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Resizing gives the file a length one byte over the limit without writing its content.
        QVERIFY(f.resize(kPickedFileBytes + 1));
        f.close();
        QFile g(good);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(jpeg(20, 20, Qt::gray));
        // Closing flushes the picture to disk; until then part of it may sit in the QFile's
        // buffer.
        g.close();
        rig.prompts->chooseFiles({over, good});
        runTask(page->doPick());
        QCOMPARE(errorCode(page->error()), QStringLiteral("COMMUNITY_IMAGE_SIZE"));
        QCOMPARE(page->errorText(), QStringLiteral("请选择 20 MB 以内的图片，上传前会自动压缩"));
        QCOMPARE(rig.calls("upload"), 0);
        QVERIFY(!page->busy());
    }

    // An empty friend list means different things: "selected" with nobody would show the post to
    // no one, so it stops with a toast before any request, while "exclude" with nobody is valid
    // and sends an empty audience.
    void selectedWithoutFriendsSendsNothing()
    {
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        page->setBodyText(QStringLiteral("only for some"));
        page->setVisibility(QStringLiteral("selected"));
        runTask(page->doPublish());
        QCOMPARE(rig.prompts->toasts.last(), QStringLiteral("请先选择好友"));
        QCOMPARE(rig.calls("publish"), 0);
        page->setVisibility(QStringLiteral("exclude"));
        runTask(page->doPublish());
        QVERIFY(rig.last("publish").body["audience"] == Json::array());
    }

    void aRewardPostOpensOneTermsPage()
    {
        CommunityRig rig(kLinxiao);
        int asked = 0;
        // Holds the terms page open until the test resolves it, so the second press arrives while
        // the first is still waiting.
        auto release = std::make_shared<SharedResult<std::monostate>>();
        // The override is in place before the page is created, so the page finds this opener and
        // not the real one.
        rig.container.overrideWithValue(
            rewardTermsOpenerProvider,
            RewardTermsOpener([&asked, release](ViewContext, ProviderContainer &, CommunityBoot,
                                                std::optional<Json>) -> QCoro::Task<std::optional<Json>> {
                ++asked;
                // A coroutine's frame does not keep the lambda's captures, so the handle is copied
                // into a local that lives across the wait.
                SharedResult<std::monostate> wait = *release;
                co_await wait;
                co_return Json{{"category_id", 1}, {"reward", "5.00"}, {"currency", "CNY"}};
            }));
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        page->setRewardMode(true);
        QCOMPARE(page->publishLabel(), QStringLiteral("下一步"));
        page->setTitleText(QStringLiteral("帮忙取快递"));
        page->setBodyText(QStringLiteral("菜鸟驿站两个包裹，送到三号楼"));
        // Two presses in a row, neither awaited: the second has to be dropped while the first is
        // under way.
        page->publish();
        page->publish();
        QTRY_COMPARE(asked, 1);
        // A second opening could come late, so the event loop runs a little longer before the
        // count is checked again. The wait after the publish does the same for a second request.
        QTest::qWait(50);
        QCOMPARE(asked, 1);
        release->resolve();
        QTRY_COMPARE(rig.calls("publish"), 1);
        QTest::qWait(50);
        QCOMPARE(rig.calls("publish"), 1);
        QVERIFY(jsonField(rig.last("publish").body, "reward")["reward"] == Json("5.00"));
        QVERIFY(!rig.last("publish").body.contains("expire_days"));
    }

    void leavingAsksFirst()
    {
        CommunityRig rig(kLinxiao);
        auto page = openCompose(rig);
        QVERIFY(settled(*page));
        QSignalSpy closed(page.get(), &CommunityComposeState::closeRequested);
        runTask(page->doBack());
        QCOMPARE(closed.size(), 1); // nothing typed: no question
        page->setBodyText(QStringLiteral("draft"));
        // The answer is arranged before doBack() asks for it. Cancelling keeps both the page and
        // the text; confirming, further down, closes it.
        rig.prompts->cancel();
        runTask(page->doBack());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(page->bodyText(), QStringLiteral("draft"));
        rig.prompts->confirm();
        runTask(page->doBack());
        QCOMPARE(closed.size(), 2);
        QCOMPARE(closed[1][0].toBool(), false);
    }
};

// Supplies main(), which creates the application object and runs the slots. The .moc include below
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstCommunityCompose)
#include "tst_community_compose.moc"
