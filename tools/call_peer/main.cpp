// velmora-call-peer --service-url URL --demo FILE --account NAME [--answer-after S]
//                   [--hang-up-after S] [--share-after S] [--call ROOM[:USER] [--voice] [--call-after S]]
// A second client without a window: signs the demo account in against the fake service, keeps
// its session, store and preferences in a private temporary folder (the user's own sign-in and
// secure storage stay untouched), and answers every call after S seconds (2 by default; "never"
// leaves it ringing) with test sources for camera and microphone. --call places a video (or
// voice) call in one of the account's rooms (or, with :USER, the one-to-one room with that user
// id, which this client's empty directory does not list), S seconds after signing in with --call-after (the
// other side must be online to ring). --share-after shares a test screen S seconds after a call
// connects (in a one-to-one call only the caller's screen reaches the other side). Prints one
// line per phase and call event; ends on TERM or INT.
#include "call_peer.h"
#include "demo_sign_in.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/config/app_config.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database_providers.h"
#include "state/session.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmora;

namespace {

struct Options {
    QUrl serviceUrl;
    QString demoFile;
    QString account;
    HeadlessCallPeer::Options peer;
    std::optional<std::int64_t> callRoom;
    std::optional<std::int64_t> callUser;
    std::chrono::milliseconds callAfter{0};
    bool video = true;
};

std::optional<std::chrono::milliseconds> seconds(const QString &text, bool *ok)
{
    if (text == QLatin1String("never"))
        return std::nullopt;
    const double s = text.toDouble(ok);
    *ok = *ok && s >= 0 && s < 86400;
    return std::chrono::milliseconds(qint64(s * 1000));
}

// TERM and INT end the event loop (the link and the call are closed on the way out).
int signalPipe[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    (void)!::write(signalPipe[1], &c, 1);
}

void say(const QString &line)
{
    std::printf("call peer: %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Line by line into a log file too: scripts/run waits for the sign-in line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-call-peer"));
    QCoreApplication::setOrganizationName(QStringLiteral("kestrio"));
    Options options;
    options.peer.say = say;
    bool ok = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size() && ok; ++i) {
        const bool valued = i + 1 < args.size();
        if (args[i] == QLatin1String("--service-url") && valued)
            options.serviceUrl = QUrl(args[++i]);
        else if (args[i] == QLatin1String("--demo") && valued)
            options.demoFile = args[++i];
        else if (args[i] == QLatin1String("--account") && valued)
            options.account = args[++i];
        else if (args[i] == QLatin1String("--answer-after") && valued)
            options.peer.answerAfter = seconds(args[++i], &ok);
        else if (args[i] == QLatin1String("--hang-up-after") && valued)
            options.peer.hangUpAfter = seconds(args[++i], &ok);
        else if (args[i] == QLatin1String("--share-after") && valued)
            options.peer.shareAfter = seconds(args[++i], &ok);
        else if (args[i] == QLatin1String("--call-after") && valued)
            options.callAfter = seconds(args[++i], &ok).value_or(std::chrono::milliseconds(-1));
        else if (args[i] == QLatin1String("--call") && valued) {
            const QStringList parts = args[++i].split(QLatin1Char(':'));
            options.callRoom = parts[0].toLongLong(&ok);
            if (ok && parts.size() == 2)
                options.callUser = parts[1].toLongLong(&ok);
            ok = ok && parts.size() <= 2;
        }
        else if (args[i] == QLatin1String("--voice"))
            options.video = false;
        else
            ok = false;
    }
    if (!ok || options.callAfter.count() < 0 || !options.serviceUrl.isValid() || options.demoFile.isEmpty() ||
        options.account.isEmpty()) {
        std::fprintf(stderr, "usage: velmora-call-peer --service-url URL --demo FILE --account NAME "
                             "[--answer-after S|never] [--hang-up-after S] [--share-after S] "
                             "[--call ROOM[:USER] [--voice] [--call-after S]]\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "call peer: no temporary folder\n");
        return 1;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier signalled(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    setServiceBaseUrl(options.serviceUrl);
    useTestCallMedia();
    int status = 0;
    {
        ProviderContainer container;
        // The session lives in memory only: this client signs in afresh on every start.
        container.overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(std::make_shared<MemorySecureStore>()));
        container.overrideWithValue(accountSupportFolderProvider, folder.filePath(QStringLiteral("support")));
        container.overrideWithValue(preferencesProvider,
                                    std::make_shared<Preferences>(QDir(folder.path()).filePath(QStringLiteral("prefs.json"))));
        bindAccountToSession(container);
        HeadlessCallPeer peer(container, options.peer);
        // Named, so the closure outlives the coroutine that runs in it.
        auto body = [&]() -> QCoro::Task<> {
            status = co_await signInDemoAccount(container, options.serviceUrl, options.demoFile, options.account);
            if (status != 0) {
                QCoreApplication::quit();
                co_return;
            }
            if (options.callRoom) {
                if (options.callAfter.count() > 0)
                    co_await QCoro::sleepFor(options.callAfter);
                try {
                    co_await peer.call(*options.callRoom, options.video, options.callUser);
                } catch (const std::exception &error) {
                    say(QStringLiteral("the call failed: ") + QString::fromUtf8(error.what()));
                }
            }
        };
        auto task = body();
        app.exec();
        if (auto controller = peer.controller()) {
            bool done = false;
            auto closing = [&]() -> QCoro::Task<> {
                co_await controller->dispose();
                done = true;
                QCoreApplication::quit();
            };
            auto closed = closing();
            if (!done)
                app.exec();
        }
        container.dispose();
    }
    return status;
}
