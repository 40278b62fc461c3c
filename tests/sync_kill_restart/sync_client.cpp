// A headless sync client: signs in to the given service with the given token, opens the
// chat store at the given path and syncs until it is killed.
//
//   sync_client <service base URL> <access token> <store path> <CA certificate PEM> [task]
//
// task "send:<room>:<count>:<tag>" sends that many texts ("<tag> <i>") one after another;
// "retry:<room>" taps Retry on every failed message of the room (the engine's resend), then
// exits 0 once none is unsent.
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <cstdio>

using namespace velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: sync_client <base URL> <token> <store path> <CA PEM> [task]\n");
        return 2;
    }
    MemorySecureStore secrets;
    auto sessions = std::make_shared<test::TokenSessions::Shared>();
    sessions->token = args[2];
    auto client = std::make_shared<ApiClient>(secrets, QUrl(args[1]), nullptr, test::TokenSessions::factory(sessions));
    auto repository = std::make_shared<Repository>(client);

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(args[4]));
    auto trust = std::make_shared<const QSslConfiguration>(ssl);
    RealtimeSocket::Options options;
    options.connector = [trust](QUrl uri, RealtimeHeaders headers) {
        return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, trust});
    };
    RealtimeSocket socket([repository] { return repository->socketTicket(); },
                          []() -> QCoro::Task<> { co_return; }, std::move(options));

    auto database = std::make_shared<ChatDatabase>(args[3]);
    auto sync = std::make_shared<ChatSync>(
        AppUser{7, QStringLiteral("Sync client"), {}, {}}, database, repository, &socket, nullptr, nullptr,
        []() -> QCoro::Task<QList<Room>> { co_return QList<Room>{}; });
    const QStringList task = args.size() == 6 ? args[5].split(QLatin1Char(':')) : QStringList();
    QTimer::singleShot(0, &app, [sync, database, task, link = &socket] {
        [](std::shared_ptr<ChatSync> engine, std::shared_ptr<ChatDatabase> db, RealtimeSocket *socket,
           QStringList job) -> QCoro::Task<> {
            try {
                co_await engine->start();
                // A send before the link is up fails at once as offline, never reaching the service.
                if (!job.isEmpty())
                    for (int waits = 0; socket->status() != LinkStatus::online && waits < 300; ++waits)
                        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
                if (job.size() == 4 && job[0] == QLatin1String("send")) {
                    const std::int64_t room = job[1].toLongLong();
                    for (int i = 0; i < job[2].toInt(); ++i)
                        co_await engine->sendText(room, job[3] + QLatin1Char(' ') + QString::number(i));
                } else if (job.size() == 2 && job[0] == QLatin1String("retry")) {
                    const std::int64_t room = job[1].toLongLong();
                    for (const ChatEntry &entry : co_await db->unsentEntries(room))
                        co_await engine->resend(entry);
                    const bool done = (co_await db->unsentEntries(room)).isEmpty();
                    QCoreApplication::exit(done ? 0 : 3);
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "sync client failed: %s\n", e.what());
                QCoreApplication::exit(1);
            }
        }(sync, database, link, task);
    });
    return app.exec();
}
