#pragma once

// An application's public profile (who it is, its certification, follow, message, shop, city
// posts, its card and recommending it), and its QR card to save or share as a picture.

#include "pages/applications/account_state.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProfileState : public velmora::ApplicationActions, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    Q_PROPERTY(QString frameText READ frameText NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(double seed READ seed NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(velmora::ApplicationTag certificationTag READ certificationTag NOTIFY changed)
    Q_PROPERTY(QString certificationLine READ certificationLine NOTIFY changed)
    // The stored value; a click asks first and never moves the switch itself.
    Q_PROPERTY(bool following READ following NOTIFY changed)
    Q_PROPERTY(bool followEnabled READ followEnabled NOTIFY changed)
    Q_PROPERTY(bool showMessage READ showMessage NOTIFY changed)
    Q_PROPERTY(bool showShop READ showShop NOTIFY changed)
    Q_PROPERTY(bool showRecommend READ showRecommend NOTIFY changed)
public:
    explicit ProfileState(QObject *parent = nullptr);
    explicit ProfileState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    QString publicId() const { return m_publicId; }
    void setPublicId(const QString &id);
    bool loading() const { return m_loading; }
    ApplicationTag certificationTag() const;
    QString certificationLine() const;
    bool followEnabled() const { return hasRecord() && available() && !running(); }
    bool showShop() const;
    bool showRecommend() const { return hasRecord() && available(); }

    // Every call loads: the followed entry when there is one, else "detail".
    Q_INVOKABLE void load();
    QCoro::Task<> doLoad();
    Q_INVOKABLE void follow();
    Q_INVOKABLE void message();
    Q_INVOKABLE void recommend();
    Q_INVOKABLE void openShop();
    Q_INVOKABLE void openPosts();
    Q_INVOKABLE void openCard();

Q_SIGNALS:
    void changed();

protected:
    QString directoryKey() const override { return m_publicId; }

private:
    void pushUnder(const QString &part);

    QString m_publicId;
    bool m_started = false;
    bool m_loading = true;
    bool m_shopOpen = false;
};

// The application's QR card: the share link of its public id, saved or shared as
// "application_qrcode.png".
class ApplicationCardState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY changed)
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
public:
    explicit ApplicationCardState(QObject *parent = nullptr) : PageState(parent) {}
    explicit ApplicationCardState(ProviderContainer &container, QObject *parent = nullptr) : PageState(container, parent) {}

    QString publicId() const { return m_publicId; }
    void setPublicId(const QString &id);
    QString qrText() const;

    // The card item to capture, the Share button the sheet anchors at, and the share text.
    Q_INVOKABLE void share(QQuickItem *card, QQuickItem *button, const QString &name);
    Q_INVOKABLE void save(QQuickItem *card);
    QCoro::Task<> shareTask(QPointer<QQuickItem> card, std::optional<QRectF> origin, QString name);
    QCoro::Task<> saveTask(QPointer<QQuickItem> card);

Q_SIGNALS:
    void changed();

private:
    QString m_publicId;
};

inline constexpr const char *kApplicationCardImage = "application_qrcode.png";

} // namespace velmora
