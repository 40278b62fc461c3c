/*
 * Exercises a provider container through small provider graphs whose build and dispose functions
 * leave a trace in file-level variables. A typical test creates its own container, reads or
 * listens to a provider at the end of a chain, changes a notifier at its start, and then compares
 * values, listener calls and the recorded trace. The providers are constants shared by the tests,
 * while built values belong to a container, so tests don't see each other's state. The trace is
 * shared too and must be reset before each test. Tests of auto-dispose also have to run the event
 * loop, because unused providers are dropped on a later turn and not at once.
 */
#include "core/state/providers.h"
#include "tst_state_gate.h"
#include "support/test_support.h"

#include <QProcess>
#include <QString>
#include <QTest>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace velmora;
using velmora::test::Gate;
using velmora::test::runTask;

namespace {

// Tests compare the whole sequence, so both an extra build and a changed order fail. Many clear it
// halfway to leave out the entries of their own setup.
std::vector<std::string> g_log;
// Counts builds where only their number matters, which tells a cached read from a fresh build.
int g_builds = 0;

// Used by two providers, counterProvider and switchProvider. Each has its own notifier in a
// container, so moving one leaves the other at 0.
class CounterController : public Notifier<int> {
public:
    int build(Ref &) override { return 0; }
    void increment() { setState(state() + 1); }
    void set(int v) { setState(v); }
};

const NotifierProvider<CounterController> counterProvider{"counterProvider"};

// Reduces the counter to 0 or 1, so a change such as 0 to 2 rebuilds this provider but gives an
// equal value. That is what lets the tests see whether a rebuild stops here.
const Provider<int> parityProvider{"parityProvider", [](Ref &ref) {
                                       g_log.push_back("parity");
                                       return ref.watch(counterProvider) % 2;
                                   }};

// Last link of the chain counter, parity, text. Its log entry appears only if the parity value
// really changed or this provider itself was invalidated.
const Provider<QString> parityTextProvider{"parityTextProvider", [](Ref &ref) {
                                               g_log.push_back("parityText");
                                               return ref.watch(parityProvider) ? QStringLiteral("odd")
                                                                                : QStringLiteral("even");
                                           }};

struct Profile {
    qint64 id = 0;
    QString name;
    // Compares the id and the name, so a rename does make an unequal Profile. Only a watcher that
    // selects the id can ignore it.
    bool operator==(const Profile &) const = default;
};

class ProfileController : public Notifier<Profile> {
public:
    Profile build(Ref &) override { return {7, QStringLiteral("Ann")}; }
    // Carries the current id over, so just the name differs; switchTo does the reverse.
    void rename(QString name) { setState({state().id, std::move(name)}); }
    void switchTo(qint64 id) { setState({id, state().name}); }
};

const NotifierProvider<ProfileController> profileProvider{"profileProvider"};

// Watches through a selector: the dependency is on the selected id, not on the whole Profile.
const Provider<qint64> profileIdProvider{"profileIdProvider", [](Ref &ref) {
                                             g_log.push_back("profileId");
                                             return ref.watch(profileProvider,
                                                              [](const Profile &p) { return p.id; });
                                         }};

// ---- families

const ProviderFamily<QString, int> labelProvider{"labelProvider", [](Ref &, int key) {
                                                     // Runs per build, not per call of the family, so
                                                     // repeated reads of one key must leave the count
                                                     // alone.
                                                     ++g_builds;
                                                     return QStringLiteral("label %1").arg(key);
                                                 }};

using PhotoKey = std::tuple<qint64, qint64, bool>;
// A standard tuple has no std::hash of its own, hence the explicit TupleHash. The flag is part of
// the key: (1, 2, true) and (1, 2, false) are two members.
const ProviderFamily<QString, PhotoKey, TupleHash> photoProvider{"photoProvider", [](Ref &, PhotoKey key) {
                                                                     ++g_builds;
                                                                     return QStringLiteral("%1-%2-%3")
                                                                         .arg(std::get<0>(key))
                                                                         .arg(std::get<1>(key))
                                                                         .arg(std::get<2>(key) ? "preview"
                                                                                               : "display");
                                                                 }};

struct RoomKey {
    qint64 room = 0;
    int limit = 0;
    bool operator==(const RoomKey &) const = default;
};
// Feeds both fields that equality compares into the hash, so equal keys hash alike. A field added
// to RoomKey should be considered here as well.
struct RoomKeyHash {
    std::size_t operator()(const RoomKey &k) const { return hashCombine(hashCombine(0, k.room), k.limit); }
};
const ProviderFamily<int, RoomKey, RoomKeyHash> roomProvider{"roomProvider", [](Ref &, RoomKey key) {
                                                                 ++g_builds;
                                                                 // Puts both key parts into the result: room 5 with
                                                                 // limit 30 gives 5 * 1000 + 30 = 5030, so a mix-up
                                                                 // of members shows in the value.
                                                                 return int(key.room) * 1000 + key.limit;
                                                             }};

// Members leave the family once no container uses them.
const ProviderFamily<QString, int> tagProvider{"tagProvider",
                                               [](Ref &, int key) { return QStringLiteral("tag %1").arg(key); },
                                               Lifetime::AutoDispose};

// ---- auto-dispose

const Provider<int> leafProvider{"leafProvider",
                                 [](Ref &ref) {
                                     g_log.push_back("leaf build");
                                     ref.onDispose([] { g_log.push_back("leaf dispose"); });
                                     return 1;
                                 },
                                 Lifetime::AutoDispose};

const Provider<int> middleProvider{"middleProvider",
                                   [](Ref &ref) {
                                       // Logged before the leaf is watched, so on a first build
                                       // "middle build" comes ahead of "leaf build". Moving the
                                       // watch up would swap the order the tests expect.
                                       g_log.push_back("middle build");
                                       ref.onDispose([] { g_log.push_back("middle dispose"); });
                                       return ref.watch(leafProvider) + 1;
                                   },
                                   Lifetime::AutoDispose};

// Auto-disposed like the others, whatever its name suggests. It stays only as long as something
// uses it, here the holder in the keep-alive test.
const Provider<int> keptProvider{"keptProvider",
                                 [](Ref &ref) {
                                     g_log.push_back("kept build");
                                     ref.onDispose([] { g_log.push_back("kept dispose"); });
                                     return 5;
                                 },
                                 Lifetime::AutoDispose};
// Lives outside the build function so that the test can close the link later, after the build has
// returned.
KeepAliveLink g_link;

// ---- disposal order

const Provider<int> baseProvider{"baseProvider", [](Ref &ref) {
                                     // Three callbacks in one build make their relative order
                                     // visible in the log.
                                     ref.onDispose([] { g_log.push_back("base 1"); });
                                     ref.onDispose([] { g_log.push_back("base 2"); });
                                     ref.onDispose([] { g_log.push_back("base 3"); });
                                     return 1;
                                 }};
const Provider<int> topProvider{"topProvider", [](Ref &ref) {
                                    // The watch makes this provider a dependent of the base, which
                                    // decides who is disposed first when the container goes.
                                    const int base = ref.watch(baseProvider);
                                    ref.onDispose([] { g_log.push_back("top"); });
                                    return base + 1;
                                }};

// ---- errors

const Provider<int> failingProvider{"failingProvider",
                                    [](Ref &) -> int { throw std::runtime_error("no store"); }};

// A plain provider whose success depends on another.
const NotifierProvider<CounterController> switchProvider{"switchProvider"};
// Fails while the switch is at its initial 0 and recovers once it moves: a switch value of 2 gives
// 20.
const Provider<int> guardedProvider{"guardedProvider", [](Ref &ref) {
                                        const int v = ref.watch(switchProvider);
                                        if (v == 0)
                                            throw std::runtime_error("switched off");
                                        return v * 10;
                                    }};

// ---- session-like chain

struct Store {
    // The user is fixed at construction, so a change of user needs a new Store rather than an
    // update of the old one.
    explicit Store(qint64 user) : user(user) {}
    qint64 user;
    bool closed = false;
};

// An empty optional means signed out. That is also the initial state, so the store chain starts
// without a store.
class SessionUser : public Notifier<std::optional<qint64>> {
public:
    std::optional<qint64> build(Ref &) override { return std::nullopt; }
    void signIn(qint64 id) { setState(id); }
    void signOut() { setState(std::nullopt); }
};
const NotifierProvider<SessionUser> sessionUserProvider{"sessionUserProvider"};

// Shares ownership of each store that was opened, so tests can still look at one after its
// provider has let it go. It also keeps the old objects alive, so two instances can't end up at
// the same address.
std::vector<std::shared_ptr<Store>> g_stores;
const Provider<std::shared_ptr<Store>> storeProvider{"storeProvider", [](Ref &ref) -> std::shared_ptr<Store> {
                                                         const auto user = ref.watch(sessionUserProvider);
                                                         // Returns before anything is logged or registered,
                                                         // so the signed-out state leaves neither an "open"
                                                         // nor a "close" entry.
                                                         if (!user)
                                                             return nullptr;
                                                         auto store = std::make_shared<Store>(*user);
                                                         g_stores.push_back(store);
                                                         g_log.push_back("open " + std::to_string(*user));
                                                         // Captures the shared pointer by value: the callback
                                                         // keeps the store alive until it has been marked
                                                         // closed, even if no reader holds it any more.
                                                         ref.onDispose([store] {
                                                             store->closed = true;
                                                             g_log.push_back("close " +
                                                                             std::to_string(store->user));
                                                         });
                                                         return store;
                                                     }};
const Provider<QString> storeNameProvider{"storeNameProvider", [](Ref &ref) {
                                              auto store = ref.watch(storeProvider);
                                              return store ? QStringLiteral("store %1").arg(store->user)
                                                           : QStringLiteral("none");
                                          }};

// Auto-dispose tests call this after the last user is gone; before it runs, the unused providers
// still exist.
void spinOnce()
{
    // One event-loop turn (posted events and zero timers).
    QCoreApplication::processEvents();
    // Delivers what is still queued after the first call, such as events posted while that one was
    // running.
    QCoreApplication::sendPostedEvents();
}

} // namespace

// Qt Test runs each private slot as a test, except for init and the _data function, which it calls
// by their special names.
class TestStateProviders : public QObject {
    Q_OBJECT

private slots:
    // Called by Qt Test before each test function, and before each row of a data-driven one.
    void init()
    {
        g_log.clear();
        g_builds = 0;
        g_stores.clear();
        // Drops a link that an earlier test may have left behind when it failed before closing it.
        g_link = {};
    }

    void dependentRebuildsWhenWatchedValueChanges()
    {
        ProviderContainer c;
        QCOMPARE(c.read(parityTextProvider), QStringLiteral("even"));
        std::vector<std::pair<std::optional<QString>, QString>> seen;
        // Listening reports no current value by default, so the single entry expected below comes
        // from the increment alone. The previous value arrives as a pointer and is copied into the
        // optional for the later comparison.
        auto sub = c.listen(parityTextProvider, [&](const QString *prev, const QString &next) {
            seen.emplace_back(prev ? std::optional<QString>(*prev) : std::nullopt, next);
        });
        c.notifier(counterProvider)->increment();
        QCOMPARE(c.read(parityTextProvider), QStringLiteral("odd"));
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(seen[0].first, std::optional<QString>(QStringLiteral("even")));
        QCOMPARE(seen[0].second, QStringLiteral("odd"));
    }

    void noRebuildWhenNothingWatchedChanged()
    {
        ProviderContainer c;
        int heard = 0;
        // Listening builds the chain, although nothing has read it yet; clearing the log next
        // leaves only what the changes cause.
        auto sub = c.listen(parityTextProvider, [&](const QString &) { ++heard; });
        g_log.clear();
        // 0 -> 2: parity rebuilds, yields the same value, its dependent stays.
        c.notifier(counterProvider)->set(2);
        QCOMPARE(g_log, (std::vector<std::string>{"parity"}));
        QCOMPARE(heard, 0);
        // Setting the same state again changes nothing at all.
        g_log.clear();
        c.notifier(counterProvider)->set(2);
        QVERIFY(g_log.empty());
        c.notifier(counterProvider)->set(3);
        // Going from 2 to 3 flips parity from 0 to 1, so this time the rebuild carries on to the
        // text, dependency first.
        QCOMPARE(g_log, (std::vector<std::string>{"parity", "parityText"}));
        QCOMPARE(heard, 1);
    }

    void selectRebuildsOnlyForTheSelectedPart()
    {
        ProviderContainer c;
        auto sub = c.listen(profileIdProvider, [](const qint64 &) {});
        QCOMPARE(c.read(profileIdProvider), qint64(7));
        g_log.clear();
        c.notifier(profileProvider)->rename(QStringLiteral("Bo"));
        // The id is still 7 after the rename, so the selecting provider must not even run its
        // build function.
        QVERIFY(g_log.empty());
        c.notifier(profileProvider)->switchTo(8);
        QCOMPARE(g_log, (std::vector<std::string>{"profileId"}));
        QCOMPARE(c.read(profileIdProvider), qint64(8));
    }

    void listenerFireImmediately_data()
    {
        QTest::addColumn<bool>("fireImmediately");
        // Number of listener calls expected before the first change: one with immediate firing,
        // otherwise none.
        QTest::addColumn<int>("beforeChange");
        QTest::newRow("immediately") << true << 1;
        QTest::newRow("on change only") << false << 0;
    }

    void listenerFireImmediately()
    {
        QFETCH(bool, fireImmediately);
        QFETCH(int, beforeChange);
        ProviderContainer c;
        std::vector<std::pair<bool, int>> seen; // (had previous, next)
        auto sub = c.listen(
            counterProvider,
            [&](const int *prev, const int &next) { seen.emplace_back(prev != nullptr, next); },
            fireImmediately);
        QCOMPARE(int(seen.size()), beforeChange);
        // The immediate call has no earlier value to report, so its previous pointer is null and
        // the value is the initial 0.
        if (fireImmediately)
            QCOMPARE(seen[0], std::make_pair(false, 0));
        c.notifier(counterProvider)->increment();
        QCOMPARE(int(seen.size()), beforeChange + 1);
        QCOMPARE(seen.back(), std::make_pair(true, 1));
        sub.close();
        c.notifier(counterProvider)->increment();
        // The counter did move to 2, but the closed subscription must not add a call.
        QCOMPARE(int(seen.size()), beforeChange + 1);
    }

    void nestedChangesReachEveryListenerInOrder()
    {
        ProviderContainer c;
        auto counter = c.notifier(counterProvider);
        std::vector<int> first, second;
        std::vector<int> parityAfterSet;
        // The first listener moves the counter on twice, from inside the delivery.
        auto a = c.listen(counterProvider, [&](const int &v) {
            first.push_back(v);
            if (v < 3) {
                counter->set(v + 1);
                // What depends on it is current at once, though its listeners wait their turn.
                parityAfterSet.push_back(c.read(parityProvider));
            }
        });
        auto b = c.listen(counterProvider, [&](const int *previous, const int &v) {
            // Packs both values into one number, so 12 means from 1 to 2. The first change is from
            // 0 to 1 and gives 0 * 10 + 1 = 1. A skipped or merged change would show up as 13.
            second.push_back(previous ? *previous * 10 + v : v);
        });
        counter->set(1);
        QCOMPARE(first, (std::vector<int>{1, 2, 3}));
        QCOMPARE(second, (std::vector<int>{1, 12, 23})); // previous and next of each change, in order
        // Read right after setting 2 and then 3, so the parities are 0 and 1; a stale read would
        // give 1 first.
        QCOMPARE(parityAfterSet, (std::vector<int>{0, 1}));
        QCOMPARE(c.read(counterProvider), 3);
    }

    void listenerClosedDuringAChangeIsNotCalled()
    {
        ProviderContainer c;
        std::vector<std::string> heard;
        // Declared ahead of the first listener, whose callback refers to it, and filled in
        // afterwards. Listeners are called in the order they were added, so the first can close
        // the second before its turn.
        ProviderSubscription second;
        auto first = c.listen(counterProvider, [&](const int &) {
            heard.push_back("first");
            second.close();
        });
        second = c.listen(counterProvider, [&](const int &) { heard.push_back("second"); });
        auto third = c.listen(counterProvider, [&](const int &) { heard.push_back("third"); });
        c.notifier(counterProvider)->set(1);
        // The listener after the closed one is still reached, so closing in mid-delivery must not
        // upset the rest of the round.
        QCOMPARE(heard, (std::vector<std::string>{"first", "third"}));
    }

    void notifierStateIsACopy()
    {
        ProviderContainer c;
        auto counter = c.notifier(counterProvider);
        // Binding a returned temporary to a const reference keeps it alive to the end of the
        // scope. Were this a reference to the notifier's own storage, it would read 5 after the
        // next line.
        const int &before = counter->state();
        counter->set(5);
        QCOMPARE(before, 0);
        QCOMPARE(counter->state(), 5);
    }

    void autoDisposeFamilyMembersLeaveTheirFamily()
    {
        ProviderContainer c;
        QCOMPARE(c.read(tagProvider(1)), QStringLiteral("tag 1"));
        QCOMPARE(c.read(tagProvider(2)), QStringLiteral("tag 2"));
        auto listened = c.listen(tagProvider(3), [](const QString &) {});
        // Asking the family for a member registers it: keys 1 and 2 through plain reads, key 3
        // through the listener.
        QCOMPARE(tagProvider.memberCount(), size_t(3));
        spinOnce();
        // Only the listened one is left; the others come back afresh when asked for.
        QCOMPARE(tagProvider.memberCount(), size_t(1));
        QCOMPARE(c.read(tagProvider(1)), QStringLiteral("tag 1"));
        listened.close();
        spinOnce();
        // Key 1 was read again but has no listener, and key 3 has just lost its own, so both go in
        // this turn.
        QCOMPARE(tagProvider.memberCount(), size_t(0));

        // A member in use by a second container, or named by an override, stays.
        {
            ProviderContainer other;
            // Keeps key 4 in use by the second container. The first one only reads it, so its own
            // use ends at the next turn while the member has to stay.
            auto held = other.listen(tagProvider(4), [](const QString &) {});
            c.overrideWithValue(tagProvider(5), QStringLiteral("fixed"));
            QCOMPARE(c.read(tagProvider(4)), QStringLiteral("tag 4"));
            spinOnce();
            // The two are key 4, held by the listener in the other container, and key 5, named by
            // the override.
            QCOMPARE(tagProvider.memberCount(), size_t(2));
            QCOMPARE(c.read(tagProvider(5)), QStringLiteral("fixed"));
        }
        spinOnce();
        // Leaving the block destroyed the other container and its listener, which frees key 4. Key
        // 5 stays because the override in c still names it.
        QCOMPARE(tagProvider.memberCount(), size_t(1));

        // Keep-alive families keep theirs.
        QCOMPARE(c.read(labelProvider(9)), QStringLiteral("label 9"));
        // Taken as a starting point rather than compared with a fixed number: this family is
        // shared, and its members from other tests may still be there.
        const size_t labels = labelProvider.memberCount();
        spinOnce();
        QCOMPARE(labelProvider.memberCount(), labels);
    }

    void offThreadUseStopsADebugBuild()
    {
#ifdef QT_NO_DEBUG
        QSKIP("thread checks run in debug builds (preset \"debug\")");
#else
        // The test starts its own executable again and this variable tells the two roles apart.
        // Without it the child would start a child of its own.
        if (qEnvironmentVariableIsSet("VELMORA_OFF_THREAD_CHILD")) {
            // The child: this must not come back.
            ProviderContainer c;
            // The container belongs to the thread that made it, so this read is expected to end
            // the whole process.
            std::thread([&c] { c.read(counterProvider); }).join();
            // Reached only if the check did not stop the process. The child then exits normally
            // and the parent's crash check fails.
            return;
        }
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_OFF_THREAD_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Joins standard error to standard output, so the message is found whichever of the two it
        // was written to.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function as an argument makes the child run this test alone.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("offThreadUseStopsADebugBuild")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(child.readAll().contains("used off its thread"));
#endif
    }

    void familyKeys()
    {
        ProviderContainer c;
        // Compares addresses: equal keys must lead to the same provider object, since that is what
        // lets a later read find the value already built.
        QVERIFY(&labelProvider(3) == &labelProvider(3));
        QVERIFY(&labelProvider(3) != &labelProvider(4));
        QCOMPARE(c.read(labelProvider(3)), QStringLiteral("label 3"));
        QCOMPARE(c.read(labelProvider(3)), QStringLiteral("label 3"));
        QCOMPARE(c.read(labelProvider(4)), QStringLiteral("label 4"));
        // Three reads but two distinct keys, so the second read of key 3 must have come from the
        // cache.
        QCOMPARE(g_builds, 2);

        const PhotoKey a{1, 2, true}, b{1, 2, false};
        QVERIFY(&photoProvider(a) == &photoProvider(PhotoKey{1, 2, true}));
        QCOMPARE(c.read(photoProvider(a)), QStringLiteral("1-2-preview"));
        QCOMPARE(c.read(photoProvider(b)), QStringLiteral("1-2-display"));

        QCOMPARE(c.read(roomProvider(RoomKey{5, 30})), 5030);
        QCOMPARE(c.read(roomProvider(RoomKey{5, 60})), 5060);
        QVERIFY(&roomProvider(RoomKey{5, 30}) == &roomProvider(RoomKey{5, 30}));

        // Invalidating the family rebuilds each member on its next read.
        g_builds = 0;
        // Nobody listens to these members, so this alone builds nothing; the count of 2 below
        // comes from the two reads.
        c.invalidate(labelProvider);
        QCOMPARE(c.read(labelProvider(3)), QStringLiteral("label 3"));
        QCOMPARE(c.read(labelProvider(4)), QStringLiteral("label 4"));
        QCOMPARE(g_builds, 2);
    }

    void autoDisposeOnTheNextTurn()
    {
        ProviderContainer c;
        auto sub = c.listen(middleProvider, [](const int &) {});
        QCOMPARE(c.read(middleProvider), 2);
        sub.close();
        // Still there in the same turn: a new watcher could pick it up.
        QVERIFY(c.exists(middleProvider));
        QVERIFY(c.exists(leafProvider));
        spinOnce();
        QVERIFY(!c.exists(middleProvider));
        QVERIFY(!c.exists(leafProvider));
        // One turn is enough for both, although the leaf loses its watcher only when the middle
        // goes. Disposal runs from the dependent to its dependency.
        QCOMPARE(g_log,
                 (std::vector<std::string>{"middle build", "leaf build", "middle dispose", "leaf dispose"}));
    }

    void autoDisposeSkippedWhenWatchedAgainInTheSameTurn()
    {
        ProviderContainer c;
        {
            // The subscription closes when it leaves the block, which makes the provider a
            // candidate for disposal until the next listener arrives.
            auto sub = c.listen(middleProvider, [](const int &) {});
        }
        auto again = c.listen(middleProvider, [](const int &) {});
        spinOnce();
        QVERIFY(c.exists(middleProvider));
        // One build each and no dispose entry: the second listener took over the existing values
        // instead of causing new ones.
        QCOMPARE(g_log, (std::vector<std::string>{"middle build", "leaf build"}));
    }

    void autoDisposeAfterPlainRead()
    {
        ProviderContainer c;
        // A plain read leaves no listener behind, so the value lasts just until the next turn.
        QCOMPARE(c.read(leafProvider), 1);
        QVERIFY(c.exists(leafProvider));
        spinOnce();
        QVERIFY(!c.exists(leafProvider));
        // Read again: built anew.
        QCOMPARE(c.read(leafProvider), 1);
        QCOMPARE(std::count(g_log.begin(), g_log.end(), "leaf build"), 2);
    }

    void keepAliveLinkHoldsUntilClosed()
    {
        // Local providers are declared before the container, which they must outlive.
        const Provider<int> holder{"holder",
                                   [](Ref &ref) {
                                       // The link is what holds this provider; no one listens to
                                       // it. Its watch in turn holds keptProvider, so closing the
                                       // one link releases both.
                                       g_link = ref.keepAlive();
                                       return ref.watch(keptProvider);
                                   },
                                   Lifetime::AutoDispose};
        ProviderContainer c;
        QCOMPARE(c.read(holder), 5);
        spinOnce();
        QVERIFY(c.exists(holder));
        QVERIFY(c.exists(keptProvider));
        g_link.close();
        spinOnce();
        QVERIFY(!c.exists(holder));
        QVERIFY(!c.exists(keptProvider));
        // The watched provider outlasts its watcher, and its own callback is the last thing
        // logged.
        QCOMPARE(g_log.back(), std::string("kept dispose"));
    }

    void keepAliveProvidersStayWithoutWatchers()
    {
        ProviderContainer c;
        // Neither provider names a lifetime, so this relies on the default being to stay, even
        // with no listener.
        QCOMPARE(c.read(topProvider), 2);
        spinOnce();
        QVERIFY(c.exists(topProvider));
        QVERIFY(c.exists(baseProvider));
    }

    void disposalOrder()
    {
        ProviderContainer c;
        QCOMPARE(c.read(topProvider), 2);
        // Invalidating rebuilds: callbacks of the old build run in registration order.
        c.invalidate(baseProvider);
        // No "top" entry here: the dependent's old build has not been disposed yet, since without
        // a listener it isn't brought up to date until it is read.
        QCOMPARE(g_log, (std::vector<std::string>{"base 1", "base 2", "base 3"}));
        QCOMPARE(c.read(topProvider), 2);
        g_log.clear();
        c.dispose();
        // Dependents go first, so their disposal may still use what they watch.
        QCOMPARE(g_log, (std::vector<std::string>{"top", "base 1", "base 2", "base 3"}));
        QVERIFY(!c.exists(topProvider));
    }

    void invalidateWhileUnwatchedRebuildsOnNextRead()
    {
        ProviderContainer c;
        QCOMPARE(c.read(parityTextProvider), QStringLiteral("even"));
        g_log.clear();
        c.invalidate(parityTextProvider);
        QVERIFY(g_log.empty()); // nobody listens: nothing rebuilds yet
        QCOMPARE(c.read(parityTextProvider), QStringLiteral("even"));
        QCOMPARE(g_log, (std::vector<std::string>{"parityText"}));
        // A watched dependency rebuilds at once, and its unchanged value stops there.
        g_log.clear();
        // Parity counts as watched because the text provider depends on it, even though no
        // listener is attached to either. It yields 0 again, so the text is not rebuilt.
        c.invalidate(parityProvider);
        QCOMPARE(g_log, (std::vector<std::string>{"parity"}));
    }

    void syncBuildFailureIsRethrownOnRead()
    {
        ProviderContainer c;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(failingProvider));
        // A dependent's failure follows its dependency, and so does its recovery.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(guardedProvider));
        // A value no build can give here, so the check below shows that the listener was really
        // called.
        int heard = -1;
        // Listening to a provider in a failed state does not throw, unlike the read before it. The
        // subscription then gets the first good value.
        auto sub = c.listen(guardedProvider, [&](const int &v) { heard = v; });
        c.notifier(switchProvider)->set(2);
        QCOMPARE(heard, 20);
        QCOMPARE(c.read(guardedProvider), 20);
    }

    void userChangeReleasesTheOldObjectBeforeTheNewOneIsUsed()
    {
        ProviderContainer c;
        auto sub = c.listen(storeNameProvider, [](const QString &) {});
        QCOMPARE(c.read(storeNameProvider), QStringLiteral("none"));
        c.notifier(sessionUserProvider)->signIn(7);
        QCOMPARE(c.read(storeNameProvider), QStringLiteral("store 7"));
        c.notifier(sessionUserProvider)->signOut();
        QCOMPARE(c.read(storeNameProvider), QStringLiteral("none"));
        c.notifier(sessionUserProvider)->signIn(7);
        c.notifier(sessionUserProvider)->signIn(9);
        QCOMPARE(c.read(storeNameProvider), QStringLiteral("store 9"));
        // On the switch from 7 to 9, "close 7" comes before "open 9": the old build's callbacks
        // run before the new build starts. Signing out adds just a "close".
        QCOMPARE(g_log, (std::vector<std::string>{"open 7", "close 7", "open 7", "close 7", "open 9"}));
        QCOMPARE(g_stores.size(), size_t(3));
        QVERIFY(g_stores[0] != g_stores[1]); // the same user again gets a new instance
        QVERIFY(g_stores[1]->closed);
        QVERIFY(!g_stores[2]->closed);
        c.dispose();
        // Disposing the container runs the callback of the current build too, so the last store is
        // closed even without a sign-out.
        QVERIFY(g_stores[2]->closed);
    }

    void overrides()
    {
        ProviderContainer c;
        c.overrideWithValue(leafProvider, 40);
        // The dependent computes from the overriding value: 40 + 1.
        QCOMPARE(c.read(middleProvider), 41);

        // Changes only the initial state; increment is inherited, so it goes from 100 to 101
        // below.
        class FixedCounter : public CounterController {
        public:
            int build(Ref &) override { return 100; }
        };
        c.overrideWith(counterProvider, [] { return std::make_shared<FixedCounter>(); });
        // 100 is even, so the text alone would not show that the override took effect; the read of
        // 101 does.
        QCOMPARE(c.read(parityTextProvider), QStringLiteral("even"));
        c.notifier(counterProvider)->increment();
        QCOMPARE(c.read(counterProvider), 101);

        c.overrideFamily(labelProvider, [](Ref &, int key) { return QStringLiteral("fake %1").arg(key); });
        QCOMPARE(c.read(labelProvider(2)), QStringLiteral("fake 2"));

        // Another container is untouched by these overrides.
        ProviderContainer other;
        // Same provider object and key as in the first container, but overrides are kept per
        // container, so the original function builds the value.
        QCOMPARE(other.read(labelProvider(2)), QStringLiteral("label 2"));
        QCOMPARE(other.read(middleProvider), 2);
    }

    void overrideOfABuiltProviderRebuildsItsDependents()
    {
        ProviderContainer c;
        QString last;
        auto sub = c.listen(storeNameProvider, [&](const QString &v) { last = v; });
        // Set after the chain was built with no store. The listener must hear of it without a
        // read, which is why last is checked first.
        c.overrideWithValue(storeProvider, std::make_shared<Store>(3));
        QCOMPARE(last, QStringLiteral("store 3"));
        QCOMPARE(c.read(storeNameProvider), QStringLiteral("store 3"));
    }

    void refAfterDisposal()
    {
        // Declared before the container so that it outlasts it, and filled by the build function
        // to keep a handle beyond the build's own life.
        Ref kept;
        const Provider<int> capturing{"capturing", [&kept](Ref &ref) {
                                          kept = ref;
                                          return 1;
                                      }};
        ProviderContainer c;
        QCOMPARE(c.read(capturing), 1);
        QVERIFY(kept.mounted());
        c.invalidate(capturing);
        // With no listener, invalidating ends the old build without starting another. A rebuild
        // would have assigned a new, mounted handle to this variable.
        QVERIFY(!kept.mounted());
        // A finished build can no longer take on dependencies, and trying to is reported as a
        // logic error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, kept.watch(counterProvider));
        // A callback registered by a gone build runs at once instead of leaking.
        bool ran = false;
        kept.onDispose([&] { ran = true; });
        QVERIFY(ran);
    }

    void invalidateSelfDuringBuildRebuildsOnceMore()
    {
        const Provider<int> once{"once", [](Ref &ref) {
                                     ++g_builds;
                                     // Only the first build asks for another, otherwise the
                                     // rebuilding would never end. The first run returns 1, the
                                     // second 2. This needs the counter to start from zero.
                                     if (g_builds == 1)
                                         ref.invalidateSelf();
                                     return g_builds;
                                 }};
        ProviderContainer c;
        auto sub = c.listen(once, [](const int &) {});
        // Exactly 2: a 1 would mean the request made during the build was lost, a 3 that it was
        // carried out twice.
        QCOMPARE(c.read(once), 2);
    }

    void selfWatchIsAnError()
    {
        // The build function needs the address of the provider it belongs to, so it goes through
        // this pointer, which is set before the first read.
        const Provider<int> *self = nullptr;
        const Provider<int> loop{"loop", [&self](Ref &ref) { return ref.watch(*self) + 1; }};
        self = &loop;
        ProviderContainer c;
        // The cycle has to be detected and thrown as an error; following it would recurse without
        // end.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, c.read(loop));
    }
};

// Creates a QCoreApplication without a GUI, which spinOnce and the path lookup for the child
// process both depend on.
QTEST_GUILESS_MAIN(TestStateProviders)
#include "tst_state_providers.moc"
