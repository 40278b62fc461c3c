/*
 * Tests the address book, the favorite files and the signature of the signed-in account against a
 * fake service and a database in a temporary folder. A saved address goes to the service, whose
 * answer can carry the whole list with a version; the controller keeps that list only if it is
 * newer than the one in the account's store. Writes made straight through LocalAddressStore play
 * the part of the sync engine, and the controller notices them by itself. Address store and
 * favorite files belong to an account, so a change of user swaps them.
 */
#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "data/local/address_store.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "fake_service.h"
#include "state/mine.h"
#include "state/session.h"
#include "support/test_support.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

const QString kSave = QStringLiteral("mine@qel_voip_mine_address_save");
const QString kProfile = QStringLiteral("mine@qel_voip_mine_profile");

// A complete address that the service accepts. The id keeps its default, so save() adds a new
// entry; tests that edit or store one set the id themselves.
Address address(const QString &name, bool isDefault = false)
{
    Address a;
    a.name = name;
    a.phone = QStringLiteral("13800000000");
    a.city = QStringLiteral("北京市");
    a.provinceCode = QStringLiteral("110000");
    a.province = QStringLiteral("北京市");
    a.cityCode = QStringLiteral("110100");
    a.districtCode = QStringLiteral("110105");
    a.district = QStringLiteral("朝阳区");
    a.address = QStringLiteral("建国路 1 号");
    a.tag = QStringLiteral("家");
    a.isDefault = isDefault;
    return a;
}

QStringList names(const std::vector<Address> &list)
{
    QStringList out;
    for (const Address &a : list)
        out << a.name;
    return out;
}

// An exception_ptr can only be looked into by rethrowing it, and it must not be null. An exception
// of another type gives "?", so the comparison in the test fails instead of the exception leaving
// this helper.
QString errorCode(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("?");
    }
}

// What the sync engine stores: a full list with its version.
Json storedList(std::initializer_list<std::pair<qint64, QString>> items)
{
    Json list = Json::array();
    for (const auto &[id, name] : items) {
        Address a = address(name);
        // The ids come from the caller, as these entries never pass through the service that would
        // give them one.
        a.id = id;
        list.push_back(a.toJson());
    }
    return list;
}

} // namespace

// Builds a container for each test, with a session for user 7 already loaded. The API client made
// in init() uses the service, the sessions and apiStore of this object, so these have to outlive
// the container.
class TestMine : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Shared with the session factory given to the API client, so a token set here by signInAs()
    // reaches a client that already exists.
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    MemorySecureStore apiStore;
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<ProviderContainer> container;
    // One valid token per user, filled in init(), so that signInAs() can switch between them.
    QMap<QString, QString> tokens;

    std::shared_ptr<AddressesController> addresses() { return container->notifier(addressesProvider); }
    AsyncValue<std::vector<Address>> addressState() { return container->read(addressesProvider); }
    QStringList listed()
    {
        const auto state = addressState();
        // The marker keeps a state without a value apart from a book that is there but empty.
        return state.hasValue() ? names(state.value()) : QStringList{QStringLiteral("<no list>")};
    }
    std::shared_ptr<ChatDatabase> database() { return container->read(chatDatabaseProvider); }
    // Reads the store past the controller, so a test can tell what was kept from what is shown. An
    // empty optional means that the store has no list yet, which is not the same as an empty list.
    std::optional<std::vector<Address>> stored()
    {
        const LocalAddressStore store(database().get());
        return runTask(store.load());
    }
    void signInAs(const QString &user)
    {
        // The token comes first, since completeSignIn() finds out from it who is signed in; the
        // check below holds it to that.
        sessions->token = tokens.value(user);
        runTask(container->notifier(sessionProvider)->completeSignIn());
        QCOMPARE(container->read(userIdProvider), std::optional<qint64>(user.toLongLong()));
    }
    int requests(const QString &operation) const
    {
        int n = 0;
        for (const FakeRequest &r : service->log())
            n += r.operation == operation;
        return n;
    }
    // Loads the list of a store that has none yet: the first save brings the service's list.
    void startWithAnEmptyBook()
    {
        runTask(addresses()->save(address(QStringLiteral("甲"))));
        QCOMPARE(listed(), QStringList{QStringLiteral("甲")});
    }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        fake::registerDefaultHandlers(*service);
        // Both users are signed in on the service at once, but only user 7's token is put to use
        // here.
        for (const QString &user : {QStringLiteral("7"), QStringLiteral("8")}) {
            tokens.insert(user, service->accounts().signIn(user));
            service->accounts().user(user)->name = QStringLiteral("用户") + user;
        }
        sessions = std::make_shared<test::TokenSessions::Shared>();
        sessions->token = tokens.value(QStringLiteral("7"));
        support = std::make_unique<QTemporaryDir>();
        container = std::make_unique<ProviderContainer>();
        // Secrets stay in memory, so a test run does not touch the system's own store.
        container->overrideWithValue(secureStoreProvider,
                                     std::shared_ptr<SecureStore>(std::make_shared<MemorySecureStore>()));
        container->overrideWith(apiClientProvider, [this](Ref &ref) {
            auto client = std::make_shared<ApiClient>(apiStore, service->baseUrl(), nullptr,
                                                      test::TokenSessions::factory(sessions));
            // The captured pointer keeps the client alive until the container is disposed, and it
            // is shut down there.
            ref.onDispose([client] { client->dispose(); });
            return client;
        });
        // Account folders and their databases end up below a folder that is new for each test.
        container->overrideWithValue(accountSupportFolderProvider, support->path());
        // Makes the account id follow the session. Bound before the session loads, so the stores
        // and files built on that id find user 7 from the start.
        bindAccountToSession(*container);
        runTask(container->future(sessionProvider));
        QCOMPARE(container->read(userIdProvider), std::optional<qint64>(7));
    }
    void cleanup()
    {
        // The container goes first: its client talks to the service and its database lies in the
        // support folder, so both have to be there until it is disposed.
        container->dispose();
        container.reset();
        service.reset();
        support.reset();
    }

    void bookIsPendingUntilTheStoreHoldsAList()
    {
        // A store without a list gives an error with a code of its own and not an empty book, so
        // "not synced yet" can't be taken for "no addresses".
        QTRY_VERIFY(addressState().hasError());
        const std::exception_ptr error = addressState().error();
        QCOMPARE(errorCode(error), QStringLiteral("ADDRESS_SYNC_PENDING"));
        QCOMPARE(apiErrorText(error), QStringLiteral("地址簿正在同步，请稍后重试"));
        QCOMPARE(requests(kSave), 0); // the book is never read from the service

        // The sync engine stores a list: the controller refreshes by itself.
        const LocalAddressStore store(database().get());
        runTask(store.save(3, storedList({{41, QStringLiteral("乙")}, {42, QStringLiteral("丙")}})));
        QTRY_COMPARE(listed(), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
        QCOMPARE(addressState().value().front().id, 41);

        // Any later write under "cache." is picked up the same way.
        runTask(store.save(4, storedList({{42, QStringLiteral("丙")}})));
        // Only 42 is left: a stored snapshot replaces the list and is not merged into it.
        QTRY_COMPARE(listed(), QStringList{QStringLiteral("丙")});
    }

    void savedAddressIsListedAndStored()
    {
        const Address home = address(QStringLiteral("张三"), true);
        const Address saved = runTask(addresses()->save(home));
        QVERIFY(saved.id > 0);
        QCOMPARE(saved.name, home.name);
        QVERIFY(saved.isDefault);
        // The address is sent just as toJson() writes it. The last log entry is this save only as
        // long as nothing else has been requested since.
        QCOMPARE(compactJson(service->log().back().body), compactJson(home.toJson()));
        QCOMPARE(listed(), QStringList{QStringLiteral("张三")});
        // Without a list in the store the size would be 0, and the check fails instead of reaching
        // into an empty optional.
        QCOMPARE(stored().value_or(std::vector<Address>{}).size(), std::size_t(1));

        // An edit keeps the id; the next read of a fresh controller lists the new data.
        Address edited = saved;
        edited.name = QStringLiteral("张三丰");
        edited.isDefault = false;
        // The id copied from `saved` makes this a change of the first entry. The list below has
        // two names and not three because of it.
        runTask(addresses()->save(edited));
        runTask(addresses()->save(address(QStringLiteral("李四"))));
        // Without this the list could come from the old controller's state and would prove nothing
        // about the store.
        container->invalidate(addressesProvider);
        const auto list = runTask(container->future(addressesProvider));
        QCOMPARE(names(list), (QStringList{QStringLiteral("张三丰"), QStringLiteral("李四")}));
        QCOMPARE(list.front().id, saved.id);

        // The removal has to reach both the shown list and the store, so both are checked.
        runTask(addresses()->remove(saved.id));
        QCOMPARE(listed(), QStringList{QStringLiteral("李四")});
        QCOMPARE(names(stored().value_or(std::vector<Address>{})), QStringList{QStringLiteral("李四")});
    }

    // Twenty saves fill the book and the next one is refused. The caller gets the refusal as an
    // exception, while the shown list and the store keep their twenty entries and the state has no
    // error.
    void limitErrorReachesTheCallerWithTheServiceText()
    {
        for (int i = 0; i < 20; ++i)
            runTask(addresses()->save(address(QStringLiteral("地址") + QString::number(i))));
        QCOMPARE(listed().size(), 20);
        // Kept beyond the catch, so that both the code and the text can be taken from the same
        // failure.
        std::exception_ptr failure;
        try {
            runTask(addresses()->save(address(QStringLiteral("第二十一个"))));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(errorCode(failure), QStringLiteral("ADDRESS_LIMIT"));
        QCOMPARE(apiErrorText(failure), QStringLiteral("最多保存 20 个地址"));
        QCOMPARE(listed().size(), 20);
        QVERIFY(!addressState().hasError());
        QCOMPARE(stored().value_or(std::vector<Address>{}).size(), std::size_t(20));
    }

    void answerNotNewerThanTheStoreChangesNothing()
    {
        // The sync engine already holds version 10; the service's answer says 1.
        const LocalAddressStore store(database().get());
        runTask(store.save(10, storedList({{900, QStringLiteral("同步的")}})));
        // Makes sure the controller has seen the newer list before the save begins.
        QTRY_COMPARE(listed(), QStringList{QStringLiteral("同步的")});

        // The save itself succeeds and returns an id from the service. Only the list that came
        // with it is left out, as 1 is not above 10, so the new entry stays unlisted until a later
        // snapshot has it.
        const Address saved = runTask(addresses()->save(address(QStringLiteral("新的"))));
        QVERIFY(saved.id > 0);
        QCOMPARE(saved.name, QStringLiteral("新的"));
        QCOMPARE(listed(), QStringList{QStringLiteral("同步的")});
        QCOMPARE(names(stored().value_or(std::vector<Address>{})), QStringList{QStringLiteral("同步的")});

        // A newer snapshot replaces it.
        runTask(store.save(
            11, storedList({{900, QStringLiteral("同步的")}, {saved.id, QStringLiteral("新的")}})));
        QTRY_COMPARE(listed(), (QStringList{QStringLiteral("同步的"), QStringLiteral("新的")}));
    }

    void failedRequestKeepsEverything_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("service refusal") << "refuse";
        QTest::newRow("bad gateway page") << "gateway";
        QTest::newRow("server error without code") << "server";
    }
    // One kind of failure per row: a refusal with a code, an answer that is not JSON, and an HTTP
    // error without a code. Each must reach the caller as an ApiException, leave the shown list,
    // the store and the session as they were, and allow the same save to be tried again.
    void failedRequestKeepsEverything()
    {
        QFETCH(QString, fault);
        startWithAnEmptyBook();
        // The whole list is kept for the comparison, so a changed id or field would be found as
        // well, not just a changed name.
        const auto before = stored();
        Address typed = address(QStringLiteral("乙"), true);
        // The refusal is brought about by the address itself; the other two faults are set on the
        // service and don't depend on what is sent.
        if (fault == QLatin1String("refuse"))
            typed.phone.clear(); // the service refuses an address without a phone
        else if (fault == QLatin1String("gateway"))
            service->faults().nonJsonAnswers = 1;
        else
            service->faults().httpErrorsWithoutCode = 1;
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(addresses()->save(typed)));
        QCOMPARE(listed(), QStringList{QStringLiteral("甲")});
        QCOMPARE(stored(), before);
        QVERIFY(container->read(userIdProvider).has_value()); // not an ended session

        // The address as typed (the phone filled in where it was missing) goes through.
        service->faults() = {};
        // True for the refusal row only; the other rows send the very same address again.
        if (typed.phone.isEmpty())
            typed.phone = QStringLiteral("13900000000");
        const Address saved = runTask(addresses()->save(typed));
        QCOMPARE(saved.name, typed.name);
        QVERIFY(saved.isDefault);
        QCOMPARE(listed(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    }

    void endedSessionOnSaveSignsOutAndStoresNothing()
    {
        startWithAnEmptyBook();
        // Rejects the token many times over, so a second try within the save would be turned down
        // as well.
        service->faults().rejectToken = 10;
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(addresses()->save(address(QStringLiteral("乙")))));
        // Rejections not used up have to be cleared, or the sign-in further down would run into
        // them.
        service->faults().rejectToken = 0;
        QCOMPARE(container->read(userIdProvider), std::nullopt);
        QVERIFY(container->notifier(sessionProvider)->expired());
        // Without an account the book is empty.
        QCOMPARE(runTask(container->future(addressesProvider)), std::vector<Address>{});
        QVERIFY(!database());

        signInAs(QStringLiteral("7"));
        // Still the one entry from before: the save that ended the session left nothing in account
        // 7's store.
        QCOMPARE(names(runTask(container->future(addressesProvider))), QStringList{QStringLiteral("甲")});
    }

    // With neither `list` nor `sync_version` in the answer there is nothing to put in the store.
    // save() still returns the address with id 77, and the book goes on waiting for its first
    // list.
    void changeMadeBeforeTheListArrivesIsNoFailure()
    {
        // A service that answers the saved address without the book.
        service->on(
            kSave,
            [](const FakeRequest &r) -> Json {
                Json answer = r.body;
                answer["id"] = 77;
                return answer;
            },
            true);
        const Address saved = runTask(addresses()->save(address(QStringLiteral("甲"))));
        QCOMPARE(saved.id, 77);
        QVERIFY(addressState().hasError());
        QCOMPARE(errorCode(addressState().error()), QStringLiteral("ADDRESS_SYNC_PENDING"));
        QCOMPARE(stored(), std::nullopt);
    }

    void answerArrivingAfterTheAccountChangedIsNotStored()
    {
        // The account changes while the service handles the save.
        service->on(
            kSave,
            [this](const FakeRequest &r) -> Json {
                // Runs after the request was sent and before its answer is read, which is the
                // moment the test needs. Only the account id is replaced; the session remains user
                // 7's.
                container->overrideWithValue(accountUserIdProvider, std::optional<qint64>(8));
                container->read(addressesProvider); // rebuilt for the new store at once
                Json answer = r.body;
                answer["id"] = 5;
                // With a list and a version the answer has what is needed for storing, so it is
                // the change of account alone that keeps it out.
                answer["list"] = Json::array({answer});
                answer["sync_version"] = 1;
                return answer;
            },
            true);
        // Fetched before the save, to show afterwards that the account change brought another
        // store.
        const auto db7 = database();
        const Address saved = runTask(addresses()->save(address(QStringLiteral("甲"))));
        QCOMPARE(saved.id, 5);
        QVERIFY(database() != db7);
        QCOMPARE(stored(), std::nullopt); // not in account 8's store

        // Lets the account follow the session again, which is still user 7's, so stored() now
        // looks into the first store.
        bindAccountToSession(*container);
        QCOMPARE(stored(), std::nullopt); // nor in account 7's
    }

    void providersFollowTheAccount()
    {
        const auto repository = container->read(mineRepositoryProvider);
        QVERIFY(repository);
        const auto files7 = container->read(favoriteFilesProvider);
        QVERIFY(files7);
        QCOMPARE(files7->folder().path(),
                 QDir(support->path()).filePath(QStringLiteral("accounts/") + accountFolderName(7)));
        // The files work through the repository the container hands out, not through one of their
        // own.
        QCOMPARE(files7->repository, repository);
        Favorite favorite;
        favorite.id = 3;
        favorite.name = QStringLiteral("report.pdf");
        // The id goes in front of the name, so favorite 3 becomes 3_report.pdf and another
        // favorite called report.pdf would not overwrite it.
        QCOMPARE(runTask(files7->fileFor(favorite)),
                 QDir(files7->folder().path()).filePath(QStringLiteral("favorites/3_report.pdf")));

        startWithAnEmptyBook();
        const auto db7 = database();

        signInAs(QStringLiteral("8"));
        const auto files8 = container->read(favoriteFilesProvider);
        // The new account gets an object of its own; the old one is not moved to another folder.
        QVERIFY(files8 && files8 != files7);
        QCOMPARE(files8->downloadCount(), 0);
        QCOMPARE(files8->folder().path(),
                 QDir(support->path()).filePath(QStringLiteral("accounts/") + accountFolderName(8)));
        QVERIFY(database() != db7);
        // Account 8's store has no book yet.
        QTRY_VERIFY(addressState().hasError());
        QCOMPARE(errorCode(addressState().error()), QStringLiteral("ADDRESS_SYNC_PENDING"));

        // Signed out: nothing account-bound is left.
        runTask(container->notifier(sessionProvider)->signOut());
        QVERIFY(!container->read(favoriteFilesProvider));
        // Signed out, the book is a plain empty list, not the pending error that an account
        // without a stored list gives.
        QCOMPARE(runTask(container->future(addressesProvider)), std::vector<Address>{});

        // Account 7's book was kept in its own store.
        signInAs(QStringLiteral("7"));
        QCOMPARE(names(runTask(container->future(addressesProvider))), QStringList{QStringLiteral("甲")});
    }

    // The signature is asked for by user id, but it also depends on the account: after the change
    // to user 8, the signature of user 7 is loaded again.
    void signatureIsReadAndFollowsTheAccount()
    {
        const auto repository = container->read(mineRepositoryProvider);
        Json body = Json::object();
        body["signature"] = "今天也要开心";
        runTask(repository->post(QStringLiteral("signature"), body));

        // Keeps the provider in use up to the account change, so the new load starts from a value
        // that is already there.
        auto subscription = container->listen(signatureProvider(7), [](const AsyncValue<QString> &) {});
        QCOMPARE(runTask(container->future(signatureProvider(7))), QStringLiteral("今天也要开心"));
        const FakeRequest &asked = service->log().back();
        QCOMPARE(asked.operation, kProfile);
        QCOMPARE(asked.method, QStringLiteral("GET"));
        QCOMPARE(jsonInt(jsonField(asked.query, "user_id")), 7);

        // Changed meanwhile: the value is read again when the account changes.
        body["signature"] = "换了签名";
        runTask(repository->post(QStringLiteral("signature"), body));
        signInAs(QStringLiteral("8"));
        // A value still marked as loading is not counted, since during the new load it may be the
        // old text.
        auto signature = [this] {
            const AsyncValue<QString> value = container->read(signatureProvider(7));
            return value.hasValue() && !value.isLoading() ? value.value() : QString();
        };
        QTRY_COMPARE(signature(), QStringLiteral("换了签名"));
    }

    void signatureFailureGivesTheEmptyText_data()
    {
        QTest::addColumn<bool>("transport");
        QTest::newRow("service refusal") << false;
        QTest::newRow("bad gateway page") << true;
    }
    // The signature has no error state: a refusal by the service and an answer that is no JSON
    // both end in the empty text.
    void signatureFailureGivesTheEmptyText()
    {
        QFETCH(bool, transport);
        // Five bad answers and not one, so further tries would fail in the same way.
        if (transport)
            service->faults().nonJsonAnswers = 5;
        else
            service->on(
                kProfile, [](const FakeRequest &) -> Json { throw FakeError(QStringLiteral("USER_GONE")); },
                true);
        // The subscription lives until the lambda returns, so the provider is still in use when
        // its state is read after the future has finished.
        const AsyncValue<QString> value = [&] {
            auto subscription = container->listen(signatureProvider(8), [](const AsyncValue<QString> &) {});
            runTask(container->future(signatureProvider(8)));
            return container->read(signatureProvider(8));
        }();
        QVERIFY(!value.hasError());
        QCOMPARE(value.value(), QString());
    }
};

QTEST_GUILESS_MAIN(TestMine)
#include "tst_mine_state.moc"
