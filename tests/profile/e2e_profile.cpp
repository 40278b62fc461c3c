// The profile road, offscreen against the in-process fake service: the profile page, a new
// photo from a 4000 x 3000 file through the crop page to the me page's header, a new name, the
// QR card (its saved picture read back with zxing-cpp), the address book with an address
// added through the region picker, and another user's card opening their person page for a
// friend request. Pictures in screenshots/profile/.

#include "core/config/app_config.h"
#include "core/format/share_links.h"
#include "fake_people.h"
#include "fake_profile.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/qr_decode.h"
#include "support/road.h"

#include <QImage>
#include <QImageWriter>

using namespace velmora;

// The tests share one signed-in window and one fake service and run in declaration order, so each
// leaves its pages before the next begins, and changes such as the new name stay in place.
class ProfileRoad : public QObject, public test::Road {
    Q_OBJECT

    // The shown file chooser answers with `path` (the save dialog's way serves opening too).
    void choose(const QString &path) { (void)test::answerSaveDialog(window.get(), path); }
    // Gives an empty user while the session is loading, failed or signed out, so a polling wait
    // can call it at any moment and simply try again.
    AppUser user() const
    {
        const AsyncValue<SessionState> value = f.container->read(sessionProvider);
        const SessionState *session = value.valueOrNull();
        return session && *session ? (*session)->user : AppUser{};
    }

public:
    ProfileRoad() : test::Road(QStringLiteral("profile")) {}

private Q_SLOTS:
    void initTestCase()
    {
        // The fake service must be running before its address can be handed to the client below.
        QVERIFY(start());
        // The client resolves the service's addresses (the uploaded photo's among them) against
        // the service it was pointed at, as the runner's --service-url does; left at the
        // built-in https address, the fake's plain-http photo was refused and the me page
        // showed the initial.
        setServiceBaseUrl(f.service->baseUrl());
        // The address book comes with the directory snapshot of the sync start.
        Json snapshot = directorySnapshot(idOf(QStringLiteral("linxiao")));
        // Starts with no addresses, so the row awaited in addAnAddress() can only come from the
        // address saved there. The snapshot has to be published before signing in, as the sync
        // start delivers it.
        snapshot["addresses"] = Json::array();
        fake::FakeDirectory::of(*f.service).publish(idOf(QStringLiteral("linxiao")), snapshot);
        fake::FakeSync::of(*f.service).streaming = true;
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
    }

    void newPhotoAndName()
    {
        push(QStringLiteral("profile"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("profilePhoto")), 10000);
        // The signature row has to be tappable before the page is pictured; being shown is not
        // enough.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("profileSignature")) &&
                                     find(QStringLiteral("profileSignature"))->property("tappable").toBool(),
                                 10000);
        shoot(QStringLiteral("profile"));

        QImage photo(4000, 3000, QImage::Format_RGB32);
        photo.fill(QColor(60, 140, 90));
        // A yellow square of 1000 pixels in the exact middle: it spans 1500 to 2499 across and
        // 1000 to 1999 down, around (2000, 1500). It gives the crop pictures a mark by which
        // position and zoom can be judged.
        for (int y = 1000; y < 2000; ++y)
            for (int x = 1500; x < 2500; ++x)
                photo.setPixelColor(x, y, QColor(240, 200, 40));
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(QImageWriter(path, "jpeg").write(photo));
        click(QStringLiteral("profilePhoto"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetAction0")), 5000);
        click(QStringLiteral("sheetAction0"));
        // The result is dropped in choose(); if no chooser was open, the wait for the crop page
        // below is what fails.
        choose(path);
        // The button can exist while still disabled, and a click would then do nothing, so both
        // are awaited.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("avatarCropDone")) &&
                                     find(QStringLiteral("avatarCropDone"))->isEnabled(),
                                 15000);
        shoot(QStringLiteral("crop"));
        QObject *crop = stateOf(QStringLiteral("avatarCropPage"), "wheel(double,double,double)");
        QVERIFY(crop);
        // The three Q_ARG types must match the slot's signature exactly; with an int among them
        // invokeMethod would find no such method and return false.
        QVERIFY(QMetaObject::invokeMethod(crop, "wheel", Q_ARG(double, 640), Q_ARG(double, 320), Q_ARG(double, -120)));
        shoot(QStringLiteral("crop-zoomed"));
        click(QStringLiteral("avatarCropDone"));
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("account@qel_passport_account_avatar")), 1, 15000);
        // A second wait is needed because the request is counted when the service receives it,
        // while the session's user changes after the answer has come back.
        QTRY_VERIFY_WITH_TIMEOUT(user().avatar.contains(QStringLiteral("/_fake/avatars/")), 15000);

        QObject *profile = stateOf(QStringLiteral("profilePage"), "changeName()");
        QVERIFY(profile);
        // Called directly on the page's state object, so this step does not depend on where the
        // name row sits.
        QVERIFY(QMetaObject::invokeMethod(profile, "changeName"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 5000);
        QTest::qWait(300);
        // Selects whatever the field already holds, so the typed name replaces it instead of being
        // added to it.
        QMetaObject::invokeMethod(find(QStringLiteral("promptInput")), "selectAll");
        test::typeText(window.get(), QStringLiteral("林晓晓"));
        shoot(QStringLiteral("name-prompt"));
        click(QStringLiteral("dialogAction1"));
        QTRY_COMPARE_WITH_TIMEOUT(user().name, QStringLiteral("林晓晓"), 15000);
        shoot(QStringLiteral("profile-changed"));
        back();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("profilePage")), 10000);
        // The me page's header shows the new photo and name.
        read(routerProvider)->go(QStringLiteral("/me"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("meAvatar")) &&
                                     find(QStringLiteral("meAvatar"))->property("url").toString().contains(
                                         QStringLiteral("/_fake/avatars/")),
                                 10000);
        // The photo itself, not the initial's tile.
        const auto showsPhoto = [this] {
            // Looked up anew at every poll, since the header may be rebuilt while the photo loads.
            // A missing avatar or face counts as not yet showing. The address checked above says
            // nothing about whether the picture could be fetched.
            QQuickItem *avatar = find(QStringLiteral("meAvatar"));
            QObject *face = avatar ? avatar->findChild<QObject *>(QStringLiteral("avatarFace")) : nullptr;
            return face && face->property("showsPicture").toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsPhoto(), 10000);
        shoot(QStringLiteral("me-page"));
    }

    void qrCard()
    {
        push(QStringLiteral("my-card"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("myCardSave")), 10000);
        shoot(QStringLiteral("my-card"));
        // The expected token comes from the service's side, so the card is checked against its
        // source and not against the client's own idea of it.
        const QString token = fake::FakeProfile::of(*f.service).tokenOf(f.userIdOf(QStringLiteral("linxiao")).toLongLong());
        click(QStringLiteral("myCardSave"));
        const QString target = dir.filePath(QStringLiteral("qrcode.png"));
        choose(target);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
        // Decodes the saved file rather than the screen, so a picture that is cut off, too small
        // or lacks contrast fails here. The link is compared in fully encoded form, the text a
        // scanner would read.
        QCOMPARE(test::decodeQr(QImage(target)).first, cardShareUri(token).toString(QUrl::FullyEncoded));
        back();
    }

    void addAnAddress()
    {
        push(QStringLiteral("addresses"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("addressesPage")), 10000);
        shoot(QStringLiteral("addresses"));
        // Pushed on top of the list page, so that saving returns to the list and the new row can
        // be seen there.
        push(QStringLiteral("address-edit"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("addressSave")), 10000);
        typeInto(QStringLiteral("addressName"), QStringLiteral("林晓"));
        // Typed with country code, space and dashes; the save further down has to go through with
        // the number in this form.
        typeInto(QStringLiteral("addressPhone"), QStringLiteral("+86 138-0013-8000"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("addressRegion")) &&
                                     find(QStringLiteral("addressRegion"))->property("tappable").toBool(),
                                 10000);
        QObject *editor = stateOf(QStringLiteral("addressEditPage"), "pickRegion()");
        QVERIFY(editor);
        // setProperty() returns true only for a property the object declares, so a renamed
        // "street" fails here instead of silently creating a dynamic one.
        QVERIFY(editor->setProperty("street", QStringLiteral("松山湖 2 栋 301")));
        QVERIFY(QMetaObject::invokeMethod(editor, "pickRegion"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("regionPicker")), 10000);
        // Guangdong and Dongguan lie below the lists' edges.
        const auto listOf = [this](const char *column) {
            return test::findItem(find(QString::fromLatin1(column)), QStringLiteral("regionList"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(listOf("regionProvinces") && listOf("regionProvinces")->property("count").toInt() > 0,
                                 10000);
        // A list view creates rows only near its visible part, so the row must be scrolled in
        // before it can be found and clicked.
        scrollTo(listOf("regionProvinces"), QStringLiteral("region-440000"));
        click(QStringLiteral("region-440000"));
        QTRY_VERIFY_WITH_TIMEOUT(listOf("regionCities") && listOf("regionCities")->property("count").toInt() > 0, 10000);
        // Looked up after the province click, because the cities offered depend on the province
        // chosen.
        scrollTo(listOf("regionCities"), QStringLiteral("region-441900"));
        click(QStringLiteral("region-441900"));
        shoot(QStringLiteral("region-picker"));
        click(QStringLiteral("regionConfirm"));
        // The chosen codes come back as names: 440000 and 441900 give province and city joined by
        // a slash, with no third level.
        QTRY_COMPARE_WITH_TIMEOUT(editor->property("regionLine").toString(), QStringLiteral("广东省 / 东莞市"), 10000);
        shoot(QStringLiteral("address-edit"));
        click(QStringLiteral("addressSave"));
        // The service must have seen exactly one save. Only then are the page's closing and the
        // new row awaited, so a failure tells which stage broke.
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("mine@qel_voip_mine_address_save")), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("addressEditPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("addressRow")), 10000);
        shoot(QStringLiteral("addresses-saved"));
        back();
    }

    void anotherUsersCard()
    {
        // Takes the token from the fake service, as scanning that user's card would yield it.
        const QString token = fake::FakeProfile::of(*f.service).tokenOf(10002);
        push(QStringLiteral("card-lookup"), {{QStringLiteral("code"), token}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personPage")), 10000);
        // The lookup page is only a step on the way and must no longer be shown once the person
        // has been found.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("cardLookupPage")), 10000);
        shoot(QStringLiteral("card-owner"));
        // Already a friend in the demo data: another user, with no relation yet, is asked for.
        const QString stranger = fake::FakeProfile::of(*f.service).tokenOf(10038);
        back();
        push(QStringLiteral("card-lookup"), {{QStringLiteral("code"), stranger}});
        // The add button is the sign that no relation exists yet; the wait fails if the demo data
        // makes this user a friend.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personAdd")), 10000);
        shoot(QStringLiteral("card-stranger"));
        click(QStringLiteral("personAdd"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 5000);
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        click(QStringLiteral("dialogAction1"));
        // Asks the service's own records for the relation, which shows that the request arrived
        // and not merely that the dialog closed. The lookup is repeated until the entry is there.
        QTRY_VERIFY_WITH_TIMEOUT(fake::FakePeople::of(*f.service).contactOf(f.userIdOf(QStringLiteral("linxiao")).toLongLong(),
                                                                            10038) != nullptr,
                                 10000);
        shoot(QStringLiteral("request-sent"));
    }

    void cleanupTestCase()
    {
        close();
        // The address set in initTestCase() is shared by the whole process, so it is put back once
        // the window and its client are closed.
        setServiceBaseUrl(builtInServiceBaseUrl());
    }
};

QTEST_MAIN(ProfileRoad)
#include "e2e_profile.moc"
