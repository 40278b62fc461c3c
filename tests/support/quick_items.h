#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace velmora::test {

// The first item with that objectName in the window's visual tree (Repeater rows and pages of a
// StackView are not QObject children of their parents, so findChild misses them).
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

inline QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return findItem(window->contentItem(), name);
}

} // namespace velmora::test
