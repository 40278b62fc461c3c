#pragma once

// "/contacts/requests": every friend request in stored order, with accept and decline on the
// pending ones; each answer's busy state and failure text stay with its request.

#include "data/chat_models.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include "ui/keyed_rows_model.h"

#include <QHash>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

struct RequestRow {
    Contact request;
    bool chinese = true;
    qint64 key() const { return request.id; }
    bool operator==(const RequestRow &) const = default;
};

class RequestsModel : public KeyedRowsModel<RequestRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the requests page")
public:
    enum Roles {
        RequestIdRole = Qt::UserRole + 1,
        PersonIdRole,
        TitleRole,
        SubtitleRole,
        NameRole,
        AvatarRole,
        PendingRole,
        BusyRole,
        ErrorRole,
    };
    Q_ENUM(Roles)
    explicit RequestsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRequests(const QList<Contact> &requests, bool chinese);
    std::optional<Contact> request(qint64 id) const;
    void setBusy(qint64 id, bool busy);
    void setError(qint64 id, const QString &text);
    QString errorOf(qint64 id) const { return m_errors.value(id); }

private:
    void changedRow(qint64 id, QList<int> roles);

    QHash<qint64, bool> m_busy;
    QHash<qint64, QString> m_errors;
};

class RequestsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(velmora::RequestsModel *model READ model CONSTANT)
public:
    explicit RequestsPageState(QObject *parent = nullptr);
    explicit RequestsPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    RequestsModel *model() const { return m_model; }

    Q_INVOKABLE void respond(double requestId, bool accept);
    Q_INVOKABLE void open(double requestId);
    Q_INVOKABLE void retry();
    // The app bar's back: down the branch's stack, else to the contacts page.
    Q_INVOKABLE void back();
    // Whether the buttons sit beside the tile at this width and text scale.
    Q_INVOKABLE bool buttonsBeside(double width, double textScale) const;

    // Once per request at a time; the failure's text is kept under the request.
    QCoro::Task<> doRespond(Contact request, bool accept);

Q_SIGNALS:
    void changed();

private:
    void start();

    AsyncFace m_face;
    RequestsModel *m_model;
};

} // namespace velmora
