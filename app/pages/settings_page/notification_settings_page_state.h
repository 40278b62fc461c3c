#pragma once

// The notification settings page: the alert switches as stored, the permission request after
// switching notifications on, and the connection and sync log the user can copy.

#include "ui/page_state.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace velmora {

// The sync engine's diagnostics lines, read when the log is opened; answers nothing while
// there is no engine. (The chat engine providers answer it once they are there.)
extern const Provider<std::function<QStringList()>> syncLogLinesProvider;

// "# sync", a line break and the lines joined by line breaks; empty without lines.
QString syncLogText(const QStringList &lines);

class NotificationSettingsPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool notify READ notify NOTIFY changed)
    Q_PROPERTY(bool preview READ preview NOTIFY changed)
    Q_PROPERTY(bool sound READ sound NOTIFY changed)
    Q_PROPERTY(bool importantAlerts READ importantAlerts NOTIFY changed)
    // Preview, sound and important alerts change only while notifications are on.
    Q_PROPERTY(bool dependentsEnabled READ notify NOTIFY changed)
    // Shown under the details switch only while it is off.
    Q_PROPERTY(QString previewSubtitle READ previewSubtitle NOTIFY changed)
public:
    explicit NotificationSettingsPageState(QObject *parent = nullptr);
    explicit NotificationSettingsPageState(ProviderContainer &container, QObject *parent = nullptr);

    bool notify() const { return m_notify; }
    bool preview() const { return m_preview; }
    bool sound() const { return m_sound; }
    bool importantAlerts() const { return m_important; }
    QString previewSubtitle() const;

    // Switching on asks for the notification permission once the switch is stored.
    Q_INVOKABLE void setNotify(bool on);
    Q_INVOKABLE void setPreview(bool on);
    Q_INVOKABLE void setSound(bool on);
    Q_INVOKABLE void setImportantAlerts(bool on);
    Q_INVOKABLE void requestPermission();
    // Reads the log and asks the view to show it (syncLogOpened).
    Q_INVOKABLE void openSyncLog();
    // Puts the text on the clipboard and says so; the dialog stays open.
    Q_INVOKABLE void copySyncLog(const QString &text);

Q_SIGNALS:
    void changed();
    void syncLogOpened(const QString &text);

private:
    void start();

    bool m_notify = true;
    bool m_preview = true;
    bool m_sound = true;
    bool m_important = false;
};

} // namespace velmora
