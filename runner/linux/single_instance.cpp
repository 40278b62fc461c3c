#include "linux/single_instance.h"

#include "linux/peer_credentials.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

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

// The user's runtime folder; where the system refuses it (wrong owner or mode, cannot be
// made), a folder of the user's own cache made private. Never a relative path, which would be
// the current folder, nor the shared temporary folder. Empty when neither can be had.
bool ownPrivateFolder(const QString &folder)
{
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    return QDir::isAbsolutePath(folder) && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString privateFolder()
{
    // Checked here: where it is unusable, the system's lookup falls back to the shared
    // temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ownPrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return {};
    const QString folder = QDir(cache).filePath(QStringLiteral("com.kestrio.velmora"));
    if (!QDir().mkpath(folder))
        return {};
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // A link or another user's folder is refused as it stands, never changed.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return folder;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = privateFolder();
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    if (m_folder.isEmpty())
        return {};
    return QDir(m_folder).filePath(QStringLiteral("com.kestrio.velmora"));
}

bool SingleInstance::claim()
{
    if (m_folder.isEmpty()) {
        qCWarning(lcInstance) << "no private folder for the instance lock; running alone";
        return true;
    }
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
