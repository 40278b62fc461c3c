/*
 * Turns each new list of page entries into the smallest tail change of the rows, then tells the
 * view which kept pages need new properties. It also makes, updates and releases the QML items for
 * those rows. The model keeps no pointer to an item it made: the caller holds it and passes it
 * back to updatePage and releasePage. The row signals come first, then countChanged, pageChanged
 * and finally synced, so a listener of synced sees the finished stack.
 */
#include "router/page_stack_model.h"

#include "router/logging.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>

namespace velmora {

PageStackModel::PageStackModel(QObject *parent) : QAbstractListModel(parent) {}

int PageStackModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant PageStackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const PageEntry &e = m_entries[std::size_t(index.row())];
    switch (role) {
    case KeyRole:
        return e.key;
    case LocationRole:
        return e.location;
    case PageRole:
        return e.content.page;
    case AnimatedRole:
        return e.animated;
    default:
        return {};
    }
}

QHash<int, QByteArray> PageStackModel::roleNames() const
{
    return {{KeyRole, "key"}, {LocationRole, "location"}, {PageRole, "page"}, {AnimatedRole, "animated"}};
}

void PageStackModel::setEntries(std::vector<PageEntry> entries)
{
    std::size_t kept = 0;
    // Only the common start is kept. Going from A, B, C to A, D gives kept = 1: rows 1 to 2 are
    // removed, then row 1 is inserted, and the page of A is untouched.
    while (kept < m_entries.size() && kept < entries.size() && m_entries[kept].samePage(entries[kept]))
        ++kept;
    const int before = count();
    if (kept < m_entries.size()) {
        beginRemoveRows({}, int(kept), before - 1);
        m_entries.resize(kept);
        endRemoveRows();
    }
    // Rows kept on screen take the new location (a pushed page of the same place) and the new
    // properties (another room beside the same list).
    std::vector<int> changed;
    for (std::size_t i = 0; i < kept; ++i) {
        if (m_entries[i].location != entries[i].location) {
            m_entries[i].location = entries[i].location;
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {LocationRole});
        }
        if (m_entries[i].content.properties != entries[i].content.properties) {
            m_entries[i].content.properties = std::move(entries[i].content.properties);
            // Only noted here; pageChanged waits until the rows are final, so a listener can call
            // updatePage with a row number that holds.
            changed.push_back(int(i));
        }
    }
    if (kept < entries.size()) {
        beginInsertRows({}, int(kept), int(entries.size()) - 1);
        for (std::size_t i = kept; i < entries.size(); ++i)
            m_entries.push_back(std::move(entries[i]));
        endInsertRows();
    }
    // Swapping one page for another leaves the count equal and emits no countChanged.
    if (count() != before)
        Q_EMIT countChanged();
    for (int row : changed)
        Q_EMIT pageChanged(row);
    Q_EMIT synced();
}

QString PageStackModel::keyAt(int row) const
{
    return row >= 0 && row < count() ? m_entries[std::size_t(row)].key : QString();
}

bool PageStackModel::animatedAt(int row) const
{
    return row >= 0 && row < count() && m_entries[std::size_t(row)].animated;
}

QQuickItem *PageStackModel::createPage(int row, QQuickItem *parent) const
{
    if (row < 0 || row >= count() || !parent)
        return nullptr;
    const PageEntry &e = m_entries[std::size_t(row)];
    QQmlContext *context = QQmlEngine::contextForObject(parent);
    // A parent without a QML context of its own can still name its engine; the page is then made
    // in the root context.
    QQmlEngine *engine = context ? context->engine() : qmlEngine(parent);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, e.content.page, QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        qCWarning(lcRouter).noquote() << "Page" << e.content.page.toString() << "not loaded:" << component.errorString();
        return nullptr;
    }
    // Creation is split in two so that the initial properties are in place before bindings are
    // first evaluated and Component.onCompleted runs in completeCreate.
    QObject *object = component.beginCreate(context ? context : engine->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        // The object may be null here when creation itself failed; deleting null does nothing.
        delete object;
        qCWarning(lcRouter).noquote() << "Page" << e.content.page.toString() << "is not an item";
        return nullptr;
    }
    QVariantMap declared;
    // Setting an undeclared property would be reported as an error, so those are filtered out
    // first.
    for (auto it = e.content.properties.cbegin(); it != e.content.properties.cend(); ++it)
        if (QQmlProperty(item, it.key()).isValid())
            declared.insert(it.key(), it.value());
    component.setInitialProperties(item, declared);
    // Without this the JavaScript garbage collector could delete a page that is still on screen.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // The QObject parent bounds the lifetime, the parent item puts the page in the scene; setting
    // one does not set the other.
    item->setParent(parent);
    item->setParentItem(parent);
    component.completeCreate();
    return item;
}

void PageStackModel::updatePage(int row, QQuickItem *page) const
{
    if (row < 0 || row >= count() || !page)
        return;
    const QVariantMap &properties = m_entries[std::size_t(row)].content.properties;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        QQmlProperty property(page, it.key());
        // Equal values are not written, so they disturb no bindings. A property missing from the
        // new map keeps its former value.
        if (property.isValid() && property.read() != it.value())
            property.write(it.value());
    }
}

void PageStackModel::releasePage(QQuickItem *page) const
{
    if (!page)
        return;
    // Out of the scene at once; the object itself goes on the next turn, after its bindings.
    page->setVisible(false);
    page->setParentItem(nullptr);
    page->deleteLater();
}

} // namespace velmora
