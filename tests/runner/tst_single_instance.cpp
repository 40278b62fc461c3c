/*
 * Checks that one running instance owns a runtime folder and that later starts hand over their
 * link and leave. A lock decides who is first; the others write a frame with a tag, a length and
 * the link to the first one's socket and get a single byte back, 1 for handled and 0 for refused.
 * Some cases start the real executable, others speak to the socket directly to send what it would
 * not. The first instance lives in the test's own thread, so it answers only while the test's
 * event loop runs: QTRY waits keep it responsive and blocking waits make it look hung.
 */
#include "linux/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace velmora::runner;

namespace {

// A first instance held by the test; later starts are the real executable.
struct FirstInstance {
    // Declared before instance, which is built from its path, and removed only after instance is
    // gone.
    QTemporaryDir folder;
    SingleInstance instance{folder.path()};
    QByteArrayList links;
    int activations = 0;

    FirstInstance()
    {
        // The return value becomes the answer on the socket. True here means that valid links are
        // reported as handled.
        instance.setLinkHandler([this](const QByteArray &link) {
            links.append(link);
            return true;
        });
        instance.setActivationHandler([this] { ++activations; });
    }

    // Returns without waiting for the process, and the caller owns the result. The environment
    // points the executable to this fixture's folder, so both look for the same lock and socket.
    // The offscreen platform lets it run without a display.
    QProcess *start(const QStringList &arguments)
    {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", folder.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/" VELMORA_RUNNER_BINARY), arguments);
        return process;
    }
};

QByteArray frame(quint32 tag, const QByteArray &payload)
{
    // Left uninitialised because the two writes below fill all eight bytes.
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian<quint32>(tag, bytes.data());
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyOneClaims()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        // The same folder in the same process: the claim must fail even though both objects share
        // a process id.
        SingleInstance second(folder.path());
        QVERIFY(!second.claim());
        // Other users must be able neither to read from the socket nor to write to it.
        QCOMPARE(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
    }

    // A runtime folder the system refuses (here a file in its place): the lock and the socket
    // go to a private folder in the user's cache, not to the current or temporary folder.
    void aRefusedRuntimeFolderFallsBackToAPrivateOne()
    {
        QTemporaryDir root;
        QFile blocker(root.filePath(QStringLiteral("runtime")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString cache = root.filePath(QStringLiteral("cache"));
        // Left open to others by an earlier run: made private before use.
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/com.kestrio.velmora")));
        QFile::setPermissions(cache + QStringLiteral("/com.kestrio.velmora"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                  QFile::ExeOther);
        // Keeps the old values, since the environment is shared with the cases that run
        // afterwards.
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_RUNTIME_DIR", blocker.fileName().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
        {
            // Built without a folder, so both work it out from the environment, which therefore
            // has to be changed first. The inner scope destroys them before the variables are put
            // back.
            SingleInstance first;
            SingleInstance second;
            const QString socket = first.socketPath();
            QVERIFY2(socket.startsWith(cache + QLatin1Char('/')), qPrintable(socket));
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            // Looks at the folder, not the socket: the read and search rights given to others
            // above must be gone.
            QCOMPARE(QFileInfo(QFileInfo(socket).path()).permissions() & others, QFile::Permissions());
            QVERIFY(first.claim());
            QVERIFY(!second.claim());
            QVERIFY(QFileInfo::exists(socket));
        }
        const auto restore = [](const char *name, const QByteArray &value) {
            // An unset variable was read as a null array and is unset again, because an empty
            // value is not the same as none.
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        };
        restore("XDG_RUNTIME_DIR", oldRuntime);
        restore("XDG_CACHE_HOME", oldCache);
        // A relative path, so this looks for a stray lock file in the current folder.
        QVERIFY(!QFileInfo::exists(QStringLiteral("com.kestrio.velmora.lock")));
    }

    void laterStartForwardsItsLinkAndExits()
    {
        FirstInstance first;
        QVERIFY(first.instance.claim());
        QElapsedTimer clock;
        clock.start();
        // The first argument contains spaces and is skipped, the second is the first valid link,
        // and the third is ignored. Exactly one link should arrive.
        std::unique_ptr<QProcess> second(first.start(
            {"mireldovra://login/not a link", "mireldovra://login/abc", "mireldovra://login/def"}));
        // Runs the event loop while waiting, which the first instance needs in order to accept the
        // connection and answer.
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(first.links, QByteArrayList{"mireldovra://login/abc"});
        QCOMPARE(first.activations, 1);

        // Without a link only the activation arrives.
        std::unique_ptr<QProcess> third(first.start({}));
        QTRY_COMPARE_WITH_TIMEOUT(third->state(), QProcess::NotRunning, 10000);
        QCOMPARE(third->exitCode(), 0);
        // Waits instead of comparing at once, as the activation may be handled only after the
        // process has gone.
        QTRY_COMPARE(first.activations, 2);
        // Still the one link from the earlier start.
        QCOMPARE(first.links.size(), 1);
    }

    // The test's event loop does not run: the first instance reads nothing.
    void laterStartGivesUpOnAHungFirst()
    {
        FirstInstance first;
        QVERIFY(first.instance.claim());
        // The forward's own time, without the start of a process, which a busy machine
        // stretches past a second.
        SingleInstance later(first.folder.path());
        // Forwarding is for an instance that failed to claim, so this one has to lose first.
        QVERIFY(!later.claim());
        QElapsedTimer clock;
        clock.start();
        later.forwardToFirst("mireldovra://login/abc");
        // The extra 1000 ms is slack for a busy machine. The point is that the wait is bounded,
        // not its exact length.
        QVERIFY2(clock.elapsed() < SingleInstance::kForwardTimeoutMs + 1000, qPrintable(QString::number(clock.elapsed())));

        // The real executable gives up the same way and leaves without an error.
        std::unique_ptr<QProcess> second(first.start({"mireldovra://login/abc"}));
        // waitForFinished() blocks without running the test's event loop, so the first instance
        // stays silent all the while.
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The link is given up, not delivered late.
        QVERIFY(first.links.isEmpty());
    }

    // Sends the length limit through the socket itself, so it is checked on the receiving side and
    // not only by the sender.
    void linkSizeAtTheSocket_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("handled");
        QTest::newRow("512 bytes") << 512 << true;
        QTest::newRow("513 bytes") << 513 << false;
    }
    void linkSizeAtTheSocket()
    {
        QFETCH(int, size);
        QFETCH(bool, handled);
        FirstInstance first;
        QVERIFY(first.instance.claim());
        const QByteArray prefix = "mireldovra://login/";
        // With the 19-byte prefix the filler is 493 or 494 bytes, giving links of exactly 512 and
        // 513.
        const QByteArray link = prefix + QByteArray(size - prefix.size(), 'a');
        QLocalSocket socket;
        socket.connectToServer(first.instance.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(frame(SingleInstance::kLinkTag, link));
        // Also stops when the connection closes, so an instance that hangs up without answering
        // fails the comparison below instead of using up the wait.
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState);
        // Exactly one byte is expected, so extra output would fail as well.
        QCOMPARE(socket.readAll(), QByteArray(1, handled ? '\1' : '\0'));
        QCOMPARE(first.links, handled ? QByteArrayList{link} : QByteArrayList{});
    }

    void firstRefusesBadFrames()
    {
        FirstInstance first;
        QVERIFY(first.instance.claim());
        // A known tag with a link of 19 + 600 = 619 bytes, then a valid link under an unknown tag.
        // Each has one fault, so one check cannot cover for the other.
        const QList<QByteArray> refused{
            frame(SingleInstance::kLinkTag, "mireldovra://login/" + QByteArray(600, 'a')),
            frame(0x12345678, "mireldovra://login/abc"),
        };
        for (const QByteArray &bytes : refused) {
            // A new connection for each frame, so the first refusal cannot affect the second.
            QLocalSocket socket;
            socket.connectToServer(first.instance.socketPath());
            QVERIFY(socket.waitForConnected(2000));
            socket.write(bytes);
            QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState);
            QCOMPARE(socket.readAll(), QByteArray(1, '\0'));
        }
        QVERIFY(first.links.isEmpty());

        // The first instance decides about the link: its answer comes back.
        first.instance.setLinkHandler([](const QByteArray &) { return false; });
        QLocalSocket socket;
        socket.connectToServer(first.instance.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(frame(SingleInstance::kLinkTag, "mireldovra://login/abc"));
        QTRY_VERIFY(socket.bytesAvailable() > 0);
        QCOMPARE(socket.readAll(), QByteArray(1, '\0'));
    }
};

// A core application is enough here: sockets, processes and applicationDirPath() need one, but no
// display is required.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
