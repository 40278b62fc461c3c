// One device position: the recent cache before a fresh fix, the fix within its time limit,
// the older cache before giving up, the permission asked once, and the checks every position
// passes. Time is a fake clock.
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "platform/device_location.h"
#include "support/test_support.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Milliseconds, like every age and timestamp here: 10 * kMinute is 600,000.
constexpr qint64 kMinute = 60'000;

// Stands in for the system's location service and answers from its public fields, so a test sets
// them before calling locate(). The two counters show afterwards whether permission or a fresh fix
// was asked for.
class ScriptedGeo final : public GeoPlatform {
public:
    explicit ScriptedGeo(FakeClock &clock) : m_clock(clock) {}
    bool enabled = true;
    GeoPermission current = GeoPermission::WhileInUse;
    // Replaces the current permission once requestPermission() runs. A test of a refusal has to
    // set both fields, or the request turns the refusal into a grant.
    GeoPermission afterRequest = GeoPermission::WhileInUse;
    std::optional<GeoFix> last;
    // Left empty, it makes currentFix() throw; an empty last just means there is no cache.
    std::optional<GeoFix> fresh;
    qint64 freshDelayMs = 0;
    int requests = 0;
    int fixes = 0;

    QCoro::Task<bool> serviceEnabled() override { co_return enabled; }
    QCoro::Task<GeoPermission> permission() override { co_return current; }
    QCoro::Task<GeoPermission> requestPermission() override
    {
        ++requests;
        current = afterRequest;
        co_return current;
    }
    QCoro::Task<std::optional<GeoFix>> lastKnown() override { co_return last; }
    // The limit passed in is ignored, so a slow fix stays slow and the giving up has to come from
    // DeviceLocation.
    QCoro::Task<GeoFix> currentFix(int) override
    {
        ++fixes;
        // The sleep is on the fake clock, so it ends only when a test advances that clock. With no
        // delay the fix answers without suspending.
        if (freshDelayMs > 0)
            co_await m_clock.sleepFor(std::chrono::milliseconds(freshDelayMs));
        if (!fresh)
            throw std::runtime_error("no fix");
        co_return *fresh;
    }

private:
    FakeClock &m_clock;
};

// Member order matters: geo and location both use the clock, so it is declared first, built first
// and destroyed last.
struct Rig {
    FakeClock clock;
    std::shared_ptr<ScriptedGeo> geo = std::make_shared<ScriptedGeo>(clock);
    DeviceLocation location{geo, clock};
    // A fix given up at the time-out still runs to its end in the background; let it, so
    // no suspended fix outlives the clock it sleeps on.
    ~Rig()
    {
        // One minute is well past the longest scripted delay of 11 s, so the sleeping fix wakes
        // here, while the members it uses still exist.
        clock.advance(std::chrono::minutes(1));
        QCoreApplication::processEvents();
    }
    // Stamps the fix ageMs before the fake present, at the moment of the call. Time that locate()
    // lets pass afterwards makes it older still.
    GeoFix fix(qint64 ageMs, double accuracy, double lat = 31.2, double lon = 121.4) const
    {
        return GeoFix{lat, lon, accuracy, clock.nowMs() - ageMs};
    }
    // The answer, or the failure's code.
    QString locate()
    {
        bool done = false;
        QString answer;
        // The coroutine reaches done and answer through the closure's references, so the closure
        // is kept in a named variable. A temporary one would be gone before the coroutine resumed.
        auto run = [&]() -> QCoro::Task<> {
            try {
                const CommunityPosition p = co_await location.current();
                // arg() prints a double in its shortest form with up to six significant digits, so
                // 31.0 reads "31" and 30.1 reads "30.1". The expected strings depend on that.
                answer = QStringLiteral("%1,%2").arg(p.latitude).arg(p.longitude);
            } catch (const ApiException &e) {
                // Another exception type would stay in the task and leave done false, so the test
                // would read "still running" instead of a code.
                answer = e.code();
            }
            done = true;
        };
        auto task = run();
        // Each turn runs waiting events first and then moves the clock by one second. Twenty turns
        // give 20 s of fake time, enough for the 10 s limit to pass, with no real waiting.
        for (int i = 0; i < 20 && !done; ++i) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(1000));
        }
        return done ? answer : QStringLiteral("still running");
    }
};

} // namespace

class TstDeviceLocation : public QObject {
    Q_OBJECT

private slots:
    void acceptFixChecks_data()
    {
        QTest::addColumn<qint64>("fixTime");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<bool>("accepted");
        // acceptFixChecks() repeats this value as its present. The two must stay equal, because
        // every row's time is relative to it.
        const qint64 now = 1'700'000'000'000;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("fresh") << now - 5 * kMinute << 31.0 << 121.0 << 100.0 << true;
        // The limit itself still passes: an age of 600,000 ms is accepted, and 600,001 ms in the
        // next row is refused.
        QTest::newRow("at the age limit") << now - 10 * kMinute << 31.0 << 121.0 << 100.0 << true;
        QTest::newRow("too old") << now - 10 * kMinute - 1 << 31.0 << 121.0 << 100.0 << false;
        QTest::newRow("20 min in the future") << now + 20 * kMinute << 31.0 << 121.0 << 100.0 << false;
        QTest::newRow("latitude 91") << now << 91.0 << 121.0 << 100.0 << false;
        QTest::newRow("longitude -181") << now << 31.0 << -181.0 << 100.0 << false;
        // NaN compares false with everything, so a check that only asks whether a value lies
        // outside the range would let it through.
        QTest::newRow("NaN latitude") << now << nan << 121.0 << 100.0 << false;
        QTest::newRow("infinite longitude") << now << 31.0 << inf << 100.0 << false;
        QTest::newRow("negative accuracy") << now << 31.0 << 121.0 << -1.0 << false;
        QTest::newRow("NaN accuracy") << now << 31.0 << 121.0 << nan << false;
        QTest::newRow("25 km") << now << 31.0 << 121.0 << 25'000.0 << false;
        QTest::newRow("20 km") << now << 31.0 << 121.0 << 20'000.0 << true;
    }
    void acceptFixChecks()
    {
        QFETCH(qint64, fixTime);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, accuracy);
        QFETCH(bool, accepted);
        const qint64 now = 1'700'000'000'000;
        QCOMPARE(acceptFix(fixTime, 10 * kMinute, now, latitude, longitude, accuracy, 20'000).has_value(), accepted);
    }

    void positionIsRoundedToThreeDecimals()
    {
        // 31.23456 times 1000 is 31234.56, which rounds up to 31235; 121.47149 gives 121471.49,
        // which rounds down to 121471.
        const Json json = CommunityPosition{31.23456, 121.47149}.toJson();
        QCOMPARE(json["latitude"].get<double>(), 31.235);
        QCOMPARE(json["longitude"].get<double>(), 121.471);
        const CommunityPosition nearZero{-0.0005, 0.0005};
        QCOMPARE(nearZero.toJson()["latitude"].get<double>(), -0.001); // half away from zero
        QVERIFY(parseFixedPosition(QStringLiteral("31.2304,121.4737")) == (CommunityPosition{31.2304, 121.4737}));
        QVERIFY(!parseFixedPosition(QStringLiteral("91,0")));
        QVERIFY(!parseFixedPosition(QStringLiteral("31.2")));
    }

    // The cache and the fresh fix carry different coordinates, so the answer itself tells which
    // source was used.
    void sourcesInOrder()
    {
        {
            Rig rig; // a recent, coarse cache answers without a fix
            rig.geo->last = rig.fix(20 * kMinute, 5000, 30.1, 120.1);
            rig.geo->fresh = rig.fix(0, 10, 31.0, 121.0);
            QCOMPARE(rig.locate(), QStringLiteral("30.1,120.1"));
            QCOMPARE(rig.geo->fixes, 0);
        }
        {
            Rig rig; // 40 minutes is too old for the first look: a fix is asked
            rig.geo->last = rig.fix(40 * kMinute, 5000, 30.1, 120.1);
            rig.geo->fresh = rig.fix(0, 10, 31.0, 121.0);
            QCOMPARE(rig.locate(), QStringLiteral("31,121"));
            QCOMPARE(rig.geo->fixes, 1);
        }
        {
            // The fix arrives in time but fails the accuracy check, and the caller still gets the
            // time-out code.
            Rig rig; // a 25 km fix is refused; without a cache, no position
            rig.geo->fresh = rig.fix(0, 25'000);
            QCOMPARE(rig.locate(), QStringLiteral("LOCATION_TIMEOUT"));
        }
        {
            Rig rig; // … but a 2-hour, 40 km cache then answers
            rig.geo->fresh = rig.fix(0, 25'000);
            rig.geo->last = rig.fix(120 * kMinute, 40'000, 29.5, 119.5);
            QCOMPARE(rig.locate(), QStringLiteral("29.5,119.5"));
        }
        {
            Rig rig; // a fix that takes 11 s is given up at 10 s: the 3-hour cache answers
            // This fix would pass every check, so only its delay can make the cache answer.
            rig.geo->fresh = rig.fix(0, 10, 31.0, 121.0);
            rig.geo->freshDelayMs = 11'000;
            rig.geo->last = rig.fix(170 * kMinute, 100, 28.0, 118.0);
            QCOMPARE(rig.locate(), QStringLiteral("28,118"));
        }
        {
            Rig rig; // a fix stamped 20 minutes ahead is refused
            GeoFix ahead = rig.fix(0, 10);
            ahead.timestampMs += 20 * kMinute;
            rig.geo->fresh = ahead;
            QCOMPARE(rig.locate(), QStringLiteral("LOCATION_TIMEOUT"));
        }
    }

    void serviceAndPermission()
    {
        {
            Rig rig;
            // Permission keeps its granted default, so the failure can come only from the service
            // switch.
            rig.geo->enabled = false;
            QCOMPARE(rig.locate(), QStringLiteral("LOCATION_DISABLED"));
        }
        {
            Rig rig; // denied: asked exactly once
            rig.geo->current = GeoPermission::Denied;
            rig.geo->afterRequest = GeoPermission::Denied;
            QCOMPARE(rig.locate(), QStringLiteral("LOCATION_DENIED"));
            QCOMPARE(rig.geo->requests, 1);
        }
        {
            Rig rig; // denied forever: never asked again
            // afterRequest still grants access, so a request made by mistake would show up in the
            // counter and change the answer.
            rig.geo->current = GeoPermission::DeniedForever;
            QCOMPARE(rig.locate(), QStringLiteral("LOCATION_DENIED"));
            QCOMPARE(rig.geo->requests, 0);
        }
        {
            Rig rig; // granted when asked
            rig.geo->current = GeoPermission::Denied;
            rig.geo->afterRequest = GeoPermission::Always;
            // The position arrives only if the permission returned by the request is used, not the
            // one read before it.
            rig.geo->fresh = rig.fix(0, 10, 31.0, 121.0);
            QCOMPARE(rig.locate(), QStringLiteral("31,121"));
        }
        {
            FakeClock clock; // this desktop: the service is off
            DeviceLocation desktop(unavailableGeoPlatform(), clock);
            QVERIFY_THROWS_EXCEPTION(ApiException, runTask(desktop.current()));
            DeviceLocation fixed(fixedGeoPlatform(31.2304, 121.4737, clock), clock);
            QVERIFY(runTask(fixed.current()) == (CommunityPosition{31.2304, 121.4737}));
        }
    }
};

QTEST_MAIN(TstDeviceLocation)
#include "tst_device_location.moc"
