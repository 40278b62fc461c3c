/*
 * Signs in by trying, reading the error code of the refusal and trying again with what it asks
 * for. The password comes from the demo file and one-time codes from the fake service's list. A
 * device challenge, once received, switches the remaining attempts from signIn() to
 * finishDeviceLogin(). The result is 0 or 1, and errors other than an ApiException from an attempt
 * pass to the awaiting caller.
 */
#include "demo_sign_in.h"

#include "core/api/api_exception.h"
#include "core/json/json.h"
#include "data/repository.h"
#include "state/session.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <cstdio>

namespace velmora {

namespace {

// The last code of the purpose that the fake service issued.
QString issuedCode(const QUrl &serviceUrl, const QString &purpose)
{
    QNetworkAccessManager manager;
    QUrl url = serviceUrl;
    url.setPath(QStringLiteral("/_fake/auth/codes"));
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after five seconds if the reply has not finished; as the loop is its context,
    // the timer cannot fire after this function returns.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const Json list = parseJson(reply->readAll());
    reply->deleteLater();
    QString code;
    // No break, so a later entry wins: with device codes 111 and then 333 in the list, "device"
    // gives 333. No match leaves the code empty.
    for (const Json &item : jsonMaps(list))
        if (jsonText(jsonField(item, "purpose")) == purpose)
            code = jsonText(jsonField(item, "code"));
    return code;
}

QString demoPassword(const QString &file, const QString &account)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const Json data = parseJson(f.readAll());
    // 0 means the account was not found, and the test of id below then keeps a user_id of 0 from
    // matching.
    qint64 id = 0;
    for (const Json &a : jsonMaps(jsonField(data, "accounts")))
        if (jsonText(jsonField(a, "account")) == account)
            id = jsonInt(jsonField(a, "id"));
    for (const Json &s : jsonMaps(jsonField(data, "sign_in")))
        if (id && jsonInt(jsonField(s, "user_id")) == id)
            return jsonText(jsonField(s, "password"));
    return {};
}

} // namespace

// The strings and the URL are taken by value because the coroutine uses them after it suspends;
// the container is a reference and must outlive the task.
QCoro::Task<int> signInDemoAccount(ProviderContainer &container, QUrl serviceUrl, QString demoFile, QString account)
{
    auto session = container.notifier(sessionProvider);
    try {
        const SessionState current = co_await session->future();
        if (current) {
            std::printf("demo sign-in: %s is already signed in\n", qPrintable(current->user.account));
            co_return 0;
        }
    } catch (...) {
    }
    const QString password = demoPassword(demoFile, account);
    if (password.isEmpty()) {
        std::fprintf(stderr, "demo sign-in: no demo password for %s\n", qPrintable(account));
        co_return 1;
    }
    SignInRequest request;
    request.identifier = account;
    request.loginType = QStringLiteral("user_name");
    request.password = password;
    std::optional<Json> challenge;
    // The longest usual path takes three attempts: the password alone, the password with the
    // authenticator code, then the device code.
    for (int step = 0; step < 4; ++step) {
        // The error is copied out of the handler because co_await is not allowed inside a catch
        // block, and the device branch below awaits.
        std::optional<ApiException> failure;
        try {
            if (challenge)
                co_await session->finishDeviceLogin(*challenge, issuedCode(serviceUrl, QStringLiteral("device")));
            else
                co_await session->signIn(request);
            std::printf("demo sign-in: %s signed in\n", qPrintable(account));
            co_return 0;
        } catch (const ApiException &error) {
            failure = error;
        }
        const QString code = failure->code();
        if (code == QLatin1String("AUTH_MFA_CODE_REQUIRED")) {
            // The request keeps its password, so the next attempt sends both together.
            request.mfaCode = issuedCode(serviceUrl, QStringLiteral("authenticator"));
        } else if (code == QLatin1String("AUTH_DEVICE_CODE_REQUIRED") && failure->data()) {
            challenge = *failure->data();
            std::printf("demo sign-in: new device, checked by %s\n",
                        qPrintable(jsonText(jsonField(*challenge, "method"))));
            // Without a chosen method, the first key of "methods" is requested, and the answer
            // replaces the challenge before the next attempt reads the code list.
            if (jsonText(jsonField(*challenge, "method")).isEmpty()) {
                const auto methods = jsonField(*challenge, "methods");
                const QString first = methods.is_object() && !methods.empty()
                                          ? QString::fromStdString(methods.begin().key())
                                          : QString();
                auto repository = container.read(repositoryProvider);
                challenge = co_await repository->deviceLoginSend(*challenge, first);
            }
        } else {
            std::fprintf(stderr, "demo sign-in failed: %s\n", qPrintable(failure->toString()));
            co_return 1;
        }
    }
    // Reached when all four attempts ended in a demand for another code.
    co_return 1;
}

} // namespace velmora
