#pragma once

// "/settings/privacy/blacklist": the blocked contacts with a search, each with its own unblock.

#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class BlacklistModel;
class BlacklistFilterModel;

class BlacklistPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/friend_privacy_page/blacklist_model.h")
    Q_PROPERTY(bool pushed MEMBER m_pushed NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(velmora::BlacklistFilterModel *rows READ rows CONSTANT)
    // The list itself is empty (not only the filtered rows).
    Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY changed)
public:
    explicit BlacklistPageState(QObject *parent = nullptr);
    explicit BlacklistPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    BlacklistFilterModel *rows() const { return m_rows; }
    BlacklistModel *model() const { return m_model; }
    bool listEmpty() const;

    // The search field's text after its pause.
    Q_INVOKABLE void setFilter(const QString &text);
    Q_INVOKABLE void open(double peerId);
    Q_INVOKABLE void unblock(double peerId);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();

    QCoro::Task<> doUnblock(qint64 peerId);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void start();

    bool m_pushed = false;
    AsyncFace m_face;
    BlacklistModel *m_model;
    BlacklistFilterModel *m_rows;
};

} // namespace velmora
