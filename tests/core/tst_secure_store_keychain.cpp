// Runs PlatformSecureStore against a real Secret Service: the test re-executes itself
// inside a private D-Bus session with an unlocked gnome-keyring, in a throw-away home.
#include "core/storage/platform_secure_store.h"
#include "core/time/clock.h"
#include "support/test_support.h"

#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace velmora;
using velmora::test::runTask;

namespace {

constexpr const char *insideBusMarker = "VELMORA_KEYRING_TEST_BUS";

// Re-executes this test under dbus-run-session; returns only when that is impossible.
void reexecInsidePrivateBus(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(insideBusMarker))
        return;
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
        QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        return;
    char home[] = "/tmp/velmora-keyring-XXXXXX";
    if (!mkdtemp(home))
        return;
    setenv(insideBusMarker, "1", 1);
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    static const char script[] =
        "echo -n test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || { echo "
        "\"gnome-keyring-daemon could not be unlocked\" >&2; exit 1; }; "
        "\"$0\" \"$@\"; rc=$?; rm -rf \"$HOME\"; exit $rc";
    std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                             const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(script)};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    unsetenv(insideBusMarker); // exec failed: run without a bus and skip
}

} // namespace

class TestSecureStoreKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet(insideBusMarker) ||
            qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("No private D-Bus session with a keyring could be started");
    }

    void valuesRoundTripThroughSecretService()
    {
        PlatformSecureStore store(Clock::system(), "com.kestrio.velmora.test");
        const QString key = "session_token_" + QUuid::createUuid().toString(QUuid::Id128);
        QCOMPARE(runTask(store.read(key)), std::optional<QString>());
        runTask(store.write(key, R"({"access_token":"tok","note":"中文"})"));
        QCOMPARE(runTask(store.read(key)), std::optional<QString>(R"({"access_token":"tok","note":"中文"})"));
        runTask(store.write(key, "replaced"));
        QCOMPARE(runTask(store.read(key)), std::optional<QString>("replaced"));

        // A second store (a restarted application) sees the same value.
        PlatformSecureStore again(Clock::system(), "com.kestrio.velmora.test");
        QCOMPARE(runTask(again.read(key)), std::optional<QString>("replaced"));

        runTask(store.remove(key));
        QCOMPARE(runTask(store.read(key)), std::optional<QString>());
        runTask(store.remove(key)); // deleting an absent key is not an error
    }
};

int main(int argc, char **argv)
{
    reexecInsidePrivateBus(argc, argv);
    QCoreApplication app(argc, argv);
    TestSecureStoreKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secure_store_keychain.moc"
