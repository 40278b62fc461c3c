#pragma once

// Tells when the machine wakes from sleep: a realtime link that was open before the sleep is
// most likely dead by then and should be tried again at once.

#include <QObject>

namespace velmora {

class SystemResume : public QObject {
    Q_OBJECT
public:
    // Listens to the system's power signals where there are any (logind on Linux); without
    // them it never emits.
    explicit SystemResume(QObject *parent = nullptr);

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};

} // namespace velmora
