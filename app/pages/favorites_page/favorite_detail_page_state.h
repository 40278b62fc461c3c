#pragma once

// One favourite in full: its text, its link with an open button, its picture or video poster
// (opening the preview window), its recording with play and stop, or its file with "open in
// another app"; a menu forwards, copies, saves or deletes it. The page closes with true once
// the favourite was deleted.

#include "core/state/stream.h"
#include "data/mine.h"
#include "pages/favorites_page/favorite_actions.h"
#include "ui/async_view.h"
#include "kestrio_ui/choice_value.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class AudioPlayer;

class FavoriteDetailPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant favorite READ favoriteValue WRITE setFavoriteValue NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString voiceTitle READ voiceTitle NOTIFY changed)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> menu READ menu NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    // The image or video preview: Loading, Error (with its text and a retry) or Data.
    Q_PROPERTY(velmora::AsyncFace previewFace READ previewFace NOTIFY changed)
    Q_PROPERTY(QString previewError READ previewError NOTIFY changed)
    // What the media box shows: the picture itself, or a video's poster ("" without one).
    Q_PROPERTY(QString previewPicture READ previewPicture NOTIFY changed)
public:
    explicit FavoriteDetailPageState(QObject *parent = nullptr);
    explicit FavoriteDetailPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~FavoriteDetailPageState() override;

    QVariant favoriteValue() const { return QVariant::fromValue(m_favorite); }
    void setFavoriteValue(const QVariant &value);
    void setFavorite(Favorite favorite);
    const Favorite &favorite() const { return m_favorite; }
    QString kind() const { return m_favorite.kind; }
    QString content() const { return m_favorite.content; }
    QString title() const { return m_favorite.title; }
    QString name() const { return m_favorite.name; }
    QString sizeText() const;
    QString voiceTitle() const;
    QString meta() const;
    QList<ChoiceValue> menu() const;
    bool playing() const { return m_playing; }
    AsyncFace previewFace() const;
    QString previewError() const;
    QString previewPicture() const { return m_picture; }
    QString previewPath() const { return m_path; }

    Q_INVOKABLE void retryPreview();
    Q_INVOKABLE void openMedia();
    Q_INVOKABLE void toggleVoice();
    Q_INVOKABLE void openFile();
    Q_INVOKABLE void openLinkNow();
    Q_INVOKABLE void chooseMenu(int entry);

    QCoro::Task<> loadPreview();
    QCoro::Task<> toggleVoiceTask();
    QCoro::Task<> menuTask(int entry);
    // Runs under the page's busy guard with the local file; a failure is a chatErrorText
    // toast. False when the page was busy already or it failed.
    QCoro::Task<bool> withFile(std::function<QCoro::Task<>(QString path)> action);

Q_SIGNALS:
    void changed();
    // The favourite was deleted: the page closes answering true.
    void deleted();

private:
    QCoro::Task<QString> favoriteFile();

    Favorite m_favorite;
    bool m_set = false;
    std::unique_ptr<AudioPlayer> m_player;
    Subscription m_completion;
    bool m_playing = false;
    bool m_previewLoading = false;
    bool m_previewLoaded = false;
    std::exception_ptr m_previewError;
    QString m_path;
    QString m_picture;
    int m_previewGeneration = 0;
};

} // namespace velmora
