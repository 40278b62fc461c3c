#pragma once

// The user's personal QR card: its token from the service, the card shared or saved as a
// picture, and a reset that makes old cards stop working. One share, save or reset at a time.

#include "core/json/json.h"
#include "state/session.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class MyCardPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(double userId READ userIdNumber NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
public:
    explicit MyCardPageState(QObject *parent = nullptr);
    explicit MyCardPageState(ProviderContainer &container, QObject *parent = nullptr);

    // Loading until both the token and the session user are there.
    AsyncFace face() const;
    QString name() const { return m_user ? m_user->name : QString(); }
    double userIdNumber() const { return m_user ? double(m_user->id) : 0; }
    QString avatar() const { return m_user ? m_user->avatar : QString(); }
    QString qrText() const;
    QString caption() const;
    const std::optional<QString> &token() const { return m_token; }

    Q_INVOKABLE void retry() { (void)loadToken(); }
    Q_INVOKABLE void share(QQuickItem *card, QQuickItem *button);
    Q_INVOKABLE void save(QQuickItem *card);
    Q_INVOKABLE void reset() { (void)resetTask(); }

    QCoro::Task<> loadToken();
    QCoro::Task<> shareTask(QPointer<QQuickItem> card, std::optional<QRectF> origin);
    QCoro::Task<> saveTask(QPointer<QQuickItem> card);
    QCoro::Task<> resetTask();

signals:
    void changed();

private:
    void start();

    std::optional<AppUser> m_user;
    std::optional<Json> m_privacy;
    std::optional<QString> m_token;
    std::exception_ptr m_error;
    int m_generation = 0;
};

// What a scanned card opens: the owner's person page (which takes this page's place), the
// own-card state, or the failure with a retry.
class CardLookupPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool ownCard READ ownCard NOTIFY changed)
    Q_PROPERTY(velmora::Failure failure READ failure NOTIFY changed)
public:
    explicit CardLookupPageState(QObject *parent = nullptr);
    explicit CardLookupPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString code() const { return m_code; }
    // The first code set starts the lookup.
    void setCode(const QString &code);
    bool loading() const { return m_loading; }
    bool ownCard() const { return m_ownCard; }
    Failure failure() const { return Failure(m_error); }

    Q_INVOKABLE void retry() { (void)load(); }
    Q_INVOKABLE void openMyCard();
    QCoro::Task<> load();

signals:
    void changed();
    // The person page has closed over this page, which leaves with it.
    void finished();

private:
    QString m_code;
    bool m_started = false;
    bool m_loading = false;
    bool m_ownCard = false;
    std::exception_ptr m_error;
};

} // namespace velmora
