#pragma once

// The background of one room: the default, one of five colours or a picture copied into the
// account's "backgrounds" folder. The choice lives in the local store ("background.<room>"),
// so the preview and every open conversation of the room redraw from it.

#include "ui/page_state.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChatBackgroundPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue WRITE setRoomIdValue NOTIFY changed)
    Q_PROPERTY(QList<QColor> swatches READ swatches CONSTANT)
public:
    explicit ChatBackgroundPageState(QObject *parent = nullptr);
    explicit ChatBackgroundPageState(ProviderContainer &container, QObject *parent = nullptr);

    double roomIdValue() const { return double(m_roomId); }
    void setRoomIdValue(double roomId);
    void setRoomId(qint64 roomId) { setRoomIdValue(double(roomId)); }
    QList<QColor> swatches() const;

    Q_INVOKABLE void chooseDefault();
    Q_INVOKABLE void chooseSwatch(int index);
    Q_INVOKABLE void choosePicture();

    // Stores the value and deletes the picture it replaced when that lies in the account's
    // "backgrounds" folder; nothing without a store or an account folder.
    QCoro::Task<> saveBackground(QString value);
    // The file picker, the copy and the save; a copy whose save failed is removed again.
    QCoro::Task<> pickPicture();

Q_SIGNALS:
    void changed();

private:
    qint64 m_roomId = 0;
};

} // namespace velmora
