#pragma once

// The fake service made and run on a thread of its own, so that a benchmark's UI thread
// counts none of its work; one user signed in.

#include "fake_service.h"

#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <functional>

namespace velmora::bench {

struct ServiceThread {
    QThread thread;
    QObject *home = nullptr;
    fake::FakeService *service = nullptr;
    QUrl url;
    QString token;

    // `extra` runs on the service's thread after the default handlers are registered.
    explicit ServiceThread(const std::function<void(fake::FakeService &)> &extra = {},
                           const QString &user = QStringLiteral("10001"))
    {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        QMetaObject::invokeMethod(
            home,
            [this, &extra, user] {
                service = new fake::FakeService;
                service->start();
                fake::registerDefaultHandlers(*service);
                if (extra)
                    extra(*service);
                url = service->baseUrl();
                token = service->accounts().signIn(user);
            },
            Qt::BlockingQueuedConnection);
    }
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;
    ~ServiceThread()
    {
        QMetaObject::invokeMethod(home, [this] { delete service; delete home; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    // Runs `work` with the service on its thread and waits for it.
    template <typename F> void run(F work)
    {
        QMetaObject::invokeMethod(home, [this, &work] { work(*service); }, Qt::BlockingQueuedConnection);
    }
};

} // namespace velmora::bench
