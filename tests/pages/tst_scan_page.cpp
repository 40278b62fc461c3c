// The scan page: getting the scanner ready (and Retry), the camera's failure, one text handled
// per page whatever comes after, the album's picture, and the flow each text opens in place of
// the page.
#include "core/config/app_config.h"
#include "core/format/share_links.h"
#include "core/storage/secure_store.h"
#include "l10n/app_locale.h"
#include "pages/scan_page/scan_page_state.h"
#include "platform/method_channel.h"
#include "state/code_camera.h"
#include "state/session.h"
#include "support/test_support.h"
#include "ui/owner_transfer_handoff.h"
#include "ui/qr_code.h"
#include "ui/support/scripted_ui.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

class FakeCamera final : public CodeCamera {
public:
    // The outcome is fixed at construction: a camera built with `fails` never gets to running,
    // however often it is started.
    explicit FakeCamera(bool fails) : m_fails(fails) {}
    // `changed` is called whether or not the start worked, so the page hears of a failure the same
    // way as of a success. It may be unset, hence the check.
    void start() override
    {
        m_running = !m_fails;
        if (changed)
            changed();
    }
    void stop() override { m_running = false; }
    bool running() const override { return m_running; }
    Failure failure() const override { return m_fails ? Failure::Other : Failure::None; }
    bool torchAvailable() const override { return false; }
    bool torchOn() const override { return false; }
    void setTorch(bool) override {}
    // A null image, so no text ever comes from the camera itself; the tests pass texts straight to
    // captured().
    QImage frame() const override { return {}; }

private:
    bool m_fails;
    bool m_running = false;
};

// Compares pages by the last part of their URL only, so the tests do not depend on the folder a
// page lives in.
QString pageFile(const PageRequest &request)
{
    return request.page.fileName();
}

} // namespace

class TestScanPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    // The container holds these same two objects under their base types; the tests keep the
    // scripted types to read toasts, choosers and pushed pages.
    std::shared_ptr<test::ScriptedPrompts> prompts;
    std::shared_ptr<test::ScriptedNavigator> navigator;
    std::unique_ptr<ChannelMessenger> messenger;
    std::unique_ptr<MethodChannel> host;
    int prepareCalls = 0;
    // Read when the page has its camera made, not in init(), so a test sets it before it calls
    // readyPage().
    bool cameraFails = false;

    // The host answers "prepareScanner" with `answer`, or (none) has no handler at all.
    void hostAnswers(std::optional<QVariant> answer)
    {
        // The assignment destroys a former channel before the new handler is set below, so a test
        // can call this again to change the host's answer halfway.
        host = std::make_unique<MethodChannel>(QStringLiteral("velmora/background"), messenger.get(),
                                               ChannelSide::Runner);
        if (!answer)
            return;
        // The value is copied out of the optional into the handler, which outlives this call.
        host->setMethodCallHandler([this, value = *answer](MethodCall) -> QCoro::Task<QVariant> {
            ++prepareCalls;
            co_return value;
        });
    }
    std::unique_ptr<ScanPageState> readyPage()
    {
        hostAnswers(QVariant(true));
        auto page = std::make_unique<ScanPageState>(*container);
        // QTRY_VERIFY leaves with a bare `return;`, which a function returning a pointer cannot
        // contain. The void lambda takes that return, so after a timeout the failure is recorded
        // and the page is still handed back.
        [&] { QTRY_VERIFY(page->ready()); }();
        return page;
    }
    QString qrFile(const QString &text)
    {
        const QrModules m = encodeQr(text);
        // Six pixels a module and a white border of four modules on each side: a code of 21
        // modules gives (21 + 8) * 6 = 174 pixels, with its first module at pixel 24.
        QImage image((m.size + 8) * 6, (m.size + 8) * 6, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        for (int y = 0; y < m.size; ++y)
            for (int x = 0; x < m.size; ++x)
                if (m.at(x, y))
                    p.fillRect((x + 4) * 6, (y + 4) * 6, 6, 6, Qt::black);
        p.end();
        // The folder is shared by all tests of the object, so the name is derived from the text to
        // keep pictures of different texts apart.
        const QString path = dir.filePath(QStringLiteral("code-%1.png").arg(qHash(text)));
        image.save(path);
        return path;
    }

private Q_SLOTS:
    // The expected messages below are Chinese, so the language must not depend on the machine
    // running the test.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    void init()
    {
        prepareCalls = 0;
        cameraFails = false;
        messenger = std::make_unique<ChannelMessenger>();
        // The page is given only the container, so it reaches the host's channel through the main
        // messenger.
        ChannelMessenger::setMain(messenger.get());
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<test::ScriptedPrompts>();
        navigator = std::make_shared<test::ScriptedNavigator>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWithValue(codeCameraMakerProvider, CodeCameraMaker([this] {
                                         return std::unique_ptr<CodeCamera>(new FakeCamera(cameraFails));
                                     }));
    }
    void cleanup()
    {
        // Whatever a test left open, such as the unanswered chooser of
        // cameraFailureKeepsTheAlbum(), is ended while the container still exists.
        navigator->backAll();
        prompts->dismissAll();
        // The host's channel holds a plain pointer to the messenger and so goes first; the main
        // pointer is cleared before the messenger it points to is destroyed.
        host.reset();
        ChannelMessenger::setMain(nullptr);
        container.reset();
        messenger.reset();
    }

    void hostWithoutScannerShowsRetry()
    {
        hostAnswers(std::nullopt);
        ScanPageState page(*container);
        // The constructor starts the preparation by itself, so the page is busy before any
        // prepare() call.
        QVERIFY(page.preparing());
        QTRY_COMPARE(page.errorText(), QStringLiteral("扫码组件暂不可用，请重试。"));
        QVERIFY(!page.preparing());
        QVERIFY(!page.ready());
        // Retry while the host now answers, even with nothing.
        hostAnswers(QVariant());
        page.prepare();
        page.prepare(); // ignored while the first one runs
        // The old error goes as soon as the retry starts, not when the answer arrives.
        QVERIFY(page.errorText().isEmpty());
        QTRY_VERIFY(page.ready());
        // The first attempt found no handler and was not counted, so the one call is the retry's;
        // the second prepare() added none.
        QCOMPARE(prepareCalls, 1);
        QVERIFY(page.scanning());
    }

    void cameraFailureKeepsTheAlbum()
    {
        cameraFails = true;
        // Becoming ready depends on the host alone: the page gets there even though its camera
        // fails.
        auto page = readyPage();
        QCOMPARE(page->cameraErrorText(), QStringLiteral("相机无法启动"));
        QVERIFY(!page->scanning());
        QVERIFY(!page->torchAvailable());
        page->pickImage();
        QCOMPARE(int(prompts->fileChoosers.size()), 1);
    }

    void oneTextPerPage()
    {
        auto page = readyPage();
        // Empty and blank texts are passed over and do not use up the page's single text.
        page->captured({QString(), QStringLiteral("  ")});
        QVERIFY(!page->handled());
        // The text is trimmed, and `handled` is set within the call, before the next page is
        // pushed, so "second" is already too late.
        page->captured({QStringLiteral(" hello ")});
        page->captured({QStringLiteral("second")});
        QVERIFY(page->handled());
        QVERIFY(!page->scanning());
        QTRY_COMPARE(int(navigator->pushed.size()), 1);
        const PageRequest &opened = navigator->pushed.front();
        QVERIFY(opened.replaceTop);
        QCOMPARE(pageFile(opened), QStringLiteral("ScanResultPage.qml"));
        QCOMPARE(opened.properties.value(QStringLiteral("text")).toString(), QStringLiteral("hello"));
        // The album after a handled text does nothing.
        page->pickImage();
        QVERIFY(prompts->fileChoosers.empty());
    }

    void flows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("value");
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("group") << groupShareUri(token).toString() << "GroupJoinPage.qml" << "code" << token;
        QTest::newRow("card") << cardShareUri(token).toString() << "CardLookupPage.qml" << "code" << token;
        // After the '#' come a 32-character id, a dot and 64 more characters; only the id is
        // expected as `codeId`. The base's own path is removed first, since the link brings its
        // full path.
        const QString login = serviceBaseUrl().toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                              QStringLiteral("/qel_passport/qr/scan#") + token + QLatin1Char('.') + token + token;
        QTest::newRow("sign-in") << login << "QrLoginPage.qml" << "codeId" << token;
        QTest::newRow("redeem") << serviceBaseUrl().toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                                       QStringLiteral("/qel_service_store/redeem/scan#ABCD2345")
                                << "ShopRedeemPage.qml" << "code" << QStringLiteral("ABCD2345");
        // flows() compares properties as text, so the post's number is expected as "42".
        QTest::newRow("post") << postShareUri(42).toString() << "CommunityDetailPage.qml" << "postId"
                              << QStringLiteral("42");
        // A plain http link is shown as text, unlike the https link in
        // outsidePageLeavesTheScanPage().
        QTest::newRow("http") << QStringLiteral("http://shop.example/a") << "ScanResultPage.qml" << "text"
                              << QStringLiteral("http://shop.example/a");
    }
    void flows()
    {
        QFETCH(QString, text);
        QFETCH(QString, file);
        QFETCH(QString, property);
        QFETCH(QString, value);
        auto page = readyPage();
        page->captured({text});
        QTRY_COMPARE(int(navigator->pushed.size()), 1);
        QCOMPARE(pageFile(navigator->pushed.front()), file);
        QVERIFY(navigator->pushed.front().replaceTop);
        QCOMPARE(navigator->pushed.front().properties.value(property).toString(), value);
    }

    // The secret goes by ticket, never as a page property.
    void ownerTransferByTicket()
    {
        auto page = readyPage();
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        page->captured({serviceBaseUrl().toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                        QStringLiteral("/qel_service/transfer/scan#") + token + QLatin1Char('.') + token + token});
        QTRY_COMPARE(int(navigator->pushed.size()), 1);
        const PageRequest &opened = navigator->pushed.front();
        QCOMPARE(pageFile(opened), QStringLiteral("OwnerTransferPage.qml"));
        QVERIFY(opened.replaceTop);
        const QString ticket = opened.properties.value(QStringLiteral("ticket")).toString();
        // The secret is the 64 characters after the dot. Looking for the doubled token finds it in
        // any property, while the 32-character challenge alone would not match.
        for (const QVariant &value : opened.properties)
            QVERIFY(!value.toString().contains(token + token));
        QCOMPARE(takeOwnerTransferCode(ticket)->challenge, token);
    }

    void outsidePageLeavesTheScanPage()
    {
        auto page = readyPage();
        // An https link uses up the page although no page is pushed, so the later "hello" is
        // ignored.
        page->captured({QStringLiteral("https://shop.example/a")});
        QVERIFY(page->handled());
        // No browser here: the link's own toast, and no page in place of this one.
        QTRY_COMPARE(prompts->toasts.size(), 1);
        QVERIFY(navigator->pushed.empty());
        page->captured({QStringLiteral("hello")});
        QVERIFY(navigator->pushed.empty());
    }

    void album()
    {
        auto page = readyPage();
        // Cancelled: nothing, and the album works again.
        page->pickImage();
        QVERIFY(page->picking());
        page->pickImage(); // one picker at a time
        QCOMPARE(int(prompts->fileChoosers.size()), 1);
        // An empty list is how the chooser reports a cancel; the page learns of it asynchronously,
        // hence the wait.
        prompts->chooseFiles(QStringList());
        QTRY_VERIFY(!page->picking());
        QVERIFY(prompts->toasts.isEmpty());
        // A picture without a code.
        QImage blank(200, 200, QImage::Format_RGB32);
        // QImage leaves new pixels uninitialised, so the blank picture has to be filled.
        blank.fill(Qt::white);
        const QString none = dir.filePath(QStringLiteral("blank.png"));
        QVERIFY(blank.save(none));
        page->pickImage();
        prompts->chooseFiles(QStringList{none});
        // The whole list is compared, which also shows that the cancel before it added no toast. A
        // picture without a code leaves the page free for another try.
        QTRY_COMPARE(prompts->toasts, QStringList{QStringLiteral("未发现二维码")});
        QVERIFY(!page->handled());
        // A picture with one.
        page->pickImage();
        prompts->chooseFiles(QStringList{qrFile(QStringLiteral("hello from a picture"))});
        QTRY_COMPARE(int(navigator->pushed.size()), 1);
        QCOMPARE(navigator->pushed.front().properties.value(QStringLiteral("text")).toString(),
                 QStringLiteral("hello from a picture"));
    }
};

QTEST_MAIN(TestScanPage)
#include "tst_scan_page.moc"
