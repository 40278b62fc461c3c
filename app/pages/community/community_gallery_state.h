#pragma once

// The full-window gallery of a post's photos: the pager's items (one per image, no bytes of
// their own; each page loads its display variant) and the like pill, which starts from the
// post that opened it and then follows only the "like" answers.

#include "pages/community/community_post_source.h"
#include "ui/media_preview/media_views.h"
#include "ui/page_state.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velmora {


class CommunityGalleryState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double postId READ postIdNumber WRITE setPostIdNumber NOTIFY configChanged)
    Q_PROPERTY(int startIndex READ startIndex WRITE setStartIndex NOTIFY configChanged)
    // The list that opened the gallery (a CommunityPostSource); without it, no like pill.
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY configChanged)
    Q_PROPERTY(velmora::GalleryState *gallery READ gallery CONSTANT)
    Q_PROPERTY(double revision READ revisionNumber NOTIFY changed)
    Q_PROPERTY(bool showLike READ showLike NOTIFY changed)
    Q_PROPERTY(bool liked READ liked NOTIFY changed)
    Q_PROPERTY(double count READ countNumber NOTIFY changed)
    Q_PROPERTY(QString likeText READ likeText NOTIFY changed)
    Q_PROPERTY(bool burst READ burst NOTIFY changed)
public:
    static constexpr int kBurstMs = 700;

    explicit CommunityGalleryState(QObject *parent = nullptr);
    explicit CommunityGalleryState(ProviderContainer &container, QObject *parent = nullptr);
    ~CommunityGalleryState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    qint64 postId() const { return m_postId; }
    double postIdNumber() const { return double(m_postId); }
    void setPostIdNumber(double id);
    int startIndex() const { return m_startIndex; }
    void setStartIndex(int index);
    QObject *source() const { return m_source; }
    void setSource(QObject *source);
    GalleryState *gallery() const { return m_gallery; }
    double revisionNumber() const { return m_post ? double(m_post->revision()) : 0; }
    bool showLike() const { return m_liker != nullptr; }
    bool liked() const { return m_post && m_post->liked(); }
    qint64 count() const { return m_post ? m_post->likeCount() : 0; }
    double countNumber() const { return double(count()); }
    QString likeText() const;
    bool burst() const { return m_burst; }
    // The image id of a page, 0 outside.
    Q_INVOKABLE double imageAt(int page) const;

    Q_INVOKABLE void like();
    QCoro::Task<> doLike();

Q_SIGNALS:
    void configChanged();
    void changed();

private:
    void setUpBurst();
    CommunityPostSource *liker() const;

    qint64 m_postId = 0;
    int m_startIndex = 0;
    QPointer<QObject> m_source;
    CommunityPostSource *m_liker = nullptr;
    GalleryState *m_gallery;
    // The post as it opened the gallery, then with each "like" answer merged in.
    std::optional<CommunityPost> m_post;
    bool m_burst = false;
    QTimer m_burstTimer;
};

} // namespace velmora
