#pragma once

// Moves the signed-in account's local chat history to another device: an export into one
// password-protected file, and an import of such a file that keeps what is already here.
// The password never leaves this object: it is not logged, not stored, and wiped when the
// page closes.

#include "pages/chat_transfer_page/chat_transfer_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChatTransferPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString exportedPath READ exportedPath NOTIFY changed)
    // The back action is refused while an export or import runs.
    Q_PROPERTY(bool refusesBack READ busy NOTIFY busyChanged)

public:
    explicit ChatTransferPageState(QObject *parent = nullptr);
    explicit ChatTransferPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~ChatTransferPageState() override;

    Q_INVOKABLE void setPassword(const QString &password) { m_password = password; }
    QString exportedPath() const { return m_exportedPath; }
    // Tests set a small cap.
    void setStagingCap(qint64 cap) { m_cap = cap; }

    Q_INVOKABLE void exportHistory() { (void)run(false); }
    Q_INVOKABLE void importHistory() { (void)run(true); }
    Q_INVOKABLE void share() { (void)shareExported(); }
    // Closing: refused while busy.
    Q_INVOKABLE bool mayLeave() const { return !busy(); }

    QCoro::Task<> run(bool import);
    // The exported file saved where the user picks (the desktop's stand-in for a share sheet).
    QCoro::Task<> shareExported();

Q_SIGNALS:
    void changed();

private:
    void start();

    QString m_password;
    QString m_exportedPath;
    qint64 m_cap = chat_transfer::kMaxTransferBytes;
};

} // namespace velmora
