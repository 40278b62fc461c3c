#pragma once

// The community tab until the feed lands: the city binding page embedded while no city is
// bound, else the bound city with the way to change it.

#include "core/state/async_value.h"
#include "data/community_models.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

class CommunityHomeState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int view READ viewValue NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString cityTitle READ cityTitle NOTIFY changed)
public:
    enum View { Failed, Loading, Unbound, Bound };
    Q_ENUM(View)

    explicit CommunityHomeState(QObject *parent = nullptr);
    explicit CommunityHomeState(ProviderContainer &container, QObject *parent = nullptr);

    View view() const;
    int viewValue() const { return int(view()); }
    QString failureText() const;
    QString cityTitle() const;

    Q_INVOKABLE void retry();
    // Pushes "/community/city".
    Q_INVOKABLE void changeCity();

signals:
    void changed();

private:
    void start();
    AsyncValue<CommunityBoot> m_boot;
};

} // namespace velmora
