#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace velmora::runner {

// One instance per user. The first start takes a lock in the user's private runtime folder
// and listens on a local socket beside it (owner-only); a later start connects, forwards
// its sign-in link and asks the first one to come to the front, then exits.
//
// One message on the socket is a frame: a 4-byte tag, a 4-byte length (both big-endian)
// and that many bytes. The link frame (tag 0x4D424C47) is answered with one byte, 1 when
// the link was taken and 0 when not; the activation frame has no bytes and no answer.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kLinkTag = 0x4D424C47;
    static constexpr quint32 kActivateTag = 0x41435456;
    static constexpr int kForwardTimeoutMs = 2000;

    // `folder` holds the lock and the socket: the user's runtime folder when empty.
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    QString socketPath() const;

    // True for the first instance, which then listens for later starts.
    bool claim();

    // Of a later start: hands `link` (when not empty) and an activation request to the
    // first instance. Returns within `timeoutMs` whatever the first instance does.
    void forwardToFirst(const QByteArray &link, int timeoutMs = kForwardTimeoutMs) const;

    // Of the first instance: what to do with a forwarded link (answering whether it was
    // taken) and with an activation request.
    void setLinkHandler(std::function<bool(const QByteArray &)> handler) { m_onLink = std::move(handler); }
    void setActivationHandler(std::function<void()> handler) { m_onActivate = std::move(handler); }

private:
    void acceptConnections();
    void readFrames(QLocalSocket *socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<bool(const QByteArray &)> m_onLink;
    std::function<void()> m_onActivate;
};

} // namespace velmora::runner
