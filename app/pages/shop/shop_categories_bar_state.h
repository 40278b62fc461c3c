#pragma once

// The desk's "管理分类" bar: drawn from the categories of the desk's last load, it keeps
// nothing itself and sends each create, rename, sort and delete as a "category" command
// through the desk's runner, which reloads the desk.

#include "core/json/json.h"
#include "core/state/screen_state.h"
#include "data/service_shop_repository.h"
#include "kestrio_ui/choice_value.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ShopCategoriesBarState : public velmora::ScreenState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shop desk")
    // One row per category: "title (sort)".
    Q_PROPERTY(QList<velmora::ChoiceValue> rows READ rows NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    using Run = std::function<void(ShopCommand)>;
    ShopCategoriesBarState(ProviderContainer &container, QString applicationId, Run run, QObject *parent = nullptr);

    void setCategories(std::vector<Json> categories);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    QList<ChoiceValue> rows() const;

    Q_INVOKABLE void add();
    Q_INVOKABLE void rename(int index);
    Q_INVOKABLE void sort(int index);
    Q_INVOKABLE void remove(int index);

    QCoro::Task<> doAdd();
    QCoro::Task<> doRename(int index);
    QCoro::Task<> doSort(int index);
    QCoro::Task<> doRemove(int index);

Q_SIGNALS:
    void changed();

private:
    QString m_applicationId;
    Run m_run;
    std::vector<Json> m_categories;
    bool m_busy = false;
};

} // namespace velmora
