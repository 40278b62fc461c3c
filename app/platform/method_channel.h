#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>

namespace velmora {

// One call on a method channel: the method's name and its one argument value.
struct MethodCall {
    QString method;
    QVariant arguments;
};

// The error reply of a method: a code, a message and optional details.
class PlatformException : public std::exception {
public:
    PlatformException(QString code, QString message = {}, QVariant details = {});

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const QVariant &details() const noexcept { return m_details; }

    // "PlatformException(" + code + ", " + message + ")"
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
    std::string m_what;
};

// Nobody answers the method: the other side has no handler on the channel, no messenger
// exists (no runner), or its handler does not implement the method.
class MissingPluginException : public std::exception {
public:
    MissingPluginException(QString channel, QString method);

    const QString &channel() const noexcept { return m_channel; }
    const QString &method() const noexcept { return m_method; }
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_channel;
    QString m_method;
    std::string m_what;
};

// The values a channel carries: null (an invalid QVariant), bool, 32-bit int, 64-bit
// qlonglong, double, QString, QByteArray (bytes), QVariantList and QVariantMap. Other
// integer and floating types become the nearest of these, QStringList a list and
// QVariantHash a map; anything else throws PlatformException "channel-value".
QVariant toChannelValue(const QVariant &value);

// A handler answers one call: its value is the success reply. It throws PlatformException
// for an error reply and MissingPluginException for "not implemented".
using MethodHandler = std::function<QCoro::Task<QVariant>(MethodCall)>;

enum class ChannelSide { Application, Runner };

// The message link of one UI engine: for every channel name, the handler each side has
// installed. A call made on one side reaches the other side's handler for that name.
class ChannelMessenger : public QObject {
    Q_OBJECT
public:
    explicit ChannelMessenger(QObject *parent = nullptr);
    ~ChannelMessenger() override;

    // The messenger of an engine (made as its child on first use).
    static ChannelMessenger *forEngine(QObject *engine);

    // The main engine's messenger, set by the runner before it loads the app; null
    // without a runner (tests of the app alone), so every call there is a missing plugin.
    static ChannelMessenger *main();
    static void setMain(ChannelMessenger *messenger);

    // Installs the handler of one side under an owner token; an empty handler removes it,
    // but only while `owner` is the one that installed it.
    void setHandler(ChannelSide side, const QString &channel, MethodHandler handler, const void *owner);
    MethodHandler handler(ChannelSide side, const QString &channel) const;

private:
    struct Entry {
        MethodHandler handler;
        const void *owner = nullptr;
    };
    QHash<QString, Entry> m_handlers[2];
};

// One end of a named channel. `invokeMethod` delivers the call on the event loop's next
// turn (calls arrive in order, never inside the caller's stack) and resumes with the other
// side's reply; `send` is the same without waiting for the reply. Arguments and replies are
// copied as channel values. A call that finds no messenger (it went away with its engine)
// or no handler on the other side fails with MissingPluginException.
class MethodChannel {
public:
    MethodChannel(QString name, ChannelMessenger *messenger = ChannelMessenger::main(),
                  ChannelSide side = ChannelSide::Application);
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;
    // Removes this end's handler when it is still the one installed.
    ~MethodChannel();

    const QString &name() const noexcept { return m_name; }
    ChannelMessenger *messenger() const { return m_messenger; }

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;
    void send(QString method, QVariant arguments = {}) const;

    // Installs (or with an empty function removes) this end's handler of incoming calls.
    void setMethodCallHandler(MethodHandler handler);

private:
    QString m_name;
    QPointer<ChannelMessenger> m_messenger;
    ChannelSide m_side;
    bool m_handlerSet = false;
};

// True only for the boolean true.
bool isExactlyTrue(const QVariant &value);
// Resumes with whether the call's reply is exactly true; failures pass on.
QCoro::Task<bool> trueReply(QCoro::Task<QVariant> call);

// The failure text of a channel error: the exception's toString for the two channel
// exceptions, what() otherwise.
QString channelErrorText(const std::exception &error);

} // namespace velmora
