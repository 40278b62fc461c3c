// The updater against the fake service: the release feed, the trusted-link rule, the
// streamed download with its length, time-out and signature checks, the installer hand-off,
// and the controller's stages. Signatures come from Debian's minisign with a key made here.
#include "core/api/format_exception.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "handlers_updates.h"
#include "state/updates/update_state.h"
#include "state/updates/windows_updater.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace velmora;
using velmora::fake::FakeReleases;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

// A minisign key pair in a temporary folder, and signatures made with it.
class Signer {
public:
    // Makes the key pair at once, so publicKey() and sign() can be called in either order
    // afterwards. The folder must already exist and has to last as long as the signer, which reads
    // its files again on later calls.
    explicit Signer(const QString &folder) : m_folder(folder)
    {
        // -W leaves the secret key without a password. Neither this run nor the later signing then
        // asks for one, which matters because run() gives minisign no input to answer with.
        run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), path("key.pub"), QStringLiteral("-s"),
             path("key.sec")});
    }
    // The public-key file, base64-encoded as a whole.
    QString publicKey() const { return QString::fromLatin1(read(path("key.pub")).toBase64()); }
    // The signature file of `bytes` with "version:" + `version` in its trusted comment, base64-encoded.
    QString sign(const QByteArray &bytes, const QString &version)
    {
        // The counter gives each call its own file: payload-1, then payload-2. Offering a second
        // release therefore does not overwrite the payload or the signature of the first.
        const QString file = path("payload-" + QString::number(++m_count));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write the payload");
        // Closing writes out what is still buffered. minisign opens the file by name from another
        // process and could otherwise sign a truncated payload.
        out.close();
        // The text after -t is the trusted comment, which minisign signs along with the payload.
        // This lets a test make a valid signature that names a different version. A tab separates
        // the two fields.
        run({QStringLiteral("-S"), QStringLiteral("-s"), path("key.sec"), QStringLiteral("-m"), file,
             QStringLiteral("-x"), file + ".minisig", QStringLiteral("-t"),
             QStringLiteral("timestamp:1765000000\tversion:") + version});
        return QString::fromLatin1(read(file + ".minisig").toBase64());
    }

private:
    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file));
        return in.readAll();
    }
    // Blocks until minisign has ended and aborts the whole test program if it cannot start,
    // crashes, returns a code other than 0 or takes longer than 20 seconds. No caller has to
    // handle an error, but minisign must be on the search path.
    static void run(const QStringList &arguments)
    {
        QProcess p;
        // A prompt would read the end of input at once instead of waiting on the terminal of
        // whoever runs the tests.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("minisign"), arguments);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qFatal("minisign failed: %s", p.readAllStandardError().constData());
    }
    QString m_folder;
    int m_count = 0;
};

// A repeatable pattern, so the written file can be compared byte for byte. Byte i is (31 * i + 7)
// mod 256: 7, 38, 69 and so on. As 31 is odd, the pattern passes through 256 different values
// before it repeats.
QByteArray payloadBytes(int size = 300'000)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    return bytes;
}

// One call of the updater's launcher as the fixture recorded it; no program is started.
struct Launch {
    QString program;
    QStringList arguments;
};

// The fake service, a signer, an updater with the test key and a recording launcher, and a
// container whose controller drives it over a preferences file.
struct Fixture {
    // Declared first and so destroyed last: the keys, the preferences and the update folder lie
    // inside it and are used by members declared further down.
    QTemporaryDir dir;
    FakeService service;
    FakeClock clock;
    std::unique_ptr<Signer> signer;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<WindowsUpdater> updater;
    std::unique_ptr<ProviderContainer> container;
    QList<Launch> launches;
    QList<int> exits;
    int quits = 0;
    // What the recording launcher answers. It is read at the moment of the launch, so a test can
    // change it between two installs without making a new updater.
    bool launchWorks = true;

    // The order matters: the updater needs the address of the running service and the signer's
    // public key, and the container is given the preferences and the updater as they are at that
    // moment.
    explicit Fixture(bool supported = true)
    {
        registerDefaultHandlers(service);
        if (!service.start())
            qFatal("fake service did not start");
        signer = std::make_unique<Signer>(dir.path());
        prefs = Preferences::open(dir.filePath("prefs/preferences.json"));
        makeUpdater(supported, signer->publicKey());
        makeContainer();
    }
    // Replaces only the fixture's updater. The present container goes on using the earlier one, so
    // a test that calls this must call makeContainer() afterwards for the controller to see the
    // change.
    void makeUpdater(bool supported, const QString &key)
    {
        WindowsUpdater::TestSetup setup;
        setup.publicKey = key;
        setup.folder = dir.filePath("data/velmora-update");
        // The lambdas hold the fixture's address, so a fixture must stay where it was made. The
        // call is recorded before the answer is given, which means that a refused launch is in
        // `launches` too.
        setup.launcher = [this](const QString &program, const QStringList &arguments) {
            launches.append({program, arguments});
            return launchWorks;
        };
        // The code is noted and the call returns, so the test process lives on and can look at
        // what the install did.
        setup.exit = [this](int code) { exits.append(code); };
        setup.supported = supported;
        updater = std::make_shared<WindowsUpdater>([this] { ++quits; }, service.baseUrl(), clock, setup);
    }
    // A new container over the same preferences: the app started again.
    void makeContainer()
    {
        // The controller and its state are made anew, and what a test still finds afterwards must
        // have come from the preferences or the updater. A controller pointer fetched earlier does
        // not belong to this container.
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(preferencesProvider, prefs);
        container->overrideWithValue(updateClockProvider, static_cast<Clock *>(&clock));
        container->overrideWithValue(platformUpdaterProvider, std::static_pointer_cast<PlatformUpdater>(updater));
    }
    FakeReleases &releases() { return FakeReleases::of(service); }
    std::shared_ptr<UpdateController> controller() { return container->notifier(updateProvider); }
    UpdateState state() { return container->read(updateProvider); }

    // The feed offers `version` with the payload signed for `signedVersion`.
    void offer(const QString &version, const QByteArray &bytes, const QString &signedVersion = {})
    {
        // The signature covers the bytes passed in here. A test that alters releases().payload
        // afterwards leaves the signature as it was, and that is how a tampered download is made.
        // Without `signedVersion` the signature names the offered version.
        releases().payload = bytes;
        releases().release =
            releases().releaseJson(version, signer->sign(bytes, signedVersion.isEmpty() ? version : signedVersion),
                                   qint64(bytes.size()));
    }
    void checkManually() { runTask(controller()->check(true)); }
};

// For JSON that is known to parse as a release: the optional is dereferenced without a test.
ClientRelease releaseFrom(const Json &json)
{
    return *ClientRelease::fromJson(json);
}

// A state without a reason reads as an empty string, so rows that expect success can state "" and
// share one comparison with the failing rows.
QString reasonOf(const UpdateState &s)
{
    return s.reason.value_or(QString());
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void releaseJson()
    {
        // Fields of the wrong type do not spoil the release: the null notes become empty and the
        // text in size becomes 0. The unknown field is ignored.
        const Json j = parseJson(QByteArray(R"({"version":"2.8.0","notes":null,"url":"u","size":"x",)"
                                            R"("version_code":2080,"signature":"s","extra":1})"));
        const std::optional<ClientRelease> r = ClientRelease::fromJson(j);
        QVERIFY(r);
        QCOMPARE(r->notes, QString());
        QCOMPARE(r->size, 0);
        QCOMPARE(r->versionCode, 2080);
        // Missing text fields are written as empty strings, while the signature is left out of the
        // written form although it was read.
        QCOMPARE(QString::fromStdString(compactJson(r->toJson())),
                 QStringLiteral(R"({"version":"2.8.0","notes":"","pub_date":"","url":"u","size":0,"sha256":"",)"
                                R"("version_code":2080})"));
        // Two inputs that give no release at all: an object holding just a version, and an array
        // where an object is expected.
        QVERIFY(!ClientRelease::fromJson(parseJson(QByteArray(R"({"version":"2.8.0"})"))));
        QVERIFY(!ClientRelease::fromJson(parseJson(QByteArray(R"(["2.8.0"])"))));
    }

    void feedVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("signature");
        QTest::addColumn<bool>("offered");
        // The running version is 2.7.50. The row 2.10.0 proves that parts are compared as numbers:
        // 10 is above 7, while as text "2.10.0" would sort before "2.7.50".
        for (const char *v : {"2.7.51", "2.10.0", "3.0.0"})
            QTest::newRow(v) << QString::fromLatin1(v) << true << true;
        for (const char *v : {"2.7.50", "2.7.5", "02.8.0", "2.8", "2.8.0.1", "2.7.9"})
            QTest::newRow(v) << QString::fromLatin1(v) << true << false;
        QTest::newRow("empty signature") << QStringLiteral("2.8.0") << false << false;
    }
    void feedVersions()
    {
        QFETCH(QString, version);
        QFETCH(bool, signature);
        QFETCH(bool, offered);
        Fixture f;
        // This text was not made by the signer, yet the newer versions carrying it are offered. At
        // this step the signature must merely be present; whether it fits the payload is decided
        // after the download.
        f.releases().release = f.releases().releaseJson(version, signature ? QStringLiteral("c2ln") : QString());
        const std::optional<ClientRelease> r = runTask(f.updater->check());
        QCOMPARE(r.has_value(), offered);
        if (r)
            QCOMPARE(r->version, version);
        // What the service saw of the request. The query is compared as one string, so the order
        // of its parameters is fixed as well.
        const QUrl asked = f.releases().lastFeedUrl;
        QCOMPARE(asked.path(), QStringLiteral("/qel_voip/release/windows"));
        QCOMPARE(asked.query(), QStringLiteral("current_version=2.7.50&target=windows&arch=x86_64"));
        QCOMPARE(f.releases().lastFeedAccept, QByteArray("application/json"));
    }

    // A manual check that fails for any cause shows "network"; an automatic one keeps the state.
    void feedFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A status other than 0 is given to the feed as its answer. Status 0 marks the rows that
        // replace the feed's handler with one sending the raw body.
        QTest::newRow("HTTP 500") << 500 << QByteArray();
        QTest::newRow("HTTP 302") << 302 << QByteArray();
        QTest::newRow("not JSON") << 0 << QByteArray("<html>");
        // The byte 0xff cannot occur in UTF-8, so this body is refused although its JSON structure
        // is complete.
        QTest::newRow("not UTF-8") << 0 << QByteArray("{\"version\":\"\xff\"}");
    }
    void feedFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Fixture f;
        f.releases().feedStatus = status;
        if (status == 0) {
            f.service.onRaw(QStringLiteral("/qel_voip/release/windows"), [body](const QByteArray &, const QUrl &) {
                fake::RawAnswer a;
                a.body = body;
                return a;
            });
        }
        f.checkManually();
        QCOMPARE(f.state().stage, UpdateStage::Failed);
        QCOMPARE(reasonOf(f.state()), QStringLiteral("network"));
        // A failed check must not leave a time behind; automaticChecks() shows a successful one
        // storing it under this key.
        QVERIFY(!f.prefs->contains(QStringLiteral("updates.lastCheck")));
        // The automatic check fails silently.
        runTask(f.controller()->cancel());
        // Taken after the cancel, so the automatic check starts from a state that is not the
        // manual check's result. The whole state is compared, not just its stage.
        const UpdateState before = f.state();
        runTask(f.controller()->check());
        QCOMPARE(f.state(), before);
    }

    void untrustedLinks_data()
    {
        // Each row departs from the service's own link in one point, so a rule that stopped
        // looking at that point would let its row through. %1 is filled with the port the service
        // got.
        QTest::addColumn<QString>("url");
        QTest::newRow("other host") << "http://localhost:%1/qel_voip/release/download?version=2.8.0&platform=windows-x86_64";
        QTest::newRow("other port") << "http://127.0.0.1:1/qel_voip/release/download?version=2.8.0&platform=windows-x86_64";
        QTest::newRow("other scheme") << "https://127.0.0.1:%1/qel_voip/release/download?version=2.8.0&platform=windows-x86_64";
        QTest::newRow("other path") << "http://127.0.0.1:%1/qel_voip/release/download/x?version=2.8.0&platform=windows-x86_64";
        QTest::newRow("other version") << "http://127.0.0.1:%1/qel_voip/release/download?version=2.8.1&platform=windows-x86_64";
        QTest::newRow("other platform") << "http://127.0.0.1:%1/qel_voip/release/download?version=2.8.0&platform=linux";
        // The first version is the right one and the second is not. A rule that read just the
        // first value would accept this link.
        QTest::newRow("version twice") << "http://127.0.0.1:%1/qel_voip/release/download?version=2.8.0&version=2.8.1&platform=windows-x86_64";
    }
    void untrustedLinks()
    {
        QFETCH(QString, url);
        Fixture f;
        Json release = f.releases().releaseJson(QStringLiteral("2.8.0"), QStringLiteral("c2ln"));
        // The "other port" row has no %1, and arg() would print a warning for it, so its link is
        // used as it stands.
        release["url"] = toJson(url.contains(QLatin1String("%1")) ? url.arg(f.service.port()) : url);
        f.releases().release = release;
        f.checkManually();
        QCOMPARE(f.state().stage, UpdateStage::Failed);
        QCOMPARE(reasonOf(f.state()), QStringLiteral("network"));
        // The same link met by a download.
        bool refused = false;
        try {
            // Calls the updater directly, past the check that has already refused the link. This
            // proves that the download applies the rule by itself.
            runTask(f.updater->download(releaseFrom(release), {}));
        } catch (const FormatException &e) {
            refused = e.message() == QLatin1String("Untrusted update link");
        }
        QVERIFY(refused);
        // Still 0 after both attempts: the link was refused before a request for the installer
        // reached the service.
        QCOMPARE(f.releases().downloads, 0);
    }

    void downloads_data()
    {
        QTest::addColumn<int>("delivery");
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("reason");
        using D = FakeReleases::Delivery;
        const int ready = int(UpdateStage::Ready);
        const int failed = int(UpdateStage::Failed);
        QTest::newRow("whole") << int(D::Whole) << "" << ready << "";
        QTest::newRow("no length") << int(D::NoLength) << "" << ready << "";
        // The reasons tell the causes apart: a byte count that does not match gives "untrusted", a
        // signature that does not fit the bytes, key or version gives "verify", and a redirect
        // gives "network".
        QTest::newRow("short body") << int(D::Short) << "" << failed << "untrusted";
        QTest::newRow("no length, other bytes") << int(D::NoLength) << "bytes" << failed << "verify";
        QTest::newRow("other key") << int(D::Whole) << "key" << failed << "verify";
        QTest::newRow("other bytes") << int(D::Whole) << "bytes" << failed << "verify";
        QTest::newRow("other version") << int(D::Whole) << "version" << failed << "verify";
        // Sent without a length, so no header can give the mismatch away beforehand. The count of
        // received bytes has to show it: 299,999 are announced and 300,000 arrive.
        QTest::newRow("larger than announced") << int(D::NoLength) << "size" << failed << "untrusted";
        QTest::newRow("redirect") << int(D::Redirect) << "" << failed << "network";
    }
    void downloads()
    {
        QFETCH(int, delivery);
        QFETCH(QString, tamper);
        QFETCH(int, stage);
        QFETCH(QString, reason);
        Fixture f;
        const QByteArray bytes = payloadBytes();
        // For "version" the signature is genuine and fits the bytes, but it names 2.8.1 while the
        // feed offers 2.8.0. Passing off one signed release as another must fail.
        f.offer(QStringLiteral("2.8.0"), bytes, tamper == QLatin1String("version") ? QStringLiteral("2.8.1") : QString());
        // Flips the lowest bit of one byte after signing: 1000 * 31 + 7 is 31007, which gives byte
        // 31, and it becomes 30. The length stays the same, so the signature alone can reveal the
        // change.
        if (tamper == QLatin1String("bytes"))
            f.releases().payload[1000] = char(f.releases().payload[1000] ^ 1);
        if (tamper == QLatin1String("size"))
            (*f.releases().release)["size"] = bytes.size() - 1;
        // The updater now trusts a key that did not sign the payload. The other signer and its
        // folder may go at the end of the block, as the key has been passed on as text.
        if (tamper == QLatin1String("key")) {
            QTemporaryDir other;
            f.makeUpdater(true, Signer(other.path()).publicKey());
            f.makeContainer();
        }
        f.releases().delivery = FakeReleases::Delivery(delivery);
        // The redirect points at the link that is otherwise accepted, so the row fails because of
        // the redirect itself and not because of its target.
        f.releases().redirectTo = f.releases().downloadUrl(QStringLiteral("2.8.0"));
        f.checkManually();
        QCOMPARE(f.state().stage, UpdateStage::Available);
        runTask(f.controller()->download());
        const UpdateState s = f.state();
        QCOMPARE(int(s.stage), stage);
        QCOMPARE(reasonOf(s), reason);
        QCOMPARE(s.release->version, QStringLiteral("2.8.0"));
        const QString file = QDir(f.updater->folder()).filePath(QStringLiteral("velmora-2.8.0-setup.exe"));
        if (s.stage != UpdateStage::Ready) {
            // After a failure the updater holds nothing that could be installed, while the
            // controller's state still carries the release.
            QCOMPARE(runTask(f.updater->status()).phase, UpdatePhase::Idle);
            return;
        }
        // Without a length from the server the state reports 0 for both numbers, even though the
        // feed announced a size and the file is complete.
        const qint64 total = delivery == int(FakeReleases::Delivery::NoLength) ? 0 : bytes.size();
        QCOMPARE(s.received, total);
        QCOMPARE(s.total, total);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
        // Masks out the read bits of the group and of others; both must be off, so other users
        // cannot list the update folder.
        QCOMPARE(QFileInfo(f.updater->folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }

    void install()
    {
        Fixture f;
        f.offer(QStringLiteral("2.8.0"), payloadBytes());
        f.checkManually();
        runTask(f.controller()->download());
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        // During a call nothing happens.
        QCOMPARE(runTask(f.controller()->install(true)), false);
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        QVERIFY(f.launches.isEmpty());
        // The same controller goes on to install once there is no call: the refused attempt before
        // it left the stage at Ready and used nothing up.
        QCOMPARE(runTask(f.controller()->install(false)), true);
        QCOMPARE(f.launches.size(), 1);
        QCOMPARE(f.launches[0].program,
                 QDir::toNativeSeparators(QDir(f.updater->folder()).filePath("velmora-2.8.0-setup.exe")));
        QCOMPARE(f.launches[0].arguments, (QStringList{"/P", "/UPDATE", "/R"}));
        // A started installer leads to both hooks running once: the quit callback and then, as
        // recorded here, an exit with code 0.
        QCOMPARE(f.quits, 1);
        QCOMPARE(f.exits, QList<int>{0});
    }

    void installFailures()
    {
        Fixture f;
        f.offer(QStringLiteral("2.8.0"), payloadBytes(1000));
        f.checkManually();
        runTask(f.controller()->download());
        // The installer does not start.
        f.launchWorks = false;
        // The result is true although the launcher refused: it says that the install was
        // attempted, not that it worked. The failure is found in the state's reason, and the app
        // does not quit.
        QVERIFY(runTask(f.controller()->install(false)));
        QCOMPARE(reasonOf(f.state()), QStringLiteral("installer"));
        QCOMPARE(f.quits, 0);
        // The verified file was swapped before it was started.
        runTask(f.controller()->retry());
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        const QString file = QDir(f.updater->folder()).filePath("velmora-2.8.0-setup.exe");
        // Makes the file writable first, so that the append works whatever permissions the
        // download gave it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile swapped(file);
        QVERIFY(swapped.open(QIODevice::WriteOnly | QIODevice::Append));
        // One extra byte is enough. The launcher would succeed from here on, so the failure that
        // follows must come from checking the file again just before the start.
        swapped.write("x");
        swapped.close();
        f.launchWorks = true;
        runTask(f.controller()->install(false));
        QCOMPARE(reasonOf(f.state()), QStringLiteral("installer"));
        // The single launch is the refused one from the first part: the altered file did not get
        // as far as the launcher.
        QVERIFY(f.launches.size() == 1 && f.exits.isEmpty());
        // Nothing downloaded: "missing".
        runTask(f.updater->cancel());
        QCOMPARE(runTask(f.updater->install()).message, std::optional<QString>(QStringLiteral("missing")));
    }

    void stall()
    {
        Fixture f;
        f.offer(QStringLiteral("2.8.0"), payloadBytes());
        f.releases().delivery = FakeReleases::Delivery::Stall;
        f.checkManually();
        auto controller = f.controller();
        // The task is kept and not yet waited for, because the download can end only after the
        // test has moved the clock.
        auto download = controller->download();
        // The head has come: the gap timer replaced the head timer.
        QTRY_VERIFY(f.clock.nextDueInMs() > WindowsUpdater::headTimeout.count());
        // Two steps around the limit for a gap in the stream: after 59 seconds the download must
        // still run, after 61 it must have failed. Nothing waits in real time.
        f.clock.advance(std::chrono::seconds(59));
        // Gives a time-out that fired too early the chance to show in the state before the stage
        // is compared.
        QCoreApplication::processEvents();
        QCOMPARE(f.state().stage, UpdateStage::Downloading);
        f.clock.advance(std::chrono::seconds(2));
        runTask(std::move(download));
        QCOMPARE(f.state().stage, UpdateStage::Failed);
        QCOMPARE(reasonOf(f.state()), QStringLiteral("network"));
        f.service.releaseHeld();
    }

    void cancelMidDownload()
    {
        Fixture f;
        f.offer(QStringLiteral("2.8.0"), payloadBytes());
        f.releases().delivery = FakeReleases::Delivery::Stall;
        f.checkManually();
        auto controller = f.controller();
        QList<UpdateStage> seen;
        // Attached after the check, so the Available stage which that check produced is not in the
        // list and the count below starts from nothing.
        auto sub = f.container->listen(updateProvider, [&seen](const UpdateState &s) { seen.append(s.stage); });
        auto download = controller->download();
        QTRY_VERIFY(f.clock.nextDueInMs() > WindowsUpdater::headTimeout.count());
        runTask(controller->cancel());
        QCOMPARE(f.state().stage, UpdateStage::Available);
        QCOMPARE(f.state().release->version, QStringLiteral("2.8.0"));
        QVERIFY(!QFileInfo::exists(f.updater->folder()));
        // Runs the cancelled download to its end before the list is judged; a late result that
        // overwrote the state would otherwise go unnoticed.
        runTask(std::move(download));
        // The download's own end changed nothing.
        QCOMPARE(seen.last(), UpdateStage::Available);
        QCOMPARE(seen.count(UpdateStage::Available), 1);
        QCOMPARE(f.state().stage, UpdateStage::Available);
        f.service.releaseHeld();
    }

    void automaticChecks()
    {
        Fixture f;
        auto controller = f.controller();
        QVERIFY(controller->isDue()); // never asked
        f.offer(QStringLiteral("2.8.0"), payloadBytes(100));
        runTask(controller->check());
        QCOMPARE(f.state().stage, UpdateStage::Available);
        // The fake clock moves only when told to, so the stored time can be compared exactly.
        QCOMPARE(f.prefs->integer(QStringLiteral("updates.lastCheck")), std::optional<qint64>(f.clock.nowMs()));
        // One millisecond short of the interval the check is not due; with the next millisecond it
        // is. The limit itself counts as due.
        f.clock.advance(std::chrono::milliseconds(UpdateController::checkIntervalMs - 1));
        QVERIFY(!controller->isDue());
        f.clock.advance(std::chrono::milliseconds(1));
        QVERIFY(controller->isDue());
        // An answer without a release drops the known one.
        f.releases().release.reset();
        runTask(controller->check());
        QCOMPARE(f.state(), UpdateState{});
        // 204 on a manual check: up to date.
        f.checkManually();
        QCOMPARE(f.state().stage, UpdateStage::Latest);
        // In the background the automatic check does not ask.
        controller->setActive(false);
        const int asked = f.releases().feedRequests;
        runTask(controller->check());
        QCOMPARE(f.releases().feedRequests, asked);
    }

    void busyStagesSkipChecks()
    {
        Fixture f;
        f.offer(QStringLiteral("2.8.0"), payloadBytes(100));
        f.checkManually();
        runTask(f.controller()->download());
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        // Ready is a stage that a new check could spoil by dropping the verified installer.
        // Neither the manual nor the automatic check may reach the feed, so the count must stay.
        const int asked = f.releases().feedRequests;
        f.checkManually();
        runTask(f.controller()->check());
        QCOMPARE(f.releases().feedRequests, asked);
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        // After a restart the installer is not known: idle.
        f.makeUpdater(true, f.signer->publicKey());
        f.makeContainer();
        runTask(f.controller()->restore());
        QCOMPARE(f.state(), UpdateState{});
    }

    void promptOncePerVersion()
    {
        Fixture f;
        f.offer(QStringLiteral("2.8.0"), payloadBytes(100));
        f.checkManually();
        QVERIFY(f.controller()->shouldPrompt());
        f.controller()->markDismissed();
        QVERIFY(!f.controller()->shouldPrompt());
        // The app starts again and finds the same release.
        f.makeContainer();
        // The new controller has no memory of the dismissal, so the answer below must come from
        // the preferences. The dismissal belongs to 2.8.0, and 2.8.1 prompts again.
        runTask(f.controller()->check());
        QCOMPARE(f.state().stage, UpdateStage::Available);
        QVERIFY(!f.controller()->shouldPrompt());
        f.offer(QStringLiteral("2.8.1"), payloadBytes(100));
        runTask(f.controller()->check());
        QVERIFY(f.controller()->shouldPrompt());
    }

    void unsupported()
    {
        Fixture f(false);
        // A newer release is waiting in the feed, so the idle state and the 0 requests come from
        // the missing support and not from there being nothing to find.
        f.offer(QStringLiteral("2.8.0"), payloadBytes(100));
        QVERIFY(!f.controller()->supported());
        f.checkManually();
        runTask(f.controller()->restore());
        QCOMPARE(f.state(), UpdateState{});
        QCOMPARE(f.releases().feedRequests, 0);
    }

    void removalFollowsNoLinks()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath("outside");
        QVERIFY(QDir().mkpath(outside));
        QFile keep(QDir(outside).filePath("keep"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        const QString folder = dir.filePath("velmora-update");
        QVERIFY(QDir().mkpath(folder));
        // The link leads from the folder to be removed to one beside it. A removal that went
        // through links would delete `keep`.
        QVERIFY(QFile::link(outside, QDir(folder).filePath("planted")));
        QVERIFY(removeFolderTree(folder));
        QVERIFY(QFile::exists(keep.fileName()));
        // A planted link in place of the folder is replaced by a private folder.
        QVERIFY(QFile::link(outside, folder));
        makeFreshUpdateFolder(folder);
        QVERIFY(!QFileInfo(folder).isSymLink());
        QVERIFY(QFile::exists(keep.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
