#include "linux/single_instance.h"

#include "linux/peer_credentials.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

Q_LOGGING_CATEGORY(lcInstance, "velmora.runner.instance")

namespace velmora::runner {

namespace {

constexpr qsizetype kFrameHeader = 8;
constexpr quint32 kMaxLinkBytes = 512;
// A connection says what it has to say at once; a silent one is dropped.
constexpr int kConnectionTimeoutMs = 2000;

QByteArray frame(quint32 tag, const QByteArray &payload)
{
    QByteArray bytes(kFrameHeader, Qt::Uninitialized);
    qToBigEndian<quint32>(tag, bytes.data());
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

int remaining(const QElapsedTimer &clock, int timeoutMs)
{
    return int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("com.kestrio.velmora"));
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("com.kestrio.velmora.lock")));
    // Held for the whole run; a lock left by a process that is gone counts as free.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError)
            qCWarning(lcInstance) << "cannot take the instance lock in" << m_folder << "; running alone";
        else
            return false;
    }
    // Only we hold the lock, so a socket file left here is from a run that crashed.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (!m_server->listen(socketPath()))
        qCWarning(lcInstance) << "later starts cannot reach this one:" << m_server->errorString();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!isLocalPeerOfCurrentUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        readFrames(socket);
    }
}

void SingleInstance::readFrames(QLocalSocket *socket)
{
    while (socket->bytesAvailable() >= kFrameHeader) {
        QByteArray header = socket->peek(kFrameHeader);
        const quint32 tag = qFromBigEndian<quint32>(header.constData());
        const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
        if (tag == kActivateTag && length == 0) {
            socket->skip(kFrameHeader);
            if (m_onActivate)
                m_onActivate();
            socket->disconnectFromServer();
            return;
        }
        if (tag != kLinkTag || length > kMaxLinkBytes) {
            socket->write(QByteArray(1, '\0'));
            socket->disconnectFromServer();
            return;
        }
        if (socket->bytesAvailable() < kFrameHeader + qint64(length))
            return;
        socket->skip(kFrameHeader);
        const QByteArray link = socket->read(length);
        const bool taken = m_onLink && m_onLink(link);
        socket->write(QByteArray(1, taken ? '\1' : '\0'));
    }
}

void SingleInstance::forwardToFirst(const QByteArray &link, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The first instance may hold the lock before it listens: try again until the time is up.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(remaining(clock, timeoutMs)))
            break;
        socket.abort();
        if (remaining(clock, timeoutMs) == 0)
            return;
        QThread::msleep(qMin(50, remaining(clock, timeoutMs)));
    }
    // The link is for our own user's instance only.
    if (!isLocalPeerOfCurrentUser(int(socket.socketDescriptor())))
        return;
    if (!link.isEmpty()) {
        socket.write(frame(kLinkTag, link));
        if (!socket.waitForBytesWritten(remaining(clock, timeoutMs)))
            return;
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(remaining(clock, timeoutMs))) {
        }
    }
    socket.write(frame(kActivateTag, {}));
    socket.waitForBytesWritten(remaining(clock, timeoutMs));
    socket.disconnectFromServer();
}

} // namespace velmora::runner
