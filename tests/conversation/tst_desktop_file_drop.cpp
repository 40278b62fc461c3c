// The drop area of a conversation in a window: files dragged over it show the overlay and are
// handed on when dropped; a dialog over it, a busy area, a disabled one and a page on top of its
// page take nothing and show no overlay.
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "support/quick_items.h"
#include "ui/file_drop_target.h"
#include "ui/views.h"

#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

// One scene and one drop area serve all the cases, so each case has to leave them as it found
// them. The helpers send drag events directly to the window, and the tests read the result from
// the area's own state, its dropped signal and the overlay.
class TestDesktopFileDrop : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *root = nullptr;
    // Belongs to the QML scene; initTestCase looks it up by object name.
    FileDropTarget *area = nullptr;
    // Kept as a member because drag events hold a pointer to the mime data and do not copy it.
    QMimeData files;

    bool overlayShown() const
    {
        QQuickItem *overlay = test::findItem(window.get(), QStringLiteral("chat-drop-overlay"));
        return overlay && overlay->isVisible();
    }
    // Enter followed by move, as in a real drag. sendEvent delivers synchronously, so hovering()
    // can be checked right after the call.
    void drag(QPoint at)
    {
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
    }
    // Expects a drag() to the same point before it, since a real drop is preceded by an enter.
    void drop(QPoint at)
    {
        QDropEvent dropped(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
    }
    // Ends a drag without a drop. cleanup() also uses it to clear a hover left by a test that
    // stopped early.
    void leave()
    {
        QDragLeaveEvent left;
        QCoreApplication::sendEvent(window.get(), &left);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        // One local file and one web address: the first is expected back as a plain path, the
        // second as its full URL. The local file need not exist, as the test only compares
        // strings.
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/me/a.txt")),
                       QUrl(QStringLiteral("https://example.com/b.txt"))});

        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
        QQmlComponent component(engine.get());
        // The area sits on the bottom page of a StackView, so cover() can put a page above it
        // within the same window. Its child fills it and has a MouseArea, so drags must reach the
        // area through its own content. The dialog spans x 200 to 400 and y 150 to 250: the point
        // (300, 200) is on it and (50, 50) is beside it.
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Ui
Item {
    width: 600; height: 400
    property alias dialog: dialog
    function cover() { stack.push(coverPage, {}, StackView.Immediate) }
    function uncover() { stack.pop(null, StackView.Immediate) }
    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {
            DesktopFileDrop {
                objectName: "drop"
                anchors.fill: parent
                label: "栖木花园业主群"
                Rectangle { anchors.fill: parent; color: "white"; MouseArea { anchors.fill: parent } }
            }
        }
    }
    Component { id: coverPage; Rectangle { color: "grey" } }
    Popup { id: dialog; modal: true; x: 200; y: 150; width: 200; height: 100 }
}
)",
                          QUrl());
        root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(600, 400);
        root->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The search starts from the window, so it works only after root has been attached to the
        // content item.
        area = qobject_cast<FileDropTarget *>(test::findItem(window.get(), QStringLiteral("drop")));
        QVERIFY(area);
    }
    // Runs after every test function and every data row, including failed ones, so a busy or
    // disabled area does not carry over into the next.
    void cleanup()
    {
        leave();
        area->setDropEnabled(true);
        area->setBusy(false);
    }
    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }

    void dropsOnTheArea()
    {
        QSignalSpy dropped(area, &FileDropTarget::dropped);
        QVERIFY(area->accepting());
        drag({300, 200});
        QVERIFY(area->hovering());
        QTRY_VERIFY(overlayShown());
        // A drag that leaves must clear the hover and emit nothing; the count of 1 below covers
        // both drags.
        leave();
        QVERIFY(!area->hovering());
        drag({300, 200});
        drop({300, 200});
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.front().front().toStringList(),
                 (QStringList{QStringLiteral("/home/me/a.txt"), QStringLiteral("https://example.com/b.txt")}));
        // The hover flag clears with the drop itself, while the overlay is given time to
        // disappear.
        QVERIFY(!area->hovering());
        QTRY_VERIFY(!overlayShown());
    }

    // Each row names one obstacle, which nothingIsTaken() sets up by comparing the string;
    // "covered" has no branch of its own there and is handled by the final else.
    void nothingIsTaken_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("a dialog over the area") << "dialog";
        QTest::newRow("busy") << "busy";
        QTest::newRow("disabled") << "disabled";
        QTest::newRow("a page on top") << "covered";
        QTest::newRow("a page over the whole app") << "app covered";
    }
    void nothingIsTaken()
    {
        QFETCH(QString, state);
        QSignalSpy dropped(area, &FileDropTarget::dropped);
        QObject *dialog = root->property("dialog").value<QObject *>();
        if (state == QLatin1String("dialog")) {
            QMetaObject::invokeMethod(dialog, "open");
            // Waits for the dialog to be fully open, so that the drags below do not arrive halfway
            // through its opening.
            QTRY_VERIFY(dialog->property("opened").toBool());
        } else if (state == QLatin1String("busy")) {
            area->setBusy(true);
            // The visible banner shows that the busy state has reached the QML side.
            QTRY_VERIFY(test::findItem(window.get(), QStringLiteral("chat-drop-banner"))->isVisible());
        } else if (state == QLatin1String("disabled")) {
            area->setDropEnabled(false);
        } else if (state == QLatin1String("app covered")) {
            root->setEnabled(false); // what the window's page host does to the content beneath
        } else {
            QMetaObject::invokeMethod(root, "cover");
        }
        // Both beside the dialog (under its dimmed backdrop) and on it.
        for (const QPoint at : {QPoint(50, 50), QPoint(300, 200)}) {
            drag(at);
            QVERIFY(!area->hovering());
            drop(at);
        }
        QVERIFY(!overlayShown());
        QCOMPARE(dropped.size(), 0);
        // The area still accepts under a dialog: there the popup keeps the events away from it. In
        // the other four rows the area itself has stopped accepting.
        QCOMPARE(area->accepting(), state == QLatin1String("dialog"));
        if (state == QLatin1String("dialog")) {
            QMetaObject::invokeMethod(dialog, "close");
            // A closing popup can stay visible for a while, and the drop below must not meet it.
            QTRY_VERIFY(!dialog->property("visible").toBool());
        } else if (state == QLatin1String("covered")) {
            QMetaObject::invokeMethod(root, "uncover");
            QTRY_VERIFY(area->accepting());
        }
        // Once it is gone, the same drop lands.
        root->setEnabled(true);
        area->setBusy(false);
        area->setDropEnabled(true);
        drag({300, 200});
        drop({300, 200});
        // The spy has been counting since the start of the row, so 1 means that both refused drops
        // added nothing and this one landed.
        QCOMPARE(dropped.size(), 1);
    }
};

QTEST_MAIN(TestDesktopFileDrop)
#include "tst_desktop_file_drop.moc"
