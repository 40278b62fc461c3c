#pragma once

// The pinned messages of a group room as the service lists them: each row shows the local
// copy of its message when this device has one and opens it in the conversation; managers
// may unpin. The list is loaded on open and again after an unpin or a retry.

#include "core/json/json.h"
#include "core/state/providers.h"
#include "data/chat_models.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// The service's pin operations; tests put their own in.
struct PinServices {
    std::function<QCoro::Task<std::vector<Json>>(qint64 roomId)> pins;
    std::function<QCoro::Task<Json>(qint64 messageId, bool pinned)> pinMessage;
};
extern const Provider<PinServices> pinServicesProvider;

class PinnedMessagesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the pinned messages page")
public:
    enum Roles { MessageIdRole = Qt::UserRole + 1, TextRole, LiveRole };
    Q_ENUM(Roles)
    explicit PinnedMessagesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setIds(const std::vector<qint64> &ids);
    // The local copy of a row's message has been looked up (none: not on this device).
    void setEntry(qint64 messageId, std::optional<ChatEntry> entry);
    std::optional<ChatEntry> liveEntry(qint64 messageId) const;

private:
    struct Row {
        qint64 messageId = 0;
        std::optional<ChatEntry> entry;
    };
    std::vector<Row> m_rows;
};

class PinnedMessagesPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdNumber WRITE setRoomIdNumber NOTIFY changed)
    Q_PROPERTY(velmora::PinnedMessagesModel *model READ model CONSTANT)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool canUnpin READ canUnpin NOTIFY changed)
public:
    explicit PinnedMessagesPageState(QObject *parent = nullptr);
    explicit PinnedMessagesPageState(ProviderContainer &container, QObject *parent = nullptr);

    double roomIdNumber() const { return double(m_roomId); }
    void setRoomIdNumber(double roomId);
    PinnedMessagesModel *model() const { return m_model; }
    AsyncFace face() const;
    bool canUnpin() const { return m_canUnpin; }

    // The first load; QML calls it once the room is set.
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void unpin(double messageId);
    Q_INVOKABLE void open(double messageId);

    QCoro::Task<> load();
    QCoro::Task<> unpinTask(qint64 messageId);

signals:
    void changed();

private:
    QCoro::Task<> lookUp(std::vector<qint64> ids, int generation);

    qint64 m_roomId = 0;
    bool m_started = false;
    bool m_canUnpin = false;
    bool m_loaded = false;
    std::exception_ptr m_error;
    int m_generation = 0;
    PinnedMessagesModel *m_model = nullptr;
};

} // namespace velmora
