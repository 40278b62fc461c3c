#pragma once

// Joining a group by a scanned code: the preview of the group, then joining, asking to join
// when the group needs approval, or opening the chat when the viewer is already in it.

#include "core/state/providers.h"
#include "data/group_codes.h"
#include "ui/async_view.h"
#include "ui/faces_model.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class GroupJoinPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(double roomId READ roomIdNumber NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString sharerText READ sharerText NOTIFY changed)
    Q_PROPERTY(bool approvalHint READ approvalHint NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(velmora::FacesModel *faces READ faces CONSTANT)
public:
    explicit GroupJoinPageState(QObject *parent = nullptr);
    explicit GroupJoinPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString code() const { return m_code; }
    // The first set also looks the code up.
    void setCode(const QString &code);
    AsyncFace face() const;
    QString failureText() const;
    double roomIdNumber() const { return m_preview ? double(m_preview->roomId) : 0; }
    QString title() const;
    QString sharerText() const;
    bool approvalHint() const;
    QString buttonLabel() const;
    FacesModel *faces() const { return m_faces; }
    const std::optional<GroupPreview> &preview() const { return m_preview; }

    Q_INVOKABLE void retry() { (void)lookUp(); }
    // The page's one button: open the chat, join, or ask to join.
    Q_INVOKABLE void act() { (void)actTask(); }

    QCoro::Task<> lookUp();
    QCoro::Task<> actTask();

signals:
    void changed();
    // The request to join was sent: the page closes.
    void closeRequested();

private:
    void openChat(qint64 roomId);

    QString m_code;
    bool m_started = false;
    std::optional<GroupPreview> m_preview;
    std::exception_ptr m_error;
    int m_generation = 0;
    FacesModel *m_faces = nullptr;
};

} // namespace velmora
