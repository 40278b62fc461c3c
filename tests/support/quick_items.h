#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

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

// The visible item of that name: pages below the top of a stack keep their items.
inline QQuickItem *findShownItem(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findShownItem(child, name))
            return found;
    return nullptr;
}

inline QQuickItem *findShownItem(QQuickWindow *window, const QString &name)
{
    return findShownItem(window->contentItem(), name);
}

// Clicks the centre of the shown item of that name, as a pointer would.
inline void clickShown(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findShownItem(window, name);
    QVERIFY2(item, qPrintable(name));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Types text into the window's focus item one character at a time, as a keyboard would; QTest
// offers keyClicks for widgets only.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &release);
    }
}

// Clicks a shown field, waits for its focus and types into it.
inline void typeInto(QQuickWindow *window, const QString &field, const QString &text)
{
    clickShown(window, field);
    QTRY_VERIFY(findShownItem(window, field) && findShownItem(window, field)->hasActiveFocus());
    typeText(window, text);
}

} // namespace velmora::test
