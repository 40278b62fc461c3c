// velmora-fake-service --listen 127.0.0.1:PORT [--demo FILE]
// Runs the fake platform service on loopback (port 0 picks a free one), optionally
// seeded with a demo data set (accounts, contacts, groups, devices).
#include "fake_arrivals.h"
#include "handlers_media.h"
#include "fake_favorites.h"
#include "fake_service.h"
#include "fake_auth.h"
#include "handlers_application_team.h"
#include "handlers_applications.h"
#include "handlers_certification.h"
#include "fake_sync.h"
#include "handlers_calls.h"
#include "handlers_chat_list.h"
#include "handlers_composer.h"
#include "handlers_conversation.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "handlers_packets.h"
#include "handlers_repository.h"
#include "handlers_shop.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <cstdio>

// Options are checked first, then data is seeded, and the port is opened last, so no client can
// connect to a half-filled service. Exit code 2 means a bad address or demo file, 1 means the port
// could not be opened.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Loopback address and port."),
                              QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
    parser.addOption(listen);
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Demo data set to load."),
                            QStringLiteral("file"));
    parser.addOption(demo);
    QCommandLineOption arrivals(QStringLiteral("message-every"),
                                QStringLiteral("With --demo: a neighbour writes every N seconds."), QStringLiteral("seconds"));
    parser.addOption(arrivals);
    QCommandLineOption syncAccount(QStringLiteral("sync-account"),
                                   QStringLiteral("Demo account whose links alone receive the queued sync events."),
                                   QStringLiteral("name"));
    parser.addOption(syncAccount);
    // process() ends the program itself on --help or an unknown option, so the code below sees
    // only options that parsed.
    parser.process(app);

    const QString value = parser.value(listen);
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    const QString host = value.left(colon);
    bool ok = false;
    const uint port = value.mid(colon + 1).toUInt(&ok);
    // The upper bound matters because the port is later narrowed to 16 bits, where 70000 would
    // silently become 4464. QHostAddress parses numeric addresses only, so a name such as
    // "localhost" is refused as well. The host is only checked here; start() receives just the
    // port.
    if (colon < 0 || !ok || port > 65535 || !QHostAddress(host).isLoopback()) {
        std::fprintf(stderr, "velmora-fake-service: --listen must be 127.0.0.1:PORT\n");
        return 2;
    }
    velmora::fake::FakeService service;
    velmora::fake::registerDefaultHandlers(service);
    // The loaders take turns reading the same demo file, and the first failure ends the run before
    // the port opens. Without --demo the && stops early and nothing is loaded.
    if (parser.isSet(demo) && !velmora::fake::loadRepositoryData(service, parser.value(demo))) {
        std::fprintf(stderr, "velmora-fake-service: cannot load the demo data set %s\n",
                     qPrintable(parser.value(demo)));
        return 2;
    }
    if (parser.isSet(demo) && !velmora::fake::loadErrandData(service, parser.value(demo))) {
        std::fprintf(stderr, "velmora-fake-service: cannot load the errand data of %s\n", qPrintable(parser.value(demo)));
        return 2;
    }
    if (parser.isSet(demo) && !velmora::fake::loadCommunityData(service, parser.value(demo))) {
        std::fprintf(stderr, "velmora-fake-service: cannot load the community data of %s\n", qPrintable(parser.value(demo)));
        return 2;
    }
    if (parser.isSet(demo)) {
        if (!velmora::fake::loadAuthData(service, parser.value(demo))) {
            std::fprintf(stderr, "velmora-fake-service: cannot load the sign-in data of %s\n",
                         qPrintable(parser.value(demo)));
            return 2;
        }
        // Fake-only passwords: printed so a developer can sign in by hand.
        for (const auto &a : velmora::fake::fakeAuth(service).accounts) {
            // A sign-in entry may name a user id the accounts don't have; the lookup then gives
            // null and the line shows "?" instead.
            const auto *user = service.accounts().user(a.userId);
            // The qPrintable pointers refer to temporary byte arrays that live until this whole
            // statement ends. Moving one into a variable before the call would leave it dangling.
            std::printf("demo account %s password %s%s%s%s\n", user ? qPrintable(user->account) : "?",
                        qPrintable(a.password), a.mobile.isEmpty() ? "" : qPrintable(" mobile " + a.mobile),
                        a.authenticator ? " authenticator" : "",
                        a.newDevice == QLatin1String("email") ? " new-device-email" : " new-device-phone");
        }
        // Fake-only pay passwords, printed the same way.
        for (const auto &[userId, wallet] : velmora::fake::FakeErrands::of(service).wallets) {
            // Wallets without a pay password, or whose user id is unknown, are passed over.
            const auto *user = service.accounts().user(userId);
            if (user && wallet.payPassword)
                std::printf("demo account %s pay password %s\n", qPrintable(user->account), qPrintable(*wallet.payPassword));
        }
    }
    // Installed with or without --demo. The flush is needed because stdout is block buffered when
    // piped, and a script waiting for a code would otherwise not see it in time.
    velmora::fake::fakeAuth(service).onIssued = [](const velmora::fake::FakeIssuedCode &c) {
        std::printf("code issued %s %s %s\n", qPrintable(c.purpose), qPrintable(c.target), qPrintable(c.code));
        std::fflush(stdout);
    };
    if (parser.isSet(demo)) {
        // Another demo account signed in later gets its own part of the demo world.
        velmora::fake::FakeDirectory::of(service).shareWithMembers();
        // Before the first snapshot, which carries the demo user's applications.
        velmora::fake::FakeApplications::of(service).installDemo(10001);
        velmora::fake::FakeShop::of(service).installDemo();
        velmora::fake::FakeApplicationTeam::of(service).installDemo(10001);
        velmora::fake::FakeCertification::of(service).installDemo(10001);
        // The clock is read anew for each call, so stamps of different demo sets can differ by a
        // second.
        velmora::fake::queueConversationDemo(service, 10001, QDateTime::currentSecsSinceEpoch());
        velmora::fake::installComposerDemo(service, QDateTime::currentSecsSinceEpoch());
        velmora::fake::queueMediaDemo(service, QDateTime::currentSecsSinceEpoch());
        velmora::fake::queueChatListDemo(service, 10001, QDateTime::currentSecsSinceEpoch());
        // The neighbours' group that the user owns: approval on, two requests waiting.
        velmora::fake::addGroupRoom(service, 9001);
        // Codes of two groups the user is not in (one asks for approval), for the join page.
        for (const std::int64_t room : {9004, 9005})
            if (const auto code = velmora::fake::groupCodeOf(service, room))
                std::printf("demo group %lld code %s\n", static_cast<long long>(room), qPrintable(*code));
        // Calls and packets take user ids as strings, while the install functions above take the
        // number 10001. Both forms mean the same account, so change them together.
        velmora::fake::FakeCalls::of(service).addRoom(velmora::fake::kNeighbourRoom, QStringLiteral("10001"),
                                                      QStringLiteral("10002"));
        velmora::fake::FakeFavorites::of(service).demo = true;
        // Where the demo accounts may send red packets: the neighbours' group and the neighbour.
        velmora::fake::FakePackets::of(service).addRoom(9001, true, {QStringLiteral("10001"), QStringLiteral("10002"),
                                                                     QStringLiteral("10003"), QStringLiteral("10004")});
        velmora::fake::FakePackets::of(service).addRoom(velmora::fake::kNeighbourRoom, false,
                                                        {QStringLiteral("10001"), QStringLiteral("10002")});
    }
    // Runs after the loaders because it searches the accounts present at this moment. A name that
    // matches none leaves onlyUser as it was and prints nothing.
    if (parser.isSet(syncAccount))
        for (const auto &[id, user] : service.accounts().users())
            if (user.account == parser.value(syncAccount))
                velmora::fake::FakeSync::of(service).onlyUser = id;
    // toInt() gives 0 for a missing or non-numeric value, so those, 0 and negative numbers all
    // leave the arrivals off.
    if (parser.isSet(demo) && parser.value(arrivals).toInt() > 0)
        velmora::fake::startDemoArrivals(service, parser.value(arrivals).toInt());
    if (!service.start(static_cast<quint16>(port))) {
        std::fprintf(stderr, "velmora-fake-service: cannot listen on port %u\n", port);
        return 1;
    }
    // Prints the port actually bound, not the one asked for, since port 0 lets the system choose.
    // The flush puts the line out before exec() blocks, so a parent process reading a pipe can
    // learn the address.
    std::printf("listening on http://127.0.0.1:%u\n", static_cast<unsigned>(service.port()));
    std::fflush(stdout);
    return app.exec();
}
