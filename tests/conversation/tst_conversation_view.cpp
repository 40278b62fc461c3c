// The conversation page offscreen: a 200-entry room after a jump shows the highlight, the time
// separators and "回到最新消息"; the button brings back the latest entries.
#include "core/storage/secure_store.h"
#include "data/entry_keys.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "ui/views.h"
#include "l10n/app_locale.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_list_model.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

// Declared by hand so that initTestCase can call them before the engine loads a component that
// imports these modules.
void qml_register_types_Velmora_Router();
void qml_register_types_Velmora_Pages_Conversation();
void qml_register_types_Velmora_Pages_Conversation_Composer();

using namespace velmora;
using velmora::test::runTask;

namespace {

// Signs in one fixed user without any stored credentials. Id 10001 is also the sender that
// stored() gives to every fourth entry, so those entries count as the user's own.
class ViewSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// Builds a repeatable entry from its id alone. Every 25th is a system line, and every fourth
// belongs to the signed-in user; the rest rotate over senders 10002 to 10004. Integer division
// forms the time groups: ids 5 to 9 share one offset, so id 9 to id 10 is a jump of 60 + 600 = 660
// seconds while neighbours inside a group are 60 apart.
ChatEntry stored(qint64 id)
{
    ChatEntry e;
    e.entryKey = messageEntryKey(id);
    e.messageId = id;
    e.roomId = 9003;
    e.userId = id % 4 == 0 ? 10001 : 10002 + id % 3;
    e.senderName = QStringLiteral("邻居");
    e.kind = id % 25 == 0 ? QStringLiteral("system") : QStringLiteral("text");
    e.body = id % 25 == 0 ? QStringLiteral("周一鸣 修改了群公告")
                          : QStringLiteral("第 %1 条：周六上午 9 点小区义卖，记得带上闲置的书。").arg(id);
    // Groups of five a minute apart, ten minutes between groups.
    e.timestamp = 1'765'700'000 + id * 60 + (id / 5) * 600;
    e.sortId = id;
    return e;
}

} // namespace

class TestConversationView : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Owned by the test: setParentItem gives the page a visual parent but no QObject owner, so
    // cleanupTestCase deletes it.
    QQuickItem *page = nullptr;

    // Reads the C++ state through the page's QML property, so the page must have been created.
    ConversationPageState *state() const { return page->property("pageState").value<ConversationPageState *>(); }
    QQuickItem *find(const QString &name) const { return test::findItem(window.get(), name); }
    // An item that does not exist counts as not shown, the same as a hidden one. A check for
    // !shown() therefore also passes when the name is missing from the tree.
    bool shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first QQuickWindow starts its scene graph.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        qml_register_types_Velmora_Router();
        qml_register_types_Velmora_Pages_Conversation();
        qml_register_types_Velmora_Pages_Conversation_Composer();
        // Set before any QML is loaded, since the test compares Chinese interface text.
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});

        database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
        runTask(database->ready());
        // All 200 entries go in as one transaction, before the page exists, so its first load
        // already finds the whole history.
        runTask(database->transaction([](ChatTransaction &t) {
            for (qint64 id = 1; id <= 200; ++id)
                t.putEntry(stored(id), false, true);
        }));
        // The member count of 12 comes back in latestThenJump as the "（12）" after the title.
        const Json room{{"id", 9003}, {"kind", "group"}, {"title", "栖木花园业主群"}, {"member_count", 12}};
        runTask(database->putValue(QStringLiteral("cache.directory"),
                                   compactJsonText(Json{{"rooms", Json::array({room})}, {"people", Json::object()}})));

        container = std::make_unique<ProviderContainer>();
        // The container is made current and its overrides are set before component.create(),
        // because the page is built from QML and is handed no container here.
        ProviderContainer::setCurrent(container.get());
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ViewSession>(); });
        container->overrideWithValue(chatDatabaseProvider, database);
        // Null socket and sync: the page has to work from the database filled above.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());

        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Velmora.Pages.Conversation\n"
                          "ConversationPage { roomId: 9003; embedded: true; width: 720; height: 900 }",
                          QUrl());
        page = qobject_cast<QQuickItem *>(component.create());
        // A component that fails to compile yields a null object, and errorString() then says why.
        // A failure in initTestCase also keeps the test functions from running.
        QVERIFY2(page, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(720, 900);
        page->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Takes things down from the user to the used: the page, its window, the engine that created
    // the page, then the container. The current container is cleared last so that nothing points
    // at a disposed one.
    void cleanupTestCase()
    {
        delete page;
        window.reset();
        engine.reset();
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
    }

    // Typing goes to the composer at once: no click needed after the room opens.
    void composerHoldsTheFocusOnOpen()
    {
        // An item has active focus only while its window is active, so the window comes first.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QQuickItem *field = find(QStringLiteral("chat-composer-field"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // The keys are sent to the window and not to the field, so they reach the field only if it
        // really holds the focus.
        QTest::keyClick(window.get(), 'h');
        QTest::keyClick(window.get(), 'i');
        QCOMPARE(field->property("text").toString(), QStringLiteral("hi"));
    }

    void latestThenJump()
    {
        QTRY_COMPARE(state()->phase(), ConversationPageState::Phase::Ready);
        // The first load holds 50 of the 200 entries, ids 151 to 200.
        QTRY_COMPARE(state()->messages()->count(), 50);
        QTRY_VERIFY(shown(QStringLiteral("row:message:200")));
        QVERIFY(!shown(QStringLiteral("latestButton")));
        QCOMPARE(find(QStringLiteral("conversationTitle"))->property("text").toString(),
                 QStringLiteral("栖木花园业主群（12）"));

        // Id 120 lies outside the loaded 151 to 200, so scrolling alone could not reach it.
        runTask(state()->jumpTo(messageEntryKey(120)));
        QTRY_VERIFY(shown(QStringLiteral("latestButton")));
        QTRY_VERIFY(shown(QStringLiteral("row:message:120")));
        // The highlight is painted while it holds.
        QQuickItem *row = find(QStringLiteral("row:message:120"));
        // Looked up inside row 120, so the highlight of some other row cannot satisfy the check.
        QQuickItem *fill = test::findItem(row, QStringLiteral("flashFill"));
        QVERIFY(fill);
        // Polled against a low threshold, because the opacity may be anywhere in its animation
        // when it is read.
        QTRY_VERIFY(fill->opacity() > 0.1);
        QTest::qWait(400); // the anchor scroll settles
        const QString path =
            test::saveScreenshot(window->grabWindow(), QStringLiteral("conversation"), QStringLiteral("jump-200"));
        QVERIFY(QFile::exists(path));

        // "回到最新消息": exactly the latest 50 again.
        state()->toLatest();
        QTRY_VERIFY(!shown(QStringLiteral("latestButton")));
        QTRY_COMPARE(state()->messages()->count(), 50);
        // Index 0 of the model is the newest entry.
        QCOMPARE(state()->messages()->entryAt(0)->entryKey, QStringLiteral("message:200"));
    }

    // A folder dragged from the file manager: the overlay while it hovers, then its ZIP in the
    // composer, packed off the UI thread.
    void droppedFolderGoesToTheComposer()
    {
        QTRY_COMPARE(state()->phase(), ConversationPageState::Phase::Ready);
        QDir(dir.path()).mkpath(QStringLiteral("Photos/2024"));
        QFile photo(dir.filePath(QStringLiteral("Photos/2024/a.jpg")));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        // The content only has to be some bytes; the test never decodes it as an image.
        photo.write(QByteArray(4096, 'p'));
        photo.close();
        QMimeData files;
        // The URL names the folder itself and not the photo inside it, which is what makes the
        // page pack it.
        files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("Photos")))});
        const QPoint at(360, 400);
        // The events go straight to the window in the order a real drag has: enter, move, drop.
        // All three carry the same position and mime data, and `files` must outlive them because
        // the events keep a pointer to it.
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
        QTRY_VERIFY(shown(QStringLiteral("chat-drop-overlay")));
        QTest::qWait(100);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("conversation"), QStringLiteral("drop-overlay"));
        QDropEvent dropped(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        // Checked without waiting: the overlay has to be gone as soon as the drop is handled,
        // while the item is still awaited below.
        QVERIFY(!shown(QStringLiteral("chat-drop-overlay")));
        QTRY_COMPARE(state()->composerItemCount(), 1);
        QCOMPARE(state()->composerItems().front().name, QStringLiteral("Photos.zip"));
        // The item must carry its packed content and not just a name.
        QVERIFY(state()->composerItems().front().bytes);
        // Polled as well, so the test ends only once the page has finished with the drop.
        QTRY_VERIFY(!state()->dropping());
    }
};

QTEST_MAIN(TestConversationView)
#include "tst_conversation_view.moc"
