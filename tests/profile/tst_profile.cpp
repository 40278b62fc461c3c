// The profile, the personal card and the address book: their states over a real store and
// the in-process fake service, with the prompts and the navigator scripted.
#include "core/format/share_links.h"
#include "data/avatar_picture.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/mine.h"
#include "data/regions.h"
#include "fake_people.h"
#include "fake_profile.h"
#include "l10n/app_locale.h"
#include "pages/addresses_page/addresses_page_state.h"
#include "pages/addresses_page/addresses_rules.h"
#include "pages/my_card_page/my_card_page_state.h"
#include "pages/my_card_page/my_card_rules.h"
#include "pages/profile_page/avatar_crop_page_state.h"
#include "pages/profile_page/profile_page_state.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/mine.h"
#include "state/session.h"
#include "support/fake_sign_in.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/capture_png.h"
#include "ui/page_navigator.h"
#include "ui/person_opener.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
// QCOMPARE over JSON values weighs every qCompare overload, qfloat16 among them.
#include <QFloat16>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// The id under which the fake service keeps the signed-in user's avatar and card token. The avatar
// path expected in avatarChangedThenRemoved spells out the same number, so the two must change
// together.
constexpr qint64 kMe = 10001;
constexpr qint64 kFriend = 10002;

// Replaces the whole list of system languages with one tag. The tests compare literal Chinese
// texts, so they depend on this being set before they run.
void inLanguage(const char *tag)
{
    AppLocale::instance().setSystemLanguages({QString::fromLatin1(tag)});
}

// Writes a one-colour JPEG of the given size and returns its path. The format is named to the
// writer, so the file's suffix plays no part in how it is encoded.
QString pictureFile(const QString &path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 40));
    QImageWriter writer(path, "jpeg");
    writer.write(image);
    return path;
}

// A complete Beijing address with its id and tag left at their defaults; a test sets those itself
// when its case turns on them.
Address homeIn(const char *name)
{
    Address a;
    a.name = QString::fromUtf8(name);
    a.phone = QStringLiteral("13800138000");
    a.provinceCode = QStringLiteral("110000");
    a.province = QStringLiteral("北京市");
    a.cityCode = QStringLiteral("110100");
    a.city = QStringLiteral("北京市");
    a.districtCode = QStringLiteral("110101");
    a.district = QStringLiteral("东城区");
    a.address = QStringLiteral("1 号楼 101");
    return a;
}

} // namespace

// All the tests share one signed-in session, one container and one fake service, so a change made
// by one test is still there for the next. Qt Test runs the slots in the order they are declared,
// and some cases lean on that: savesAndPicks expects an empty address book and leaves one address,
// twentyAtMost fills the book and cuts it back to one, and the last test needs at least one row. A
// test usually scripts the answers to prompts and pages first, then runs the page's task to its
// end and checks toasts, pushed pages and logged requests.
class TestProfile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir and therefore destroyed before it, while the folder handed out for the
    // account's files still exists.
    test::SignInFixture f;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<ScriptedNavigator> navigator;

    // Reads the service's log, which init() clears, so the counts cover the current test or data
    // row only. The result is a list of copies: keep a value from it, not a reference into the
    // temporary.
    QList<fake::FakeRequest> requests(const char *operation) const
    {
        QList<fake::FakeRequest> out;
        for (const fake::FakeRequest &r : f.service->log())
            if (r.operation == QLatin1String(operation))
                out << r;
        return out;
    }
    // Gives an empty user while the session has no value or nobody is signed in, so QTRY_ checks
    // can poll it without a null test. The AsyncValue is held in a local because the session
    // pointer comes from it.
    AppUser user() const
    {
        const AsyncValue<SessionState> value = f.container->read(sessionProvider);
        const SessionState *session = value.valueOrNull();
        return session && *session ? (*session)->user : AppUser{};
    }
    // Each call makes a fresh page state on the shared container, so two pages in one test, such
    // as the list and the editor, work on the same address book.
    template <typename State> std::unique_ptr<State> page() { return std::make_unique<State>(*f.container); }
    // Pushed pages stay in this record after back(), so the index counts every push since init(),
    // not the depth of the stack.
    QString pageOf(std::size_t i) const { return navigator->pushed.at(i).page.fileName(); }
    std::shared_ptr<AddressesController> book() { return f.container->notifier(addressesProvider); }
    RegionCatalog catalog() { return runTask(f.container->future(regionCatalogProvider)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The overrides below are set before the account is bound and the user signs in, so that
        // what is built on sign-in finds the scripted versions.
        inLanguage("zh-CN");
        QVERIFY(f.start());
        prompts = std::make_shared<ScriptedPrompts>();
        navigator = std::make_shared<ScriptedNavigator>();
        f.container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        f.container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        // With a null link and a null chat sync, the tests see only changes that come from their
        // own requests.
        f.container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        f.container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        // The capture returns fixed bytes and never looks at its item, which is what lets
        // cardShowsAndResets call saveTask with a null one.
        f.container->overrideWithValue(cardCaptureProvider, CardCapture([](QPointer<QQuickItem>) -> QCoro::Task<QByteArray> {
                                           co_return QByteArray("png");
                                       }));
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));
        const auto database = f.container->read(chatDatabaseProvider);
        QVERIFY(database);
        // Waits for the chat store to open, so that no test starts while it is still being
        // prepared.
        runTask(database->ready());
    }
    void cleanupTestCase()
    {
        prompts->dismissAll();
        navigator->backAll();
    }
    void init()
    {
        // Runs before each test and each data row. The prompts are reset by assigning into the
        // existing object, because the container holds the same shared pointer; replacing the
        // pointer would leave the pages talking to the old one. Of the navigator only the record
        // of pushes is cleared.
        inLanguage("zh-CN");
        *prompts = ScriptedPrompts();
        navigator->pushed.clear();
        f.service->clearLog();
    }

    // ---- profile ----------------------------------------------------------------------------

    void nameFlow()
    {
        // Each answer is scripted before the task that asks for it, so nameTask finds it waiting
        // and runTask can return without a real dialog.
        auto p = page<ProfilePageState>();
        QTRY_VERIFY(p->hasUser());
        // An unchanged name is still sent.
        prompts->submitPrompt(QStringLiteral("林晓"));
        runTask(p->nameTask());
        QCOMPARE(prompts->prompts.back().initial, QStringLiteral("林晓"));
        QCOMPARE(prompts->prompts.back().maxLength, 20);
        QCOMPARE(requests("account@qel_passport_account_nickname").size(), 1);
        // An empty name shows the account, and the field then starts empty.
        prompts->submitPrompt(QString());
        runTask(p->nameTask());
        // With the name emptied, the session's name falls back to the account, here "linxiao".
        QTRY_COMPARE(user().name, QStringLiteral("linxiao"));
        prompts->submitPrompt(QStringLiteral("晓"));
        runTask(p->nameTask());
        QCOMPARE(prompts->prompts.back().initial, QString());
        QTRY_COMPARE(user().name, QStringLiteral("晓"));
        // Puts the name from the start of the test back, since the session is shared with the
        // tests that follow.
        prompts->submitPrompt(QStringLiteral("林晓"));
        runTask(p->nameTask());
        QTRY_COMPARE(p->name(), QStringLiteral("林晓"));
        QVERIFY(!p->busy());
    }

    void signatureFlow()
    {
        auto p = page<ProfilePageState>();
        QTRY_VERIFY(p->signatureLoaded());
        // This text is a placeholder for an unset signature, not its value. The stored value is
        // empty, so the empty answer below counts as unchanged and, unlike an unchanged name,
        // sends no request.
        QCOMPARE(p->signatureText(), QStringLiteral("未设置"));
        prompts->submitPrompt(QString()); // unchanged: nothing sent
        runTask(p->signatureTask());
        QCOMPARE(prompts->prompts.back().maxLines, 3);
        QVERIFY(requests("mine@qel_voip_mine_signature").isEmpty());
        prompts->submitPrompt(QStringLiteral("种花的人"));
        runTask(p->signatureTask());
        QCOMPARE(requests("mine@qel_voip_mine_signature").size(), 1);
        QTRY_COMPARE(p->signatureText(), QStringLiteral("种花的人"));
    }

    void avatarCancelledOrRefusedSendsNothing_data()
    {
        // The step says where the flow ends: 0 at the sheet, 1 at the file picker, 2 at the crop
        // page, 3 and 4 when the chosen file is refused. Only the refusals show a toast; a cancel
        // is silent.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("toast");
        QTest::newRow("sheet dismissed") << 0 << QString();
        QTest::newRow("picker cancelled") << 1 << QString();
        QTest::newRow("crop cancelled") << 2 << QString();
        QTest::newRow("too small") << 3 << QStringLiteral("图片太小，请换一张");
        QTest::newRow("not a picture") << 4 << QStringLiteral("无法读取这张图片，请换一张");
    }
    void avatarCancelledOrRefusedSendsNothing()
    {
        QFETCH(int, step);
        QFETCH(QString, toast);
        auto p = page<ProfilePageState>();
        QTRY_VERIFY(p->hasUser());
        if (step == 0) {
            prompts->cancelSheet();
        } else {
            // Value 1 is the sheet's "change" action; avatarChangedThenRemoved uses 2 for
            // "remove".
            prompts->chooseSheetValue(1);
            QString path;
            if (step == 2)
                path = pictureFile(dir.filePath(QStringLiteral("ok.jpg")), 400, 300);
            else if (step == 3)
                path = pictureFile(dir.filePath(QStringLiteral("thin.jpg")), 10, 400);
            else if (step == 4) {
                // The name ends in .jpg but the content is plain text, so the refusal has to come
                // from reading the picture and not from its suffix.
                path = dir.filePath(QStringLiteral("notes.jpg"));
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("not a picture");
            }
            // An empty list stands for a cancelled picker, which is the case of step 1.
            prompts->chooseFiles(path.isEmpty() ? QStringList() : QStringList{path});
            if (step == 2)
                navigator->back();
        }
        runTask(p->avatarTask());
        QCOMPARE(prompts->toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        // Only the crop case gets as far as pushing a page; a refused picture is turned away
        // before the crop page opens.
        QCOMPARE(navigator->pushed.size(), std::size_t(step == 2 ? 1 : 0));
        QVERIFY(requests("account@qel_passport_account_avatar").isEmpty());
        QVERIFY(!p->busy());
        // A user without a photo is offered only the change.
        QCOMPARE(prompts->sheets.back().actions.size(), std::size_t(1));
    }

    void avatarChangedThenRemoved()
    {
        auto p = page<ProfilePageState>();
        QTRY_VERIFY(p->hasUser());
        prompts->chooseSheetValue(1);
        prompts->chooseFiles({pictureFile(dir.filePath(QStringLiteral("photo.jpg")), 4000, 3000)});
        // The square is in pixels of the reduced picture, not of the file. 4000 x 3000 is scaled
        // to 1280 x 960, and a centred square of 960 starts at (1280 - 960) / 2 = 160.
        navigator->popWith(QRectF(160, 0, 960, 960));
        runTask(p->avatarTask());
        QCOMPARE(pageOf(0), QStringLiteral("AvatarCropPage.qml"));
        const AvatarSource source = navigator->pushed[0].properties.value(QStringLiteral("source")).value<AvatarSource>();
        QCOMPARE(QSize(source.width, source.height), QSize(1280, 960));
        QImage uploaded;
        QVERIFY(uploaded.loadFromData(fake::FakeProfile::of(*f.service).avatars.at(kMe), "JPEG"));
        // The cropped 960 x 960 square is scaled down to 256 x 256 before it is sent.
        QCOMPARE(uploaded.size(), QSize(256, 256));
        QTRY_VERIFY(user().avatar.contains(QStringLiteral("/_fake/avatars/10001/")));
        QCOMPARE(p->avatar(), user().avatar);

        // Removed: the session's avatar is empty whatever the service answers.
        f.service->on(
            QStringLiteral("account@qel_passport_account_avatar"),
            [](const fake::FakeRequest &) { return Json{{"avatar", "https://cdn.example.com/old.jpg"}}; }, true);
        prompts->chooseSheetValue(2);
        runTask(p->avatarTask());
        // Now that the user has a photo, the sheet offers removal next to the change.
        QCOMPARE(prompts->sheets.back().actions.size(), std::size_t(2));
        // Removal uses the same operation as a change, with an empty string for the image.
        QCOMPARE(requests("account@qel_passport_account_avatar").back().body["image"], Json(""));
        QTRY_COMPARE(user().avatar, QString());
        // Registers the usual handlers again in place of the override above, because later tests
        // use the same service.
        fake::registerProfileHandlers(*f.service);
    }

    void cropPageMovesTheSquare()
    {
        auto p = page<AvatarCropPageState>();
        QVERIFY(!p->result().isValid());
        // The buffer holds four bytes for each pixel, 1280 * 960 * 4 in all, to match the stated
        // size.
        p->setSource(QVariant::fromValue(AvatarSource{1280, 960, QByteArray(1280 * 960 * 4, '\x7f')}));
        p->setArea(800, 600);
        // The first crop is the largest centred square: the side is the shorter edge, 960, and the
        // left edge is (1280 - 960) / 2 = 160.
        QCOMPARE(p->crop(), QRectF(160, 0, 960, 960));
        // The frame is a 520 square centred in the 800 x 600 area: (800 - 520) / 2 = 140 and (600
        // - 520) / 2 = 40.
        QCOMPARE(p->frame(), QRectF(140, 40, 520, 520));
        // The picture is scaled by 520 / 960 so that the crop fills the frame exactly. Its left
        // edge lies 160 scaled pixels left of the frame, at about 140 - 86.7 = 53.3, and its
        // scaled height is 520.
        QCOMPARE(p->picture(), QRectF(140 - 160 * 520.0 / 960, 40, 1280 * 520.0 / 960, 960 * 520.0 / 960));
        QTRY_VERIFY(p->ready());
        // Two notches up zoom in about the pointer, two down back out to the whole height.
        p->wheel(400, 300, -120);
        p->wheel(400, 300, -120);
        // A negative delta zooms in, which makes the crop smaller. The bound of 0.81 is 0.9 * 0.9,
        // so the two notches together must take off more than 19 percent.
        QVERIFY(p->crop().width() < 960 * 0.81);
        p->wheel(400, 300, 120);
        p->wheel(400, 300, 120);
        p->wheel(400, 300, 120);
        // Three notches out follow two in, yet the width stops at 960: the square can't grow past
        // the picture's shorter edge.
        QCOMPARE(p->crop().width(), 960.0);
        p->wheel(400, 300, 0);
        p->beginGesture(400, 300);
        // A drag far to the right moves the picture with the pointer, so the crop slides left over
        // it and stops at x = 0 instead of leaving the picture. The scale of 1 keeps its size.
        p->updateGesture(5000, 300, 1);
        p->endGesture();
        p->updateGesture(0, 0, 3); // no gesture: nothing moves
        QCOMPARE(p->crop(), QRectF(0, 0, 960, 960));
        QCOMPARE(p->result().toRectF(), QRectF(0, 0, 960, 960));
    }

    // ---- personal card ----------------------------------------------------------------------

    void captions_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("caption");
        // Only an explicit false for allow_qr gives the paused text. A missing key, the number 0
        // and settings that have not loaded all keep the normal caption.
        const QString normal = QStringLiteral("扫一扫上面的二维码，加我为好友");
        QTest::newRow("paused") << QByteArray(R"({"allow_qr": false})")
                                << QStringLiteral("已暂停二维码添加，可在隐私设置中开启");
        QTest::newRow("absent") << QByteArray(R"({"allow_card": false})") << normal;
        QTest::newRow("allowed") << QByteArray(R"({"allow_qr": true})") << normal;
        QTest::newRow("not a flag") << QByteArray(R"({"allow_qr": 0})") << normal;
        QTest::newRow("loading") << QByteArray() << normal;
    }
    void captions()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, caption);
        const Json json = parseJson(settings);
        // Empty bytes mean that the settings are still loading, which the caption function takes
        // as a null pointer.
        QCOMPARE(my_card::caption(settings.isEmpty() ? nullptr : &json), caption);
    }

    void cardShowsAndResets()
    {
        auto p = page<MyCardPageState>();
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        // Copied out of the page, because the reset below replaces the token and the two are then
        // compared.
        const QString old = *p->token();
        QCOMPARE(old, fake::FakeProfile::of(*f.service).tokenOf(kMe));
        QCOMPARE(p->qrText(), cardShareUri(old).toString(QUrl::FullyEncoded));
        QCOMPARE(p->name(), user().name);
        prompts->confirm();
        runTask(p->resetTask());
        QVERIFY(*p->token() != old);
        QCOMPARE(p->qrText(), cardShareUri(*p->token()).toString(QUrl::FullyEncoded));
        QCOMPARE(requests("mine@qel_voip_mine_card").size(), 1); // no new request for the token
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("二维码已重置")});
        // Saving: a cancelled dialog says nothing; the file is "qrcode.png".
        prompts->chooseFiles(QStringList());
        runTask(p->saveTask(nullptr));
        QCOMPARE(prompts->fileChoosers.back().suggestedName, QStringLiteral("qrcode.png"));
        // The one toast is still the reset's, so the cancelled save added none.
        QCOMPARE(prompts->toasts.size(), 1);
    }

    void lookups()
    {
        fake::FakeProfile &profile = fake::FakeProfile::of(*f.service);
        // Another user's card: the person page, with the proof that adds them.
        auto other = page<CardLookupPageState>();
        QSignalSpy finished(other.get(), &CardLookupPageState::finished);
        // Setting the code starts the lookup; for another user's card the page then opens the
        // person by itself.
        other->setCode(profile.tokenOf(kFriend));
        QTRY_COMPARE(navigator->pushed.size(), std::size_t(1));
        QCOMPARE(pageOf(0), QStringLiteral("PersonPage.qml"));
        auto *args = qobject_cast<PersonPageArgs *>(navigator->pushed[0].properties.value(QStringLiteral("args")).value<QObject *>());
        QVERIFY(args);
        QCOMPARE(args->userId, kFriend);
        QVERIFY(!args->addProof.isEmpty());
        QCOMPARE(finished.size(), 1);
        navigator->back();
        // One's own card.
        auto own = page<CardLookupPageState>();
        own->setCode(profile.tokenOf(kMe));
        // One's own card pushes no page at this point; MyCardPage opens only when openMyCard is
        // called.
        QTRY_VERIFY(own->ownCard());
        own->openMyCard();
        QCOMPARE(pageOf(1), QStringLiteral("MyCardPage.qml"));
        navigator->back();
        // QR adding paused by the owner: the service's error, and a retry.
        fake::FakePeople::of(*f.service).settingsOf(kFriend)["allow_qr"] = false;
        auto paused = page<CardLookupPageState>();
        paused->setCode(profile.tokenOf(kFriend));
        QTRY_VERIFY(!paused->loading());
        QVERIFY(!paused->failure().isNull());
        QCOMPARE(paused->failure().text(), QStringLiteral("对方已暂停二维码添加"));
        fake::FakePeople::of(*f.service).settingsOf(kFriend)["allow_qr"] = true;
        navigator->back();
        // load() repeats the lookup with the code already set, now that the owner allows QR adding
        // again.
        runTask(paused->load());
        // The three pushes are the friend's page, the own card and this retry; the refused lookup
        // opened nothing.
        QCOMPARE(navigator->pushed.size(), std::size_t(3));
        // The answer's reading: no "user" object, no owner.
        QVERIFY(!cardLookupResult(parseJson(QByteArray(R"({"channel":"qr","user":null})"))));
        QCOMPARE(cardLookupResult(parseJson(QByteArray(R"({"user":{"id":7,"name":"甲"},"add_proof":"p"})")))->addProof,
                 QStringLiteral("p"));
    }

    // ---- addresses --------------------------------------------------------------------------

    void phonePattern_data()
    {
        // The rows stand on both sides of each limit: six digits pass and five fail, one leading
        // plus passes and two fail. A blank or hyphen may stand inside the number, but not a blank
        // at its start or a hyphen at its end.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("valid");
        QTest::newRow("country code and hyphens") << "+86 138-0013-8000" << true;
        QTest::newRow("plain mobile") << "13800138000" << true;
        QTest::newRow("six digits") << "123456" << true;
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("ends in a hyphen") << "138-" << false;
        QTest::newRow("starts with a blank") << " 13800138000" << false;
        QTest::newRow("two plus signs") << "++8613800138000" << false;
        QTest::newRow("21 characters") << "123456789012345678901" << false;
    }
    void phonePattern()
    {
        QFETCH(QString, phone);
        QFETCH(bool, valid);
        QCOMPARE(addresses::phoneMatches(phone), valid);
    }

    void editorRules()
    {
        auto p = page<AddressEditPageState>();
        // The letters are dropped as the text is set, while the plus sign, the blank and the
        // hyphen stay.
        p->setPhone(QStringLiteral("+86 abc138-0013"));
        QCOMPARE(p->phone(), QStringLiteral("+86 138-0013")); // letters cannot be typed
        QCOMPARE(p->pills(), (QStringList{"家", "公司", "学校"}));
        p->tapPill(QStringLiteral("公司"));
        QCOMPARE(p->tag(), QStringLiteral("公司"));
        // Tapping the pill that is already chosen clears the tag.
        p->tapPill(QStringLiteral("公司"));
        QCOMPARE(p->tag(), QString());
        Address custom = homeIn("甲");
        custom.tag = QStringLiteral("老家");
        p->setAddress(custom);
        // A tag outside the three presets gets a pill of its own at the end, so an existing custom
        // tag can still be seen and chosen.
        QCOMPARE(p->pills(), (QStringList{"家", "公司", "学校", "老家"}));
        // Province and city are both 北京市 here, and the line shows that name once.
        QCOMPARE(addresses::addressLine(custom), QStringLiteral("北京市 东城区 1 号楼 101"));
    }

    void staleRegionRefusesTheSave()
    {
        auto p = page<AddressEditPageState>();
        Address stale = homeIn("甲");
        stale.id = 77;
        // The province code is still good, but this city code is not one the catalog knows, so the
        // saved region can't be matched.
        stale.cityCode = QStringLiteral("119900");
        stale.city = QStringLiteral("旧市");
        stale.district = QStringLiteral("旧区");
        p->setAddress(stale);
        // Whether the region is stale is known only after the catalog has loaded, so the checks
        // wait for that.
        QTRY_VERIFY(!p->regionLoading());
        QCOMPARE(p->regionLine(), QStringLiteral("原地址：旧市 旧区，请选择关联地区"));
        // Name, phone and street are all filled in, yet the save stops at the missing-fields
        // message: an unmatched region counts as no region.
        runTask(p->saveTask());
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("请填写联系人、手机号、城市和详细地址")});
        QVERIFY(requests("mine@qel_voip_mine_address_save").isEmpty());
        p->setPhone(QStringLiteral("138-"));
        // With a valid region picked, nothing is missing any more and the save gets as far as the
        // phone check, which "138-" fails.
        prompts->pickRegion(catalog().select("110000", "110100", "110105"));
        runTask(p->pickRegionTask());
        runTask(p->saveTask());
        QCOMPARE(prompts->toasts.back(), QStringLiteral("手机号格式不正确"));
        QVERIFY(requests("mine@qel_voip_mine_address_save").isEmpty());
    }

    void savesAndPicks()
    {
        // A region without districts: empty district code and title; no "province", no "id".
        auto editor = page<AddressEditPageState>();
        QSignalSpy saved(editor.get(), &AddressEditPageState::saved);
        editor->setName(QStringLiteral("林晓"));
        editor->setPhone(QStringLiteral("+86 138-0013-8000"));
        // The blanks around the street are there to be trimmed; the request body below has the
        // text without them.
        editor->setStreet(QStringLiteral("  松山湖 2 栋  "));
        QTRY_VERIFY(!editor->regionLoading());
        prompts->pickRegion(catalog().select("440000", "441900", ""));
        runTask(editor->pickRegionTask());
        QCOMPARE(editor->regionLine(), QStringLiteral("广东省 / 东莞市"));
        runTask(editor->saveTask());
        QCOMPARE(saved.size(), 1);
        const Json body = requests("mine@qel_voip_mine_address_save").back().body;
        QCOMPARE(body["district_code"], Json(""));
        QCOMPARE(body["district"], Json(""));
        QCOMPARE(body["address"], Json("松山湖 2 栋"));
        QVERIFY(!body.contains("province") && !body.contains("id"));
        const Address first = saved[0][0].value<Address>();
        QVERIFY(first.id > 0);

        // Picking: a tapped row, and a newly added address at once.
        auto list = page<AddressesPageState>();
        list->setPick(true);
        // Exactly one row means that the book was empty before this test; an address left behind
        // by an earlier one would break it.
        QTRY_COMPARE(list->rows().size(), 1);
        QSignalSpy picked(list.get(), &AddressesPageState::picked);
        runTask(list->tapTask(0));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0][0].value<Address>().id, first.id);
        Address added = homeIn("乙");
        added.id = 99;
        // This address exists only as the scripted result of the editor page and is never stored.
        // The list therefore has to pick what the page returns, without looking for it in the
        // book.
        navigator->popWith(QVariant::fromValue(added));
        runTask(list->addTask());
        QCOMPARE(pageOf(0), QStringLiteral("AddressEditPage.qml"));
        QCOMPARE(picked.size(), 2);
        QCOMPARE(picked[1][0].value<Address>(), added);
        // The edit button opens the editor and picks nothing.
        navigator->back();
        runTask(list->editTask(0));
        QCOMPARE(navigator->pushed.back().properties.value(QStringLiteral("address")).value<Address>().id, first.id);
        QCOMPARE(picked.size(), 2);
    }

    void twentyAtMost()
    {
        // The count is read again on every round, so the book reaches 19 however many addresses it
        // held before.
        while (runTask(f.container->future(addressesProvider)).size() < 19)
            (void)runTask(book()->save(homeIn("丙")));
        auto list = page<AddressesPageState>();
        QTRY_COMPARE(list->rows().size(), 19);
        // At 19 there is still room, so addTask opens the editor, and this scripted back() closes
        // it without an address.
        navigator->back();
        runTask(list->addTask());
        QCOMPARE(navigator->pushed.size(), std::size_t(1));
        (void)runTask(book()->save(homeIn("丁")));
        // The twentieth address goes straight to the controller, not through the page, and the
        // open list still picks it up.
        QTRY_COMPARE(list->rows().size(), 20);
        runTask(list->addTask());
        // Still the one push from before: at 20 the page shows the toast and does not open the
        // editor.
        QCOMPARE(navigator->pushed.size(), std::size_t(1));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("最多保存 20 个地址")});
        // Make room for the other cases.
        const std::vector<Address> all = list->addresses();
        for (const Address &a : all)
            if (a.id != all.front().id)
                runTask(book()->remove(a.id));
        QTRY_COMPARE(list->rows().size(), 1);
    }

    void storedChangeSucceedsWhenItsListIsRefused()
    {
        // The service stores the address but answers a list with two defaults: the save still
        // closes the editor (a retry would add a second address); the list waits for a sync.
        auto list = page<AddressesPageState>();
        QTRY_VERIFY(!list->rows().isEmpty());
        // Taken before the save, because the list is expected to keep this count although the
        // service then holds one address more.
        const qsizetype before = list->rows().size();
        fake::FakeProfile::of(*f.service).twoDefaults = true;
        auto editor = page<AddressEditPageState>();
        QSignalSpy saved(editor.get(), &AddressEditPageState::saved);
        editor->setName(QStringLiteral("戊"));
        editor->setPhone(QStringLiteral("13800138000"));
        editor->setStreet(QStringLiteral("3 号"));
        QTRY_VERIFY(!editor->regionLoading());
        prompts->pickRegion(catalog().select("110000", "110100", "110101"));
        runTask(editor->pickRegionTask());
        runTask(editor->saveTask());
        // Turned off before the checks, since a failed check leaves the function at once and the
        // flag would stay set on the shared service.
        fake::FakeProfile::of(*f.service).twoDefaults = false;
        QCOMPARE(saved.size(), 1);
        QVERIFY(prompts->toasts.isEmpty());
        // The refused list is not applied, so the page goes on showing the rows it had.
        QCOMPARE(list->rows().size(), before);
        QCOMPARE(requests("mine@qel_voip_mine_address_save").size(), 1);
    }
};

// Supplies main() with an application object and runs the test class. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this .cpp file and not in a header.
QTEST_MAIN(TestProfile)
#include "tst_profile.moc"
