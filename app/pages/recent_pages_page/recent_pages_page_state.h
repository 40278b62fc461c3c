#pragma once

// The recently visited pages, sliding down over the chat list: a tap closes the page and
// opens the link in the browser, a long press offers pin, forward, copy and delete; a tap
// on the bottom bar or an upward fling on it closes the page.

#include "core/state/providers.h"
#include "data/link_card.h"
#include "state/recent_pages.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

class RecentPagesModel;

// What the page reaches beyond its list; tests put their own in.
struct RecentPageServices {
    std::function<QCoro::Task<LinkCard>(QString url, QString title)> fetchCard;
    // Empty without a chat sync engine: nothing is forwarded then.
    std::function<QCoro::Task<>(qint64 room, LinkCard card)> sendLinkCard;
    std::function<void(QString text)> copyText;
};
extern const Provider<RecentPageServices> recentPageServicesProvider;

class RecentPagesPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/recent_pages_page/recent_pages_model.h")
    Q_PROPERTY(velmora::RecentPagesModel *model READ model CONSTANT)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)

public:
    explicit RecentPagesPageState(QObject *parent = nullptr);
    explicit RecentPagesPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~RecentPagesPageState() override;

    RecentPagesModel *model() const { return m_model; }
    AsyncFace face() const { return m_face; }

    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void openSheet(int row);
    // The bottom bar: a tap, or the end of a drag with its vertical velocity.
    Q_INVOKABLE void back();
    Q_INVOKABLE void dragEnded(double velocityY);

    // Closes the page first, then opens the link; a refusal is the toast of the window.
    QCoro::Task<> openPage(RecentPage page);
    QCoro::Task<> pageSheet(RecentPage page);
    QCoro::Task<> forward(RecentPage page);

Q_SIGNALS:
    void changed();
    // The view pops the page.
    void closeRequested();

private:
    void start();
    void present();
    std::optional<RecentPage> pageAt(int row) const;

    RecentPagesModel *m_model;
    AsyncValue<RecentPageList> m_pages;
    AsyncFace m_face;
};

} // namespace velmora
