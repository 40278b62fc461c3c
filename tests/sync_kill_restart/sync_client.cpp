// A headless sync client: signs in to the given service with the given token, opens the
// chat store at the given path and syncs until it is killed.
//
//   sync_client <service base URL> <access token> <store path> <CA certificate PEM>
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <cstdio>

using namespace velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: sync_client <base URL> <token> <store path> <CA PEM>\n");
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
    QTimer::singleShot(0, &app, [sync] {
        [](std::shared_ptr<ChatSync> engine) -> QCoro::Task<> {
            try {
                co_await engine->start();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "sync start failed: %s\n", e.what());
                QCoreApplication::exit(1);
            }
        }(sync);
    });
    return app.exec();
}
