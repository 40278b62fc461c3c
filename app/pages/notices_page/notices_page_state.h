#pragma once

// The notices page: the service notices newest first, each tap marks its notice read, takes
// its desktop notification away and opens what it refers to; "Mark all read" marks the rest.

#include "ui/async_view.h"
#include "ui/page_state.h"

#include <memory>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <qcoro/qcorotask.h>

namespace velmora {

class NoticesModel;
struct NoticeState;

class NoticesPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/notices_page/notices_model.h")
    Q_PROPERTY(velmora::NoticesModel *model READ model CONSTANT)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    // "Mark all read" is offered while a notice is unread.
    Q_PROPERTY(bool showMarkAll READ showMarkAll NOTIFY changed)
    // While "Mark all read" runs.
    Q_PROPERTY(bool markingAll READ busy NOTIFY busyChanged)

public:
    explicit NoticesPageState(QObject *parent = nullptr);
    explicit NoticesPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~NoticesPageState() override;

    NoticesModel *model() const { return m_model; }
    AsyncFace face() const;
    bool showMarkAll() const;

    Q_INVOKABLE void open(qint64 noticeId);
    Q_INVOKABLE void markAllRead();
    // Back to the chat list from the page of its own.
    Q_INVOKABLE void back();

    // Marks the notice read and cancels its notification, then pushes its target page while
    // the page is still shown; a failure ends the tap without a word.
    QCoro::Task<> openNotice(std::int64_t noticeId);
    QCoro::Task<> markAll();

Q_SIGNALS:
    void changed();

private:
    void start();
    void present();

    NoticesModel *m_model;
    std::shared_ptr<const NoticeState> m_state; // as last watched

};

} // namespace velmora
