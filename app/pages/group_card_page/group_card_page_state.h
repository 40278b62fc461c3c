#pragma once

// The group's QR card: its code from the service, the group's face and title as stored, and
// the card shared or saved as a picture; a new validity replaces the code. One share, save or
// reset at a time.

#include "core/state/providers.h"
#include "data/chat_models.h"
#include "data/group_codes.h"
#include "state/room_directory.h"
#include "ui/async_view.h"
#include "ui/capture_png.h"
#include "ui/faces_model.h"
#include "ui/page_state.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>



namespace velmora {


class GroupCardPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdNumber WRITE setRoomIdNumber NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString validity READ validity NOTIFY changed)
    Q_PROPERTY(velmora::FacesModel *faces READ faces CONSTANT)
public:
    explicit GroupCardPageState(QObject *parent = nullptr);
    explicit GroupCardPageState(ProviderContainer &container, QObject *parent = nullptr);

    double roomIdNumber() const { return double(m_roomId); }
    void setRoomIdNumber(double id) { setRoomId(qint64(id)); }
    // The first set also loads the code.
    void setRoomId(qint64 id);
    AsyncFace face() const;
    QString title() const;
    QString qrText() const;
    QString hint() const;
    QString validity() const;
    FacesModel *faces() const { return m_faces; }
    const std::optional<GroupCode> &code() const { return m_code; }

    Q_INVOKABLE void retry() { (void)loadCode(); }
    // The card item to capture and the Share button the sheet would anchor at.
    Q_INVOKABLE void share(QQuickItem *card, QQuickItem *button);
    Q_INVOKABLE void save(QQuickItem *card);
    Q_INVOKABLE void chooseValidity() { (void)validityTask(); }

    QCoro::Task<> loadCode();
    QCoro::Task<> shareTask(QPointer<QQuickItem> card, std::optional<QRectF> origin);
    QCoro::Task<> saveTask(QPointer<QQuickItem> card);
    QCoro::Task<> validityTask();

signals:
    void changed();

private:
    void start();
    void present();

    qint64 m_roomId = 0;
    bool m_started = false;
    std::optional<Room> m_room;
    std::optional<RoomDirectory> m_directory;
    std::optional<GroupDetails> m_group;
    std::optional<GroupCode> m_code;
    std::exception_ptr m_error;
    int m_generation = 0;
    ProviderSubscription m_groupWatch;
    FacesModel *m_faces = nullptr;
};

} // namespace velmora
