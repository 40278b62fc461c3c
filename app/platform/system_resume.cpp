/*
 * Turns logind's sleep notice into a wake-up signal: the constructor subscribes on the system bus,
 * and the slot passes on only the end of a sleep.
 */
#include "platform/system_resume.h"

#include <QDBusConnection>

namespace velmora {

SystemResume::SystemResume(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_LINUX
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
#endif
}

void SystemResume::prepareForSleep(bool sleeping)
{
    // logind sends true before sleeping and false after waking.
    if (!sleeping)
        Q_EMIT resumed();
}

} // namespace velmora
