#pragma once

// The fake service, made and run on a thread of its own, so that its work is not counted on
// the benchmark's UI thread.

#include "fake_service.h"

#include <QMetaObject>
#include <QObject>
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
    explicit ServiceThread(const std::function<void(fake::FakeService &)> &extra = {})
    {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        QMetaObject::invokeMethod(
            home,
            [this, &extra] {
                service = new fake::FakeService;
                service->start();
                fake::registerDefaultHandlers(*service);
                if (extra)
                    extra(*service);
                url = service->baseUrl();
                token = service->accounts().signIn(QStringLiteral("10001"));
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceThread()
    {
        QMetaObject::invokeMethod(home, [this] { delete service; delete home; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

} // namespace velmora::bench
