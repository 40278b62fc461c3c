// velmora-demo-sign-in --service-url URL --demo FILE [--account NAME] [--seed-recent]
// Signs the demo account in against the fake service with the client's own session code and
// secure storage: password, then the authenticator or new-device code that the fake service
// issued (read from its loopback-only code list). Does nothing when a session is stored.
// --seed-recent: the account's store gets three recently visited pages, one pinned, unless it
// holds a list already (the client itself never adds one).
#include "demo_sign_in.h"

#include "core/config/app_config.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "state/recent_pages.h"
#include "state/session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

using namespace velmora;

namespace {

struct Options {
    QUrl serviceUrl;
    QString demoFile;
    QString account = QStringLiteral("linxiao");
    bool seedRecent = false;
};

RecentPageList demoRecentPages()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto page = [](const char *url, const char *title, qint64 at) {
        RecentPage p;
        p.url = QUrl(QString::fromUtf8(url));
        p.title = QString::fromUtf8(title);
        p.at = at;
        return p;
    };
    RecentPage pinned = page("https://www.example.com/community/market-hours", "社区菜市场营业时间", now - 3 * 86400);
    pinned.pinnedAt = (now - 86400) * 1000;
    return {page("https://example.org/library/opening-hours", "City library opening hours", now - 2 * 3600),
            page("https://例子.cn/", "", now - 26 * 3600), pinned};
}

// Writes the demo pages when the signed-in account has no list yet.
QCoro::Task<> seedRecentPages(ProviderContainer &container)
{
    const std::shared_ptr<ChatDatabase> database = container.read(chatDatabaseProvider);
    if (!database) {
        std::fprintf(stderr, "demo sign-in: no account store for the recent pages\n");
        co_return;
    }
    const QString key = QString::fromLatin1(RecentPages::kKey);
    if (co_await database->readValue(key)) {
        std::printf("demo sign-in: recent pages already stored\n");
        co_return;
    }
    co_await database->putValue(key, encodeRecentPages(orderRecentPages(demoRecentPages())));
    co_await database->closed();
    std::printf("demo sign-in: three recent pages stored\n");
}

QCoro::Task<int> run(ProviderContainer &container, Options options)
{
    const bool seed = options.seedRecent;
    const int status = co_await signInDemoAccount(container, options.serviceUrl, options.demoFile, options.account);
    if (status == 0 && seed) {
        try {
            co_await seedRecentPages(container);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "demo sign-in: recent pages not stored: %s\n", error.what());
        }
    }
    co_return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The client's names: its secure storage entries are found under them.
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setOrganizationName(QStringLiteral("kestrio"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kestrio.com"));
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool valued = i + 1 < args.size();
        if (args[i] == QLatin1String("--seed-recent"))
            options.seedRecent = true;
        else if (args[i] == QLatin1String("--service-url") && valued)
            options.serviceUrl = QUrl(args[++i]);
        else if (args[i] == QLatin1String("--demo") && valued)
            options.demoFile = args[++i];
        else if (args[i] == QLatin1String("--account") && valued)
            options.account = args[++i];
    }
    if (!options.serviceUrl.isValid() || options.demoFile.isEmpty()) {
        std::fprintf(stderr,
                     "usage: velmora-demo-sign-in --service-url URL --demo FILE [--account NAME] [--seed-recent]\n");
        return 2;
    }
    setServiceBaseUrl(options.serviceUrl);
    int status = 1;
    {
        ProviderContainer container;
        // The store of the account signed in here, as the client opens it.
        bindAccountToSession(container);
        bool done = false;
        // Named, so the closure outlives the coroutine that runs in it.
        auto body = [&]() -> QCoro::Task<> {
            status = co_await run(container, options);
            done = true;
            QCoreApplication::quit();
        };
        auto task = body();
        if (!done)
            app.exec();
    }
    return status;
}
