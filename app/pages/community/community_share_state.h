#pragma once

// A published post as a small card with a QR code of its share link, handed to the share
// sheet or saved as "post.png". The card is drawn in fixed colours whatever the theme.

#include "data/community_models.h"
#include "ui/page_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

class QQuickItem;

namespace velmora {

class ViewContext;

class CommunitySharePageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the post page that shares")
    Q_PROPERTY(QString author READ author CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString excerpt READ excerpt CONSTANT)
    Q_PROPERTY(QString place READ place CONSTANT)
    Q_PROPERTY(QString qrText READ qrText CONSTANT)
public:
    static constexpr const char *kImageName = "post.png";

    CommunitySharePageState(ProviderContainer &container, CommunityPost post, QObject *parent = nullptr);

    const CommunityPost &post() const { return m_post; }
    // The trimmed author, empty when there is none.
    QString author() const;
    QString title() const;
    QString excerpt() const { return m_post.excerpt(); }
    QString place() const;
    QString qrText() const;

    Q_INVOKABLE void share(QQuickItem *card, QQuickItem *button);
    Q_INVOKABLE void save(QQuickItem *card);
    QCoro::Task<> shareNow(QQuickItem *card, std::optional<QRectF> origin);
    QCoro::Task<> saveNow(QQuickItem *card);

private:
    CommunityPost m_post;
};

// Pushes the share image page of the post; completes when it closes.
QCoro::Task<> openCommunitySharePage(ViewContext context, ProviderContainer &container, CommunityPost post);

} // namespace velmora
