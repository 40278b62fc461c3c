#pragma once

// "我的悬赏": the tasks the user posted and took. While shown it keeps the errand changes
// seen, so the community tab's dot goes.

#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

class MyRewardsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    // "publisher" (the first) or "runner".
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
public:
    explicit MyRewardsPageState(QObject *parent = nullptr);
    explicit MyRewardsPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString role() const { return m_role; }
    void setRole(const QString &role);
    // The page's first frame was drawn.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void openWallet();
    // Back along the router, else to the community.
    Q_INVOKABLE void back();

signals:
    void roleChanged();

private:
    void start();

    QString m_role = QStringLiteral("publisher");
    bool m_shown = false;
};

} // namespace velmora
