// Favourites: their files (a complete copy reused, sizes and digests checked before anything
// is written, one download per favourite), the list page's debounce, generations, paging and
// usage, and the actions the list and the detail page share.

#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/bubble_texts.h"
#include "data/link_card.h"
#include "data/local/chat_database_providers.h"
#include "fake_favorites.h"
#include "l10n/app_locale.h"
#include "pages/favorites_page/favorite_actions.h"
#include "pages/favorites_page/favorite_detail_page_state.h"
#include "pages/favorites_page/favorites_page_state.h"
#include "pages/favorites_page/favorites_rules.h"
#include "state/audio_player.h"
#include "state/chat_providers.h"
#include "state/mine.h"
#include "support/fake_sign_in.h"
#include "ui/support/scripted_ui.h"
#include "ui/view_context.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Exercises favourites from the bottom up: JSON parsing and the pure rules, the file store against
// the fake service, the list page's state over a scripted list and a hand-driven clock, then the
// shared actions and the detail page's playback. The helpers build favourites whose text and name
// follow from the id, and hold answers back until a case pushes them, so the case decides in which
// order overlapping loads end. The cases share one temporary directory but keep to subfolders of
// their own, "files", "acts" and "voice", so they do not depend on each other's files.
Favorite favorite(std::int64_t id, const char *kind, std::int64_t size = 0)
{
    Favorite f;
    f.id = id;
    f.kind = QString::fromLatin1(kind);
    f.size = size;
    f.content = QStringLiteral("内容 %1").arg(id);
    f.name = QStringLiteral("f%1.bin").arg(id);
    return f;
}

// The defaults describe a last page: no cursor leaves hasNext() false, and no usage leaves the
// usage unknown.
FavoritePage page(std::vector<Favorite> list, std::optional<std::int64_t> next = std::nullopt,
                  std::optional<FavoriteUsage> usage = std::nullopt)
{
    return FavoritePage{std::move(list), next, usage};
}

// The service's list, answered when the test says so.
struct ScriptedList {
    // The arguments of one request, kept so that a case can check which cursor, kind and query
    // went out.
    struct Call {
        std::int64_t before;
        QString kind, q;
    };
    std::vector<Call> calls;
    // Holds functions rather than finished pages, so that an answer can also throw. The function
    // is called inside the service coroutine after it resumes, and an exception therefore reaches
    // the page as a failed request would.
    test::Answers<std::function<FavoritePage()>> answers;
    void answer(FavoritePage p) { answers.push([p] { return p; }); }
    // The lambda keeps the bare pointer and reads it when the answer is delivered, so the code
    // must outlive that moment; a string literal does.
    void fail(const char *code)
    {
        answers.push([code]() -> FavoritePage { throw ApiException(QString::fromLatin1(code), QStringLiteral("x")); });
    }
};

// Plays once per call; each play waits until released.
class GatedPlayer final : public AudioPlayer {
public:
    // Raised before the wait below, so a play that is still held back is already counted.
    int plays = 0;
    // The pushed value is ignored; pushing releases one waiting play.
    test::Answers<bool> gate;
    // The test adds to this stream to signal that a recording has ended.
    StreamController<bool> done;
    QCoro::Task<> play(QString) override
    {
        ++plays;
        co_await gate.next();
    }
    void stop() override {}
    void setVolume(double) override {}
    void setRate(double) override {}
    Stream<bool> completions() const override { return done.stream(); }
};

} // namespace

class TestFavorites : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // The expected texts below are Chinese, so the language is fixed here and does not depend on
    // the machine running the tests.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }

    void parsersAndRules()
    {
        // The string "junk" among the entries is dropped without failing the page, which leaves
        // one favourite. The byte count comes as the string "12" and must still be read as the
        // number 12.
        const FavoritePage p = FavoritePage::fromJson(
            Json{{"list", Json::array({Json{{"id", 3}, {"kind", "text"}}, Json("junk")})},
                 {"next", 3},
                 {"usage", Json{{"count", 4}, {"bytes", "12"}, {"quota", 100}, {"max_items", 9}}}});
        QCOMPARE(p.list.size(), size_t(1));
        QCOMPARE(p.next, std::optional<std::int64_t>(3));
        QCOMPARE(p.usage, std::optional<FavoriteUsage>(FavoriteUsage{4, 12, 100, 9}));
        // A usage that is not an object counts as no usage, and the rest of the answer is still
        // accepted.
        QCOMPARE(FavoritePage::fromJson(Json{{"usage", "none"}}).usage, std::nullopt);
        // Starts false, so the check fails both when nothing is thrown and when the exception
        // carries another code.
        bool incomplete = false;
        try {
            FavoriteFileAccess::fromJson(Json{{"url", "/x"}, {"size", "5"}, {"sha256", "ab"}});
        } catch (const ApiException &e) {
            incomplete = e.code() == QLatin1String("API_RESPONSE_INVALID");
        }
        QVERIFY(incomplete);
        // One fewer: bytes never below 0 nor above the quota; no quota bounds nothing.
        QCOMPARE(FavoriteUsage({3, 100, 1000, 0}).without(40), (FavoriteUsage{2, 60, 1000, 0}));
        // 10 - 40 would be -30, which is raised to 0.
        QCOMPARE(FavoriteUsage({3, 10, 1000, 0}).without(40).bytes, 0);
        // 5000 - 40 is 4960, still above the quota of 1000, so the result is cut to 1000.
        QCOMPARE(FavoriteUsage({3, 5000, 1000, 0}).without(40).bytes, 1000);
        // A quota of 0 means no limit, so the same 4960 stays as it is.
        QCOMPARE(FavoriteUsage({3, 5000, 0, 0}).without(40).bytes, 4960);
        using favorites::ItemAction;
        using favorites::DetailMenu;
        // The vectors are compared in order, so these checks fix the order of the entries as well
        // as the choice.
        QCOMPARE(favorites::itemActions(QStringLiteral("voice")), (std::vector<ItemAction>{ItemAction::Delete}));
        QCOMPARE(favorites::itemActions(QStringLiteral("file")), (std::vector<ItemAction>{ItemAction::Forward, ItemAction::Delete}));
        QCOMPARE(favorites::itemActions(QStringLiteral("link")),
                 (std::vector<ItemAction>{ItemAction::Forward, ItemAction::Copy, ItemAction::Open, ItemAction::Delete}));
        // Unlike the list's actions for a link, the detail page's menu has no Open entry.
        QCOMPARE(favorites::detailMenu(QStringLiteral("link")), (std::vector<DetailMenu>{DetailMenu::Forward, DetailMenu::Copy, DetailMenu::Delete}));
        QCOMPARE(favorites::detailMenu(QStringLiteral("text")), (std::vector<DetailMenu>{DetailMenu::Forward, DetailMenu::Copy, DetailMenu::Delete}));
        // A voice recording can be saved from the detail page, though neither place offers to
        // forward it.
        QCOMPARE(favorites::detailMenu(QStringLiteral("voice")), (std::vector<DetailMenu>{DetailMenu::SaveAs, DetailMenu::Delete}));
        // The units step by 1024: 1024 bytes read as 1 KB, and 1073741824, which is 1024 cubed, as
        // 1 GB.
        QCOMPARE(favorites::usageLine(true, {3, 1024, 1073741824, 0}), QStringLiteral("已用 1 KB，共 1 GB · 3 条"));
        Favorite video = favorite(1, "video");
        QCOMPARE(favorites::previewName(video), QStringLiteral("f1.bin"));
        video.name.clear();
        // Without a name of its own the file is named after its kind, with an extension to match.
        QCOMPARE(favorites::previewName(video), QStringLiteral("video.mp4"));
    }

    // Against the fake service: a copy of the right length is used unasked, bad sizes and an
    // upper-case digest fail before anything is written, two callers share one download.
    void filesAreFetchedAndVerified()
    {
        test::SignInFixture f;
        QVERIFY(f.start());
        fake::FakeFavorites &fake = fake::FakeFavorites::of(*f.service);
        fake.demo = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        const auto mine = f.container->read(mineRepositoryProvider);
        const FavoritePage listed = runTask(mine->favorites(0, QStringLiteral("media"), QString()));
        QCOMPARE(listed.list.size(), size_t(2));
        // Relies on the demo data: one of the two media entries is an image.
        const Favorite picture = *std::find_if(listed.list.begin(), listed.list.end(),
                                               [](const Favorite &x) { return x.kind == QLatin1String("image"); });
        const QString account = dir.filePath(QStringLiteral("files"));
        FavoriteFiles files(AccountFolder(account), mine);
        // Counts the file access requests in the service's log. The difference between two counts
        // tells how many downloads were begun, whatever came before.
        const auto operations = [&] {
            int n = 0;
            for (const fake::FakeRequest &r : f.service->log())
                n += r.operation == QLatin1String("mine@qel_voip_mine_favorite_file");
            return n;
        };
        // Turns a download into its error code. A success gives an empty string, so a fault that
        // goes unnoticed fails the comparison; exceptions of other types pass through to the test.
        const auto failure = [&](const Favorite &fav) {
            try {
                runTask(files.download(fav));
            } catch (const ApiException &e) {
                return e.code();
            }
            return QString();
        };
        // The path is asked for before the first download, so the checks below can show that the
        // failed ones left nothing there.
        const QString target = runTask(files.fileFor(picture));
        // Refused sizes give API_DOWNLOAD_INVALID, while the digest and length faults below give
        // API_DOWNLOAD_CORRUPT, so the two groups stay distinguishable.
        for (const char *fault : {"zero", "huge"}) {
            fake.fileFault = QString::fromLatin1(fault);
            QCOMPARE(failure(picture), QStringLiteral("API_DOWNLOAD_INVALID"));
        }
        fake.fileFault = QStringLiteral("upper");
        QCOMPARE(failure(picture), QStringLiteral("API_DOWNLOAD_CORRUPT"));
        fake.fileFault = QStringLiteral("short");
        QCOMPARE(failure(picture), QStringLiteral("API_DOWNLOAD_CORRUPT"));
        // After four failures neither the final file nor its ".tmp" neighbour may remain. A
        // leftover at the final path would be taken as a complete copy if its length happened to
        // match.
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
        fake.fileFault.clear();

        // The failed downloads are in the log too, so the count is taken afresh here and the
        // checks below compare against it.
        const int before = operations();
        // Both calls are started without waiting for either, so the second asks for the file while
        // the first is still fetching it. Run one after the other, the second would find a
        // finished copy and sharing would go untested.
        auto one = test::start(files.path(picture));
        auto two = test::start(files.path(picture));
        QTRY_VERIFY(one->done && two->done);
        QVERIFY(!one->error && !two->error);
        QCOMPARE(*one->value, target);
        QCOMPARE(operations(), before + 1);
        QCOMPARE(QFileInfo(target).size(), picture.size);
        // A copy of the right length is trusted as it is, without a request.
        QFile copy(target);
        // WriteOnly empties the file first. It then gets as many bytes as before but all 'z', so
        // its digest is wrong and its length right, which shows that a reused copy is judged by
        // length.
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(QByteArray(picture.size, 'z'));
        copy.close();
        QCOMPARE(runTask(files.path(picture)), target);
        QCOMPARE(operations(), before + 1);
        // Reports the copy on disk; once the copy is discarded, the same call gives no path.
        QCOMPARE(runTask(files.cachedPath(picture)), std::optional<QString>(target));
        // The poster lies beside the file under the same name plus ".poster.jpg". Any file will do
        // for it here, since the check is that discard removes both.
        QFile::copy(target, target + QStringLiteral(".poster.jpg"));
        runTask(files.discard(picture));
        QVERIFY(!QFile::exists(target) && !QFile::exists(target + QStringLiteral(".poster.jpg")));
        runTask(files.discard(favorite(999, "file", 3))); // never downloaded: nothing to do
        QCOMPARE(runTask(files.cachedPath(picture)), std::nullopt);
        // Deleting through the service: one id in "ids", its count back.
        QCOMPARE(runTask(mine->deleteFavorites({picture.id})), 1);
    }

    // Erasing back to the current query, or typing spaces, loads nothing; a newer fresh load
    // wins over an older one's result, error and end.
    void listLoadsDebouncedAndInOrder()
    {
        ProviderContainer container;
        // Kept in its own type as well, so the case can read the toasts the page showed.
        auto prompts = std::make_shared<test::ScriptedPrompts>();
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        // Declared outside the block that holds the page state, because the service function
        // refers to it and has to find it alive for as long as the page can load.
        ScriptedList list;
        FavoriteServices services;
        // The call is recorded before the wait, so the count rises when a load starts and not when
        // it ends. The arguments are taken by value because the coroutine is suspended while its
        // caller moves on.
        services.favorites = [&list](std::int64_t before, QString kind, QString q) -> QCoro::Task<FavoritePage> {
            list.calls.push_back({before, kind, q});
            auto answer = co_await list.answers.next();
            co_return answer();
        };
        container.overrideWithValue(favoriteServicesProvider, services);
        // The debounce runs on this clock, so time passes for it when the case calls advance and
        // no real waiting is needed.
        FakeClock clock;
        {
            FavoritesPageState state(container, clock);
            // Watches the model while the page works and reports row changes that break the rules
            // of item models.
            QAbstractItemModelTester tester(state.items());
            state.start();
            QCOMPARE(list.calls.size(), size_t(1));
            // The cursor 8 is the id of the last entry, and it tells the page that more entries
            // follow.
            list.answer(page({favorite(9, "text"), favorite(8, "image", 5)}, 8));
            QTRY_VERIFY(state.loaded());
            QCOMPARE(state.items()->rowCount(), 2);
            QVERIFY(state.usageText().isEmpty()); // not on the last page yet

            // 200 ms fall short of the debounce, so "花" does not go out. The erased text equals
            // the query already loaded, and blanks count as empty, so the number of calls stays at
            // 1.
            state.typed(QStringLiteral("花"));
            clock.advance(std::chrono::milliseconds(200));
            state.typed(QString());
            clock.advance(std::chrono::milliseconds(350));
            state.typed(QStringLiteral("   "));
            clock.advance(std::chrono::milliseconds(350));
            QCOMPARE(list.calls.size(), size_t(1));

            state.typed(QStringLiteral("花园"));
            clock.advance(std::chrono::milliseconds(350));
            QCOMPARE(list.calls.size(), size_t(2));
            QCOMPARE(list.calls.back().q, QStringLiteral("花园"));
            // A change of filter loads at once, without the clock moving. The load for "花园" is
            // still unanswered, so two loads now wait, and the failure pushed next goes to the
            // older.
            state.filter(QStringLiteral("media"));
            QCOMPARE(list.calls.size(), size_t(3));
            QCOMPARE(list.calls.back().kind, QStringLiteral("media"));
            list.fail("API_NETWORK_FAILED"); // the older load: ignored, no toast
            QTRY_COMPARE(list.answers.waiting(), 1);
            // The newer load is still open, so the end of the older one must not clear the loading
            // state.
            QVERIFY(state.loading());
            QVERIFY(prompts->toasts.isEmpty());
            // A fresh load replaces the rows, so one remains of the two; with no cursor this is
            // the last page, and the usage line appears.
            list.answer(page({favorite(8, "image", 5)}, std::nullopt, FavoriteUsage{1, 5, 100, 10}));
            QTRY_VERIFY(!state.loading());
            QCOMPARE(state.items()->rowCount(), 1);
            QCOMPARE(state.usageText(), QStringLiteral("已用 5 B，共 100 B · 1 条"));
            // Paging only while a cursor is there.
            state.scrolled(10);
            QCOMPARE(list.calls.size(), size_t(3));
            // A later failure keeps the list and says so once.
            state.refresh();
            list.fail("API_NETWORK_FAILED");
            QTRY_VERIFY(!state.loading());
            QCOMPARE(state.items()->rowCount(), 1);
            // One toast for the whole case so far: the outdated failure added none, this one did.
            QCOMPARE(prompts->toasts.size(), 1);
            // A delete lowers the usage.
            state.removeFavorite(favorite(8, "image", 5));
            QCOMPARE(state.items()->rowCount(), 0);
            // One item of 5 bytes less the deleted 5 leaves 0 and 0; the quota and the item limit
            // stay as they were.
            QCOMPARE(state.usage(), std::optional<FavoriteUsage>(FavoriteUsage{0, 0, 100, 10}));
            // An emptied list shows as empty, although the last refresh failed.
            QCOMPARE(state.face().kind, AsyncFace::Empty);
        }
        // Answers whatever load is still waiting after the page is gone, so that no coroutine
        // stays suspended.
        list.answers.answerWaiting([] { return FavoritePage{}; });
    }

    void paging()
    {
        ProviderContainer container;
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(std::make_shared<test::ScriptedPrompts>()));
        ScriptedList list;
        FavoriteServices services;
        services.favorites = [&list](std::int64_t before, QString kind, QString q) -> QCoro::Task<FavoritePage> {
            list.calls.push_back({before, kind, q});
            auto answer = co_await list.answers.next();
            co_return answer();
        };
        container.overrideWithValue(favoriteServicesProvider, services);
        FakeClock clock;
        FavoritesPageState state(container, clock);
        QAbstractItemModelTester tester(state.items());
        state.start();
        list.answer(page({favorite(9, "text")}, 9));
        QTRY_VERIFY(state.loaded());
        // A large value such as 900 loads nothing; a small one, even below zero, asks for the next
        // page.
        state.scrolled(900);
        QCOMPARE(list.calls.size(), size_t(1));
        state.scrolled(-20);
        state.scrolled(10); // one load at a time
        QCOMPARE(list.calls.size(), size_t(2));
        // The cursor of the first page is sent back as the start of the second.
        QCOMPARE(list.calls.back().before, 9);
        list.answer(page({favorite(7, "text")}));
        QTRY_VERIFY(!state.loading());
        // The next page is appended: one row plus one makes two, where a fresh load would have
        // left one.
        QCOMPARE(state.items()->rowCount(), 2);
        QVERIFY(!state.hasNext());
    }

    // Forwarding stops at the first failing chat; other schemes than https go to the desktop,
    // which opens no "mailto:" here; delete asks first.
    void actions()
    {
        ProviderContainer container;
        auto prompts = std::make_shared<test::ScriptedPrompts>();
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        QObject owner;
        const ViewContext context = ViewContext::of(container, &owner);
        QList<std::int64_t> sent;
        FavoriteServices services;
        // Takes the place of the room chooser, so forwarding goes to rooms 1, 2 and 3 in that
        // order.
        services.chooseRooms = [](ViewContext) -> QCoro::Task<std::optional<std::vector<qint64>>> {
            co_return std::vector<qint64>{1, 2, 3};
        };
        // Room 2 throws, so room 3 is not tried and the list holds room 1 alone.
        services.sendText = [&sent](std::int64_t room, QString) -> QCoro::Task<> {
            if (room == 2)
                throw ApiException(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("当前无法添加或联系"));
            sent << room;
            co_return;
        };
        services.sendLinkCard = [](std::int64_t, LinkCard) -> QCoro::Task<> { co_return; };
        services.sendVideo = [](std::int64_t, QString, int, std::optional<int>, std::optional<int>) -> QCoro::Task<> {
            co_return;
        };
        services.sendAttachment = [](std::int64_t, QByteArray, QString, QString) -> QCoro::Task<> { co_return; };
        // No repository is given, which works because a text is forwarded without fetching a file.
        services.files = std::make_shared<FavoriteFiles>(AccountFolder(dir.filePath(QStringLiteral("acts"))), nullptr);
        // The failure ends in a toast and does not leave the action as an exception, so this call
        // returns normally.
        runTask(forwardFavorite(context, services, favorite(1, "text")));
        QCOMPARE(sent, (QList<std::int64_t>{1}));
        // A chat failure reads as chatErrorText has it; "Forwarded" never shows.
        QCOMPARE(prompts->toasts, QStringList{chatErrorText(AppLocale::instance().localizations(),
                                                            std::make_exception_ptr(ApiException(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"))))});

        Favorite mail = favorite(2, "link");
        mail.content = QStringLiteral("mailto:wuye@example.com");
        runTask(openFavoriteLink(context, mail));
        QCOMPARE(prompts->toasts.back(), QStringLiteral("没有可以打开此链接的应用"));

        // Counts ids rather than calls, so a request with two ids would show as 2.
        int deletes = 0;
        services.deleteFavorites = [&deletes](std::vector<std::int64_t> ids) -> QCoro::Task<std::int64_t> {
            deletes += int(ids.size());
            co_return std::int64_t(ids.size());
        };
        // The answer is set beforehand, because the question is asked and answered while the
        // action runs.
        prompts->cancel();
        QVERIFY(!runTask(deleteFavorite(context, services, favorite(3, "text"))));
        prompts->confirm();
        QVERIFY(runTask(deleteFavorite(context, services, favorite(3, "text"))));
        // Still 1 after both runs, so the cancelled one did not reach the service.
        QCOMPARE(deletes, 1);
        QCOMPARE(prompts->toasts.back(), QStringLiteral("已删除"));
    }

    // A second tap on play while the first starts finds the page busy; the end of the
    // recording turns the button back.
    void playsOnce()
    {
        ProviderContainer container;
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(std::make_shared<test::ScriptedPrompts>()));
        // No voice player is provided, so playback here rests on the player from the factory
        // below.
        container.overrideWithValue(voicePlayerProvider, std::shared_ptr<VoicePlayer>());
        // Ownership passes to the page when the factory is called, and the raw pointer stays here
        // for the checks. The factory may therefore run once; a second call would give the same
        // object a second owner.
        auto *player = new GatedPlayer;
        container.overrideWithValue(favoritePlayerFactoryProvider,
                                    FavoritePlayerFactory([player] { return std::unique_ptr<AudioPlayer>(player); }));
        const QString account = dir.filePath(QStringLiteral("voice"));
        FavoriteServices services;
        services.files = std::make_shared<FavoriteFiles>(AccountFolder(account), nullptr);
        container.overrideWithValue(favoriteServicesProvider, services);
        // The size of 4 must equal the length of "amr!" below, or the copy would not count as
        // complete.
        Favorite voice = favorite(5, "voice", 4);
        {
            // A complete copy, so no download is needed.
            QFile file(runTask(services.files->fileFor(voice)));
            // QFile creates no folders, so this succeeds because the account's folder is already
            // there. The block closes the file before the page looks at its length.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("amr!");
        }
        FavoriteDetailPageState state(container);
        state.setFavorite(voice);
        QCOMPARE(state.menu().size(), 2); // save as and delete, no forward
        // Two taps in a row, before the first play has started. The second must be dropped,
        // neither starting another play nor stopping the first.
        state.toggleVoice();
        state.toggleVoice();
        QTRY_COMPARE(player->plays, 1);
        player->gate.push(true);
        // The page counts as playing once the player's play call has returned, which the gate held
        // back until now.
        QTRY_VERIFY(state.playing());
        QCOMPARE(player->plays, 1);
        player->done.add(true);
        QTRY_VERIFY(!state.playing());
    }
};

QTEST_MAIN(TestFavorites)
#include "tst_favorites.moc"
