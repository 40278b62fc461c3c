#pragma once

// A signed-in client of the fake service whose prompts and navigator the test scripts, with
// the account store's directory and contact caches written by the test.

#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "fake_people.h"
#include "state/directory.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"
#include "ui/friend_actions.h"
#include "ui/view_context.h"

#include <QTest>

// QCOMPARE cannot print JSON values; this shows both sides when they differ.
#define QCOMPARE_JSON(actual, expected)                                                                          \
    QVERIFY2(velmora::Json(actual) == velmora::Json(expected),                                                   \
             qPrintable(velmora::compactJsonText(velmora::Json(actual)) + QStringLiteral(" != ") +              \
                        velmora::compactJsonText(velmora::Json(expected))))

namespace velmora::test {

struct PeopleRig : SignedInFixture {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();

    void up()
    {
        setUp();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        signIn(QStringLiteral("7"));
        for (const char *id : {"9", "10", "11"})
            service->accounts().addUser(QString::fromLatin1(id), QStringLiteral("邻居") + QString::fromLatin1(id));
    }
    // Pages and prompts still open close first, so what awaits them ends before the
    // container goes.
    void down()
    {
        prompts->dismissAll();
        navigator->backAll();
        QCoreApplication::processEvents();
        tearDown();
    }

    ViewContext context() const { return ViewContext(owner.get(), prompts, navigator); }
    fake::FakePeople &people() { return fake::FakePeople::of(*service); }
    std::shared_ptr<ChatDatabase> db() { return container->read(chatDatabaseProvider); }

    // Writes the cache row and waits until both controllers have read it.
    void cache(const char *name, const Json &value)
    {
        runTask(db()->putValue(QStringLiteral("cache.") + QLatin1String(name), compactJsonText(value)));
        runTask(refreshAfterChange(*container));
    }
    // Rooms as the directory holds them: (id, title, peer, blocked).
    void rooms(const std::vector<std::tuple<qint64, const char *, qint64, bool>> &list)
    {
        Json rooms = Json::array();
        for (const auto &[id, title, peer, blocked] : list)
            rooms.push_back(Json{{"id", id}, {"kind", ""}, {"title", title}, {"peer_id", peer}, {"blocked_by_me", blocked}});
        cache("directory", Json{{"rooms", rooms}, {"people", Json::object()}});
    }
    void friends(const Json &friends, const Json &requests = Json::array())
    {
        cache("contacts", Json::array({friends, requests}));
    }
    // The bodies of the operation received so far, in order.
    QList<Json> bodies(const QString &operation) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == operation)
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
};

} // namespace velmora::test
