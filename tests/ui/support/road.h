#pragma once

// What every road test sets up before its first tap: the in-process fake service with the
// demo data, a container signed in through the ordinary session with its files in a temporary
// folder, the realtime link to the fake over TLS (or none), and the whole client in a shown
// window with the page and overlay hosts. Taps and pictures wait for the window to settle.
//   test::Road road{"wallet", "rp"};
//   QVERIFY(road.start());
//   road.publishDirectory();          // the conversation demo's rooms, as the next snapshot
//   QVERIFY(road.signInAndOpen("linxiao"));
//   road.click("me-favorites"); road.shoot("favorites");   // wallet/rp1-favorites.png

#include "core/json/json.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_conversation.h"
#include "handlers_repository.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_link.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "state/session.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace velmora::test {

class Road {
public:
    QTemporaryDir dir;
    SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    // Pictures go to screenshots/<folder>/, named "<prefix><n>-<name>.png".
    explicit Road(QString folder, QString prefix = {}) : m_folder(std::move(folder)), m_prefix(std::move(prefix)) {}
    ~Road() { close(); }
    // The window and its engine go before the service and the container.
    void close()
    {
        window.reset();
        engine.reset();
    }

    // The service and the container; with `realtime` the client's socket reaches the fake's
    // realtime server, which also delivers sync and sends (else the client has no socket).
    bool start(bool realtime = true)
    {
        registerAppQml();
        if (!f.start())
            return false;
        if (realtime) {
            if (!fake::FakeRealtime::of(*f.service).listen(fake::testTls().server))
                return false;
            fake::FakeSend::of(*f.service);
        }
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        if (realtime) {
            RealtimeSocketOptions options;
            auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
            options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
                return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
            };
            f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        } else {
            f.container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        }
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        return true;
    }

    std::int64_t idOf(const QString &account) { return f.userIdOf(account).toLongLong(); }

    // The conversation demo's rooms and people for the user, with the neighbour a friend, as
    // the directory snapshot the client's sync start receives.
    static Json directorySnapshot(std::int64_t user, Json groups = Json::object())
    {
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", fake::kNeighbourRoom}}});
        return Json{{"type", "chat_directory_snapshot"},
                    {"version", now},
                    {"directory", {{"rooms", fake::conversationRooms(user, now)}, {"people", fake::conversationPeople()}}},
                    {"contacts", Json::array({friends, Json::array()})},
                    {"groups", std::move(groups)}};
    }
    void publishDirectory(std::int64_t user, Json groups = Json::object())
    {
        fake::FakeDirectory::of(*f.service).publish(user, directorySnapshot(user, std::move(groups)));
    }

    // Signs in with the password, this installation known to the account and no second step
    // asked (the roads are not about the authenticator).
    void signIn(const QString &account)
    {
        if (fake::FakeAuthAccount *a = f.auth().byAccount(f.userIdOf(account)))
            a->authenticator = false;
        f.signInTrusted(account);
    }
    // Signs in, then shows the client.
    bool signInAndOpen(const QString &account)
    {
        signIn(account);
        return openAppWindow(engine, window, true);
    }

    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    QQuickItem *find(const QString &name) const { return findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // The title in the app bar of the shown page of that name.
    QString appBarTitle(const QString &page) const
    {
        QQuickItem *item = find(page);
        QObject *header = item ? item->property("header").value<QObject *>() : nullptr;
        return header ? header->property("title").toString() : QString();
    }
    // The object under the shown page of that name that has the method (its state).
    QObject *stateOf(const QString &page, const char *method) const
    {
        QQuickItem *item = find(page);
        if (!item)
            return nullptr;
        for (QObject *o : item->findChildren<QObject *>())
            if (o->metaObject()->indexOfMethod(method) >= 0)
                return o;
        return nullptr;
    }

    // A pointer's click on the item once it has settled and takes input.
    void click(const QString &name) { tapSettled(window.get(), name); }
    // The item's signal, as its own tap or press sends it, once the item has settled (for
    // items the window's edge may hide).
    void invoke(const QString &name, const char *signal)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(shown(name), qPrintable(name), 10000);
        QVERIFY2(waitForSettled(window.get(), find(name)), qPrintable(name + QStringLiteral(" does not settle")));
        QVERIFY2(QMetaObject::invokeMethod(find(name), signal), qPrintable(name));
    }
    // Clicks the settled field, waits for its focus and types into it as a keyboard would.
    void typeInto(const QString &name, const QString &text)
    {
        click(name);
        QTRY_VERIFY2(find(name) && find(name)->hasActiveFocus(), qPrintable(name));
        typeText(window.get(), text);
    }
    // Scrolls the list (a Flickable) down until the item of that name lies inside its view (a
    // list makes rows past its edges too, where a tap would miss them).
    void scrollTo(QQuickItem *list, const QString &name)
    {
        QVERIFY(list);
        const auto inView = [&] {
            QQuickItem *item = find(name);
            return item && list->mapRectToScene(list->boundingRect())
                               .contains(item->mapRectToScene(item->boundingRect()));
        };
        for (int step = 0; step < 400 && !inView() && !list->property("atYEnd").toBool(); ++step) {
            list->setProperty("contentY", list->property("contentY").toReal() + list->height() / 4);
            QTest::qWait(30);
        }
        QTRY_VERIFY2(inView(), qPrintable(name));
    }
    // The field's edit as typing reports it (its nearest holder with an edited(QString) signal).
    void edit(const QString &name, const QString &text)
    {
        QObject *field = findItem(window.get(), name);
        while (field && field->metaObject()->indexOfSignal("edited(QString)") < 0)
            field = field->parent();
        QVERIFY2(field, qPrintable(name));
        QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
    }
    // The picture of the window once its theme and pages rest.
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(waitForSettled(window.get()));
        QTest::qWait(400);
        saveScreenshot(window->grabWindow(), m_folder, m_prefix + QString::number(++m_shots) + QLatin1Char('-') + name);
    }
    void push(const QString &name, QVariantMap properties = {})
    {
        (void)pushNamedPage(ViewContext::of(*f.container, nullptr), name, std::move(properties));
    }
    // The top page's back button (the last one shown), then the window at rest.
    void back()
    {
        QQuickItem *button = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item || !item->isVisible())
                return;
            if (item->objectName() == QLatin1String("appBarBack"))
                button = item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        QVERIFY(button);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QVERIFY(waitForSettled(window.get()));
    }
    int requests(const QString &operation) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            n += r.operation == operation ? 1 : 0;
        return n;
    }
    bool hasRoom(std::int64_t id)
    {
        const AsyncValue<RoomDirectory> d = read(directoryProvider);
        if (!d.hasValue())
            return false;
        for (const Room &r : d.value().rooms)
            if (r.id == id)
                return true;
        return false;
    }

private:
    QString m_folder;
    QString m_prefix;
    int m_shots = 0;
};

} // namespace velmora::test
