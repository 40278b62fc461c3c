#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QUrl>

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

// The first object of that name held by the window's items: dialogs and popups made in QML
// are QObject children of the item that made them, and the root a test hangs into the window
// is no QObject child of its content item, so contentItem()->findChild misses them.
inline QObject *findObject(QQuickWindow *window, const QString &name)
{
    for (QQuickItem *root : window->contentItem()->childItems()) {
        if (root->objectName() == name)
            return root;
        if (QObject *found = root->findChild<QObject *>(name))
            return found;
    }
    return nullptr;
}

// Waits for the save dialog (objectName "fileChooser"), answers it with that file and closes
// it; answers the suggested name. Qt's own dialog saves under its name field and folder,
// whatever its selectedFile is set to, so the answer goes to the request the dialog carries.
inline QString answerSaveDialog(QQuickWindow *window, const QString &path)
{
    QObject *chooser = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((chooser = findObject(window, QStringLiteral("fileChooser"))), 10000); }();
    if (!chooser)
        return {};
    const QString suggested = chooser->property("selectedFile").toUrl().fileName();
    QObject *answer = chooser->property("answer").value<QObject *>();
    const QVariantList files{QUrl::fromLocalFile(path)};
    if (!answer || !QMetaObject::invokeMethod(answer, "finish", Q_ARG(QVariant, QVariant(files))) ||
        !QMetaObject::invokeMethod(chooser, "reject"))
        return {};
    [&] { QTRY_VERIFY(!findObject(window, QStringLiteral("fileChooser"))); }();
    return suggested;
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

// Clicks a shown field until it has the focus and types into it. A field in a sheet or dialog
// that is still moving in can miss the first click on a busy machine.
inline void typeInto(QQuickWindow *window, const QString &field, const QString &text)
{
    QElapsedTimer sinceClick;
    const auto focused = [&] {
        QQuickItem *item = findShownItem(window, field);
        if (item && item->hasActiveFocus())
            return true;
        // Apart by more than a double click's interval, so that text in the field is not selected.
        if (item && (!sinceClick.isValid() || sinceClick.elapsed() > 600)) {
            QTest::mouseClick(window, Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            sinceClick.start();
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(focused(), qPrintable(field), 10000);
    typeText(window, text);
}

} // namespace velmora::test
