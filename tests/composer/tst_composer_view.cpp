// The composer bar offscreen: keys, paste, the emoji panel's delete key, and the chips as
// they are drawn in the field.
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/conversation_page/composer/composer_sources.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "realtime/chat_sync.h"
#include "realtime/composed_part.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/quick_items.h"
#include "support/scripted_ui.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/prompts.h"
#include "ui/views.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

// Drives a real Composer item in a software-rendered window with synthesized keys and clicks, then
// checks the ComposerState behind it, the pixels drawn and what reached the sink. One container,
// one engine and one sink last for the whole run, while show() builds a new state, bar and window
// whenever a test needs them. Because the sink is shared, sends recorded in one test are still
// there in the next. The quick menu test makes its own item and window and does without show().
void qml_register_types_Velmora_Pages_Conversation_Composer();

using namespace velmora;
using velmora::test::ScriptedPrompts;

namespace {

// Records text and parts sends in place of delivering them. Parts leave only the marker "[parts]",
// so a test can count such a send but not see its content. QCoro tasks start at the call and
// nothing here suspends, so the record is made and onQueued has run by the time the call returns.
struct CountingSink final : ComposerSink {
    QStringList texts;
    QCoro::Task<> sendParts(qint64, std::vector<ComposedPart>, std::optional<Quote>, std::function<void()> onQueued) override
    {
        texts << QStringLiteral("[parts]");
        if (onQueued)
            onQueued();
        co_return;
    }
    QCoro::Task<> sendText(qint64, QString text, QList<std::int64_t>, std::optional<Quote>,
                           std::function<void()> onQueued) override
    {
        texts << text;
        if (onQueued)
            onQueued();
        co_return;
    }
    QCoro::Task<> sendVoice(qint64, QString, int) override { co_return; }
    QCoro::Task<> sendAttachment(qint64, QByteArray, QString, QString) override { co_return; }
};

// A solid picture twice as wide as high, so a chip 72 high comes out 144 wide. PNG is lossless, so
// the red stays pure for redPixels().
QByteArray redPng()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 220 && c.green() < 40 && c.blue() < 40)
                ++count;
        }
    return count;
}

} // namespace

class TestComposerView : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<CountingSink> sink;
    std::unique_ptr<ComposerState> composer;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Owned here by hand: setParentItem() makes the window's content item its visual parent only,
    // not its QObject owner. show() and cleanupTestCase() therefore delete it themselves.
    QQuickItem *bar = nullptr;

    QQuickItem *find(const QString &name) const { return test::findItem(window.get(), name); }
    QQuickItem *field() const { return find(QStringLiteral("chat-composer-field")); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // A window `width` wide; the bar as wide as the window unless `barWidth` is given (beside
    // the chat list it is narrower).
    void show(int width, int barWidth = -1)
    {
        delete bar;
        bar = nullptr;
        window.reset();
        composer = std::make_unique<ComposerState>(*container);
        composer->setRoom(8001, QString());
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Velmora.Pages.Conversation.Composer\n"
                          "Composer { }",
                          QUrl());
        bar = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("composer"), QVariant::fromValue(composer.get())}}));
        QVERIFY2(bar, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(width, 520);
        bar->setParentItem(window->contentItem());
        bar->setWidth(barWidth > 0 ? barWidth : width);
        bar->setY(520 - 80);
        // Keeps the bar's bottom edge at 520, the window's height: a bar that grows to 200 moves
        // up to y 320. The bar is also the connection's context, so the lambda goes away with it.
        QObject::connect(bar, &QQuickItem::heightChanged, bar, [this] { bar->setY(520 - bar->height()); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        field()->forceActiveFocus();
        QTRY_VERIFY(field()->hasActiveFocus());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the first QQuickWindow is made. The software renderer needs no GPU, so
        // grabWindow() has pixels to give offscreen.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerL10nQml();
        registerUiQml();
        qml_register_types_Velmora_Pages_Conversation_Composer();
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setCurrent(container.get());
        sink = std::make_shared<CountingSink>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(std::make_shared<ScriptedPrompts>()));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWithValue(preferencesProvider,
                                     std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        container->overrideWithValue(composerSinkProvider, std::shared_ptr<ComposerSink>(sink));
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
    }
    void cleanupTestCase()
    {
        // Torn down from the user to the used: the bar is bound to the composer and was created by
        // the engine, and the composer was built over the container, which is disposed of last.
        delete bar;
        window.reset();
        composer.reset();
        engine.reset();
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
    }

    // The window's width decides, not the bar's: beside the chat list the bar is narrow.
    void enterSendsOnlyWhenWide()
    {
        // The bar is 560 wide here and 600 in the second part, yet Return sends only here. Since
        // the wider bar is the one that gets a new line, the difference must come from the
        // windows, 1000 against 600.
        show(1000, 560);
        test::typeText(window.get(), QStringLiteral("你好"));
        QTRY_COMPARE(composer->text(), QStringLiteral("你好"));
        QTRY_VERIFY(find(QStringLiteral("send"))->isVisible());
        key(Qt::Key_Return);
        // Compared as a whole list, so the sink has to be empty at the start: Qt Test runs the
        // slots in the order declared, and this is the first one that sends.
        QTRY_COMPARE(sink->texts, QStringList{QStringLiteral("你好")});
        QTRY_COMPARE(field()->property("text").toString(), QString());

        show(600);
        test::typeText(window.get(), QStringLiteral("一"));
        key(Qt::Key_Return);
        test::typeText(window.get(), QStringLiteral("二"));
        QTRY_COMPARE(composer->text(), QStringLiteral("一\n二"));
        QCOMPARE(sink->texts.size(), 1);
        key(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(sink->texts.size(), 1);
    }

    void pasteGoesThroughTheComposerAndDrawsChips()
    {
        show(800);
        // The system clipboard and the composer's reader hold different things. If the field ran
        // its own paste, "native" would turn up in the text instead of a chip.
        QGuiApplication::clipboard()->setText(QStringLiteral("native"));
        const QByteArray png = redPng();
        composer->setClipboardReader([png]() -> QCoro::Task<std::optional<ClipboardItems>> {
            co_return ClipboardItems{{}, png};
        });
        test::typeText(window.get(), QStringLiteral("看"));
        key(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(composer->itemCount(), 1);
        QVERIFY(!field()->property("text").toString().contains(QLatin1String("native")));
        // Shift+Insert goes the same way.
        key(Qt::Key_Insert, Qt::ShiftModifier);
        QTRY_COMPARE(composer->itemCount(), 2);
        // Each picture chip: 72 high, twice as wide, its red pixels drawn in the field.
        QImage shot;
        // Each try grabs a new frame, since the chips may be drawn later than itemCount() changes.
        // A chip is 144 by 72, or 10368 pixels, so two give 20736, between the bounds of 17160 and
        // 22200. One chip alone can't reach the lower bound, and the slack leaves room for edges
        // that aren't pure red.
        QTRY_VERIFY((shot = window->grabWindow(), redPixels(shot) > 2 * 130 * 66));
        QVERIFY(redPixels(shot) < 2 * 150 * 74);
        test::saveScreenshot(shot, QStringLiteral("composer"), QStringLiteral("chips"));
        // Backspace right after a chip removes it.
        key(Qt::Key_Backspace);
        QTRY_COMPARE(composer->itemCount(), 1);
        // One chip's 10368 pixels fall under 11100 and two would not, so this waits until the
        // removed chip is gone from the picture too.
        QTRY_VERIFY((shot = window->grabWindow(), redPixels(shot) < 150 * 74));
        QCOMPARE(composer->text().left(1), QStringLiteral("看"));
    }

    void emojiPanelDeletesWholeCharacters()
    {
        show(800);
        // Four emoji held together by three zero-width joiners: 11 UTF-16 units (4 × 2 + 3) that
        // show as one character. A delete by code unit or code point would leave pieces behind
        // after the "a".
        const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
        composer->setContent(QStringLiteral("a") + family);
        click(QStringLiteral("composerEmojiToggle"));
        QTRY_VERIFY(find(QStringLiteral("emojiPanel")));
        // Both sides are negated, so this asks only that the button's enabled state agrees with
        // canSend(), whichever value that is.
        QVERIFY(!find(QStringLiteral("emojiSend"))->isEnabled() == !composer->canSend());
        test::saveScreenshot(window->grabWindow(), QStringLiteral("composer"), QStringLiteral("emoji-panel"));
        click(QStringLiteral("emojiDelete"));
        QTRY_COMPARE(composer->text(), QStringLiteral("a"));
        click(QStringLiteral("emoji-0"));
        QTRY_COMPARE(composer->text(), QStringLiteral("a😀"));
        // The toggle again closes the panel and gives the field its focus back.
        click(QStringLiteral("composerEmojiToggle"));
        QTRY_VERIFY(!find(QStringLiteral("emojiPanel")));
        QTRY_VERIFY(field()->hasActiveFocus());
    }

    void morePanelAndCounter()
    {
        show(800);
        click(QStringLiteral("more"));
        QTRY_VERIFY(find(QStringLiteral("composerMorePanel"))->isVisible());
        QVERIFY(find(QStringLiteral("moreItem-photos")));
        QVERIFY(!find(QStringLiteral("moreItem-screenshot")));
        test::saveScreenshot(window->grabWindow(), QStringLiteral("composer"), QStringLiteral("more-panel"));
        composer->togglePanel(ComposerState::Panel::More);
        composer->setContent(QString(5001, QChar(u'字')));
        QTRY_VERIFY(find(QStringLiteral("composerCounter"))->isVisible());
        QVERIFY(!find(QStringLiteral("send"))->isEnabled());
        QTRY_VERIFY(find(QStringLiteral("composerTextFile"))->isVisible());
        const int before = int(sink->texts.size());
        field()->forceActiveFocus();
        key(Qt::Key_Return);
        // Nothing should happen, so there is no condition to wait for; the 20 ms let a late send
        // arrive before the count is compared.
        QTest::qWait(20);
        QCOMPARE(int(sink->texts.size()), before);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("composer"), QStringLiteral("over-limit"));
    }

    void quickMenuButtonSkipsDividers()
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Velmora.Kit\nimport Velmora.Pages.Conversation.Composer\n"
                          "QuickMenuButton { property var chosenValues: []; tooltip: '更多'; menuIcon: '+'\n"
                          " entries: [QelMenuEntry { label: '发起群聊'; value: 1 }, QelMenuEntry { divider: true; value: 99 },"
                          " QelMenuEntry { label: '添加朋友'; value: 2 }]\n"
                          " Component.onCompleted: QelTheme.hapticsEnabled = false\n"
                          " onChosen: (v) => chosenValues = chosenValues.concat([v]) }",
                          QUrl());
        std::unique_ptr<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(button, qPrintable(component.errorString()));
        // Destroys the window of the last show(), so find() and click() now search this one. The
        // old bar outlives it, as the window never owned it, and is deleted in cleanupTestCase().
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 400);
        button->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto chosen = [&] { return button->property("chosenValues").toList(); };
        // Entry names count from 0 and include the divider: menuEntry1 is the divider with value
        // 99, menuEntry2 the item with value 2.
        for (const char *entry : {"menuEntry1", "menuEntry2"}) {
            QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
            QTRY_VERIFY(find(QString::fromLatin1(entry)) && find(QString::fromLatin1(entry))->isVisible());
            QTest::qWait(200); // the menu's opening transition
            click(QString::fromLatin1(entry));
            QTest::qWait(200);
            QTest::keyClick(window.get(), Qt::Key_Escape); // a divider leaves the menu open
            QTest::qWait(200);
        }
        // Only the second pass adds a value. Had the divider been chosen, the list would be 99, 2.
        QCOMPARE(chosen(), QVariantList{2});
        button.reset();
        window.reset();
    }
};

QTEST_MAIN(TestComposerView)
#include "tst_composer_view.moc"
