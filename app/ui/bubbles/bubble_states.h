#pragma once

// The live parts of the bubbles: a picture, video or file fetched to this device (one
// request per entry key and local path), its upload progress, opening it, the voice entry
// playing, and the red packet's last look.

#include "core/state/screen_state.h"
#include "ui/bubbles/bubble_content.h"
#include "ui/view_context.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// Where the bubbles get their files: the account's attachment store, the video posters and
// the desktop shell. Tests and the gallery put their own in place.
class BubbleFiles {
public:
    virtual ~BubbleFiles();
    // False without an attachment store: the bubbles then wait and open nothing.
    virtual bool available() const = 0;
    // The entry's local file, downloaded when missing.
    virtual QCoro::Task<QString> ensureLocal(ChatEntry entry) = 0;
    // The poster picture of a local video, or none.
    virtual QCoro::Task<std::optional<QString>> poster(QString videoPath) = 0;
    // Opens a path (file or folder) with the desktop shell; false when nothing opened it.
    virtual bool openLocal(const QString &path) = 0;
    // The media viewer on a local picture or video.
    virtual QCoro::Task<> openMedia(ViewContext context, ChatEntry entry, QString path, bool video) = 0;
};
extern const Provider<std::shared_ptr<BubbleFiles>> &bubbleFilesProvider;

class AttachmentFetch : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::BubbleContent content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QString poster READ poster NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The upload's fraction, or -1 while the entry is not uploading.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    enum Phase { Waiting, Ready, Failed };
    Q_ENUM(Phase)

    explicit AttachmentFetch(QObject *parent = nullptr);

    const BubbleContent &content() const { return m_content; }
    void setContent(const BubbleContent &content);
    Phase phase() const { return m_phase; }
    QString path() const { return m_path; }
    QString poster() const { return m_poster; }
    QString errorText() const { return m_errorText; }
    double progress() const { return m_progress; }
    bool busy() const { return m_busy; }
    bool uploading() const { return m_progress >= 0; }

    // Pictures and videos: asks for the local file (and a video's poster) when the entry key
    // or local path changed since the last ask.
    Q_INVOKABLE void fetch();
    // A tap: on a failed fetch asks again; on a shown picture or video opens the viewer
    // (never while uploading).
    Q_INVOKABLE void tap();
    // A tap on a delivered file card: fetches it and opens it once, however often it is tapped.
    Q_INVOKABLE void openFile();

    // The key the local file was last asked for: entry key, "|", local path ("null" without).
    static QString localKeyOf(const ChatEntry &entry);

signals:
    void contentChanged();
    void changed();
    void progressChanged();

private:
    QCoro::Task<> doFetch(QString key, ChatEntry entry, bool video);
    QCoro::Task<> doOpenFile(ChatEntry entry);
    void watchProgress();

    BubbleContent m_content;
    QString m_localKey;
    quint64 m_generation = 0;
    Phase m_phase = Waiting;
    QString m_path;
    QString m_poster;
    QString m_errorText;
    double m_progress = -1;
    bool m_busy = false;
    bool m_watching = false;
};

// The voice entry playing, and the tap that plays it (only once it is delivered).
class VoiceState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString entryKey READ entryKey WRITE setEntryKey NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
public:
    explicit VoiceState(QObject *parent = nullptr);
    QString entryKey() const { return m_key; }
    void setEntryKey(const QString &key);
    bool playing() const { return m_playingKey && *m_playingKey == m_key && !m_key.isEmpty(); }

signals:
    void changed();

private:
    QString m_key;
    std::optional<QString> m_playingKey;
};

// How the user last saw a red packet: the status line, and whether it looks faded.
class RedPacketState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double packetId READ packetIdValue WRITE setPacketIdValue NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool seen READ seen NOTIFY changed)
public:
    explicit RedPacketState(QObject *parent = nullptr);
    qint64 packetId() const { return m_id; }
    void setPacketId(qint64 id);
    double packetIdValue() const { return double(m_id); }
    void setPacketIdValue(double id) { setPacketId(qint64(id)); }
    QString status() const;
    bool seen() const;

signals:
    void changed();

private:
    void updateLook();

    qint64 m_id = 0;
    std::optional<QString> m_look; // this packet's entry of the last loaded map
    QHash<qint64, QString> m_looks;
};

} // namespace velmora
