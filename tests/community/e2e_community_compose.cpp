// The compose road on the whole client, offscreen against the in-process fake service:
// linxiao writes a post with two generated photos from the feed's compose button, finds it
// first in the feed, edits it from its page, and saves its share image through the file
// dialog; the QR code of the saved picture reads back as the post's link. Pictures in
// screenshots/community/.

#include "core/format/share_links.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/qr_decode.h"
#include "support/road.h"
#include "support/test_paths.h"

#include <QImage>
#include <QImageWriter>

using namespace velmora;

namespace {

// Answers the shown file chooser with these files.
bool answerChooser(QQuickWindow *window, const QStringList &paths)
{
    // The chooser opens some time after the click, so this polls for up to ten seconds. The lambda
    // stores what it finds, and the pointer is set once the wait succeeds.
    QObject *chooser = nullptr;
    if (!QTest::qWaitFor([&] { return (chooser = test::findObject(window, QStringLiteral("fileChooser"))) != nullptr; }, 10000))
        return false;
    QVariantList files;
    for (const QString &p : paths)
        files << QUrl::fromLocalFile(p);
    // The files are handed to the chooser's answer object first, and reject then closes the
    // chooser. The chain stops at the first step that cannot be invoked and returns false, so the
    // caller's check fails there.
    QObject *answer = chooser->property("answer").value<QObject *>();
    return answer && QMetaObject::invokeMethod(answer, "finish", Q_ARG(QVariant, QVariant(files))) &&
           QMetaObject::invokeMethod(chooser, "reject");
}

} // namespace

// The cases share one window and run in order. Writing the post stores its id in m_post, editing
// opens that post's page and leaves it open, and saving the share image starts from there without
// navigating. What the client shows is compared with the posts held by the fake service.
class ComposeRoad : public QObject, public test::Road {
    Q_OBJECT

    std::int64_t m_post = 0;

    // Gives access to the service's live data: changes made through it before sign-in are what the
    // client later loads.
    fake::FakeCommunity &community() { return fake::FakeCommunity::of(*f.service); }

public:
    // The prefix keeps these pictures apart from the others in the same folder.
    ComposeRoad() : test::Road(QStringLiteral("community"), QStringLiteral("compose-")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start(false));
        const QString demo = test::sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadErrandData(*f.service, demo));
        QVERIFY(fake::loadCommunityData(*f.service, demo));
        // No pinned post stands above the new one.
        for (Json &p : community().posts)
            p.erase("pin_until");
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
    }

    void writeAPostWithTwoPhotos()
    {
        read(routerProvider)->go(QStringLiteral("/community"));
        // The button exists before it can be used, so the wait covers both; find is checked first
        // because it gives null while the page is still loading.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("communityCompose")) &&
                                     find(QStringLiteral("communityCompose"))->isEnabled(),
                                 15000);
        click(QStringLiteral("communityCompose"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("community-body")), 10000);
        shoot(QStringLiteral("empty"));
        QStringList photos;
        for (int i = 0; i < 2; ++i) {
            // The backgrounds differ, so the two files do. Each has a 600 by 600 square in its
            // middle: x from 500 to 1099 and y from 300 to 899.
            QImage photo(1600, 1200, QImage::Format_RGB32);
            photo.fill(i == 0 ? QColor(60, 140, 90) : QColor(220, 120, 60));
            for (int y = 300; y < 900; ++y)
                for (int x = 500; x < 1100; ++x)
                    photo.setPixelColor(x, y, QColor(240, 200, 40));
            photos << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            // The writer is a temporary and closes the file at the end of this statement, so the
            // picture is complete before the chooser names it.
            QVERIFY(QImageWriter(photos.last(), "jpeg").write(photo));
        }
        edit(QStringLiteral("community-body"), QStringLiteral("楼下新开了一家面包店，周末有试吃。"));
        click(QStringLiteral("community-compose-add-photo"));
        QVERIFY(answerChooser(window.get(), photos));
        // The photos are counted from 0, so photo-1 is the second and its appearance means both
        // were taken.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("community-compose-photo-1")), 15000);
        // Waits until the button takes photos again, so that publishing does not start while the
        // chosen ones are still being taken in.
        QTRY_COMPARE(find(QStringLiteral("community-compose-add-photo"))->isEnabled(), true);
        shoot(QStringLiteral("written"));
        click(QStringLiteral("community-publish"));
        // The page closes itself once the post is accepted, so its disappearance marks the point
        // from which the service can be checked.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityComposePage")), 15000);
        const Json &first = community().posts.front();
        QCOMPARE(jsonText(jsonField(first, "body")), QStringLiteral("楼下新开了一家面包店，周末有试吃。"));
        QCOMPARE(jsonField(first, "images").size(), size_t(2));
        m_post = jsonInt(jsonField(first, "id"));
        // First in the reloaded feed.
        const QString card = QStringLiteral("communityCard-") + QString::number(m_post);
        QTRY_VERIFY_WITH_TIMEOUT(shown(card), 15000);
        QQuickItem *list = find(QStringLiteral("communityList"));
        QVERIFY(list);
        QQuickItem *top = nullptr;
        // The order of child items need not be the order on the screen, so the whole tree is
        // searched for the visible card with the smallest y. The positions are mapped to the scene
        // because cards may have different parents. A std::function is used because the lambda
        // calls itself.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName().startsWith(QLatin1String("communityCard-")) && item->isVisible() &&
                (!top || item->mapToScene(QPointF()).y() < top->mapToScene(QPointF()).y()))
                top = item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(list);
        QVERIFY(top);
        QCOMPARE(top->objectName(), card);
        shoot(QStringLiteral("feed"));
    }

    void editIt()
    {
        // Still 0 when the first case failed before it learned the id, and then there is nothing
        // to edit.
        QVERIFY(m_post);
        read(routerProvider)->push(QStringLiteral("/community/post/") + QString::number(m_post));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityDetailEdit")), 15000);
        click(QStringLiteral("communityDetailEdit"));
        // The second photo appears when the editor has filled in the stored post, so the text is
        // not replaced before that.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("community-compose-photo-1")), 15000);
        // Writing and editing use the same page, and the title tells which of the two was opened.
        QCOMPARE(appBarTitle(QStringLiteral("communityComposePage")), QStringLiteral("编辑信息"));
        edit(QStringLiteral("community-body"), QStringLiteral("楼下新开了一家面包店，周六周日都有试吃。"));
        shoot(QStringLiteral("edit"));
        click(QStringLiteral("community-publish"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityComposePage")), 15000);
        QCOMPARE(jsonText(jsonField(*community().post(m_post), "body")), QStringLiteral("楼下新开了一家面包店，周六周日都有试吃。"));
        // A new post starts at revision 1, and the one edit raises it to 2.
        QCOMPARE(jsonInt(jsonField(*community().post(m_post), "revision")), 2);
    }

    void saveItsShareImage()
    {
        // The detail page was covered by the editor and shows again once that has closed.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityDetailShare")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("communityDetailShare"))->isEnabled(), 15000);
        click(QStringLiteral("communityDetailShare"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetAction1")), 5000);
        click(QStringLiteral("sheetAction1"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityShareSave")), 10000);
        shoot(QStringLiteral("share"));
        click(QStringLiteral("communityShareSave"));
        const QString target = dir.filePath(QStringLiteral("post.png"));
        QCOMPARE(test::answerSaveDialog(window.get(), target), QStringLiteral("post.png"));
        // The file is written after the dialog has been answered, so its arrival is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
        const QImage saved(target);
        QCOMPARE(saved.width(), 960);
        // Decodes the code from the file on disk rather than from the screen, so scaling or
        // compression that spoiled it would show. M is the QR error correction level the picture
        // must use.
        const auto [text, level] = test::decodeQr(saved);
        QCOMPARE(text, postShareUri(m_post).toString());
        QCOMPARE(level, QStringLiteral("M"));
        back();
    }
};

QTEST_MAIN(ComposeRoad)
#include "e2e_community_compose.moc"
