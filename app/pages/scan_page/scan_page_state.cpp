/*
 * Runs the scanner from preparation to hand-off. Constructing ScanPageState asks the host channel
 * to prepare; success starts the camera, and its frames are decoded one at a time on the thread
 * pool, while the album path decodes a chosen file instead. Both paths meet in handle(), which
 * sets m_handled, stops the camera and gives the text to dispatchScannedText, where its kind picks
 * the page or link. The coroutines can outlive the page, so they hold it by QPointer and check it
 * after a wait. ScanCameraView paints the current frame; ScanResultState classifies, opens or
 * copies the text set on it.
 */
#include "pages/scan_page/scan_page_state.h"

#include "core/api/api_client.h"
#include "core/async/thread_pool.h"
#include "data/owner_transfer_code.h"
#include "data/qr_login.h"
#include "l10n/localized_pick.h"
#include "platform/external_link.h"
#include "platform/method_channel.h"
#include "router/app_routes.h"
#include "state/code_camera.h"
#include "state/session.h"
#include "ui/open_link.h"
#include "ui/owner_transfer_handoff.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/qr_scan_image.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

namespace velmora {

namespace {

// A camera frame is decoded at most this large: enough for a code held up to the camera.
constexpr int kFrameLongSide = 1280;

QString noCodeText()
{
    return localizedPick("未发现二维码", "No QR code found");
}

// The page a scan target opens (none for an outside page, or a page not in this build).
std::optional<PageContent> targetPage(const ScanTarget &target, const QUrl &serviceUrl)
{
    // Looks a page up by name and sets its one property; a missing page stays nullopt, which lets
    // dispatchScannedText fall back to the result page.
    auto named = [](const char *name, const char *property, const QVariant &value) -> std::optional<PageContent> {
        std::optional<PageContent> page = namedPage(QString::fromLatin1(name));
        if (page)
            page->properties.insert(QString::fromLatin1(property), value);
        return page;
    };
    switch (target.kind) {
    case ScanTargetKind::QrLogin: {
        const std::optional<QrLoginCode> code = QrLoginCode::parseScan(target.payload, serviceUrl);
        std::optional<PageContent> page = namedPage(QStringLiteral("qr-login"));
        // Both the parsed code and the page are needed; lacking either, the scanned text ends up
        // on the result page.
        if (!code || !page)
            return std::nullopt;
        page->properties.insert(QStringLiteral("codeId"), code->id);
        page->properties.insert(QStringLiteral("codeSecret"), code->secret);
        return page;
    }
    case ScanTargetKind::OwnerTransfer:
        // Its secret never becomes a page property: dispatchScannedText hands it over by ticket.
        return std::nullopt;
    case ScanTargetKind::ShopRedeem:
        return named("shop-redeem", "code", target.payload);
    case ScanTargetKind::Post:
        // Passed as a double, the number type of QML, which is exact for integers up to 2^53; a
        // payload that is not a number becomes 0.
        return named("community-post", "postId", double(target.payload.toLongLong()));
    case ScanTargetKind::Application: {
        std::optional<PageContent> page = named("application", "publicId", target.payload);
        if (page)
            page->properties.insert(QStringLiteral("referral"), 0);
        return page;
    }
    case ScanTargetKind::Card:
        return named("card-lookup", "code", target.payload);
    case ScanTargetKind::Group:
        return named("group-join", "code", target.payload);
    case ScanTargetKind::Result:
        return named("scan-result", "text", target.payload);
    // dispatchScannedText opens web links itself before it asks for a page, so there is none to
    // name here.
    case ScanTargetKind::Web:
        break;
    }
    return std::nullopt;
}

} // namespace

const Provider<CodeCameraMaker> codeCameraMakerProvider{"codeCameraMakerProvider",
                                                         [](Ref &) { return CodeCameraMaker(makeCodeCamera); }};

// Web links and owner transfers are dealt with first, since neither fits the plain page lookup;
// the other kinds go through targetPage, with the result page as the fallback.
QCoro::Task<> dispatchScannedText(ViewContext context, QString text, QUrl service)
{
    const ScanTarget target = scanTargetOf(text, service);
    if (target.kind == ScanTargetKind::Web) {
        // Strict parsing leaves a malformed address invalid instead of letting QUrl repair it into
        // some other link.
        QUrl link(target.payload, QUrl::StrictMode);
        (void)co_await openLink(context, std::move(link));
        co_return;
    }
    if (target.kind == ScanTargetKind::OwnerTransfer) {
        // A payload that does not parse falls through: targetPage has no page for this kind, so
        // the text is shown on the result page.
        if (const std::optional<OwnerTransferCode> code = OwnerTransferCode::parseScan(target.payload, service)) {
            const QString ticket = keepOwnerTransferCode(*code);
            PageContent transfer = *namedPage(QStringLiteral("owner-transfer"));
            // The page gets only the ticket, so the code has to be kept under it before the page
            // is requested.
            transfer.properties.insert(QStringLiteral("ticket"), ticket);
            PageRequest request{transfer.page, std::move(transfer.properties)};
            (void)co_await replacePage(std::move(context), std::move(request));
            // A page that never showed leaves nothing behind.
            takeOwnerTransferCode(ticket);
            co_return;
        }
    }
    std::optional<PageContent> page = targetPage(target, service);
    // A flow whose page this build lacks shows the text like any other.
    if (!page)
        page = targetPage(ScanTarget{ScanTargetKind::Result, text}, service);
    if (!page)
        co_return;
    PageRequest request{page->page, std::move(page->properties)};
    (void)co_await replacePage(std::move(context), std::move(request));
}

ScanPageState::ScanPageState(QObject *parent) : PageState(parent)
{
    prepare();
}

ScanPageState::ScanPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    prepare();
}

ScanPageState::~ScanPageState()
{
    // The callbacks capture a bare this, and m_camera is destroyed only after this body has run.
    // Clearing them first keeps a late camera event from emitting signals on a page that is being
    // torn down.
    if (m_camera) {
        m_camera->changed = nullptr;
        m_camera->frameArrived = nullptr;
    }
}

bool ScanPageState::scanning() const
{
    return m_camera && m_camera->running() && m_camera->failure() == CodeCamera::Failure::None;
}

QString ScanPageState::cameraErrorText() const
{
    if (!m_camera)
        return {};
    switch (m_camera->failure()) {
    case CodeCamera::Failure::None:
        return {};
    case CodeCamera::Failure::Denied:
        return localizedPick("无法使用相机。请在系统设置中允许栖木邻里使用相机。",
                             "The camera is not allowed. Allow Qimu Linli to use it in system settings.");
    case CodeCamera::Failure::Other:
        break;
    }
    // Reached only for Failure::Other; None and Denied have returned above.
    return localizedPick("相机无法启动", "The camera could not start");
}

bool ScanPageState::torchAvailable() const
{
    // scanning() is tested first because it also proves m_camera is not null; torchOn() and
    // toggleTorch() rely on this check in turn.
    return scanning() && m_camera->torchAvailable();
}

bool ScanPageState::torchOn() const
{
    return torchAvailable() && m_camera->torchOn();
}

QImage ScanPageState::frame() const
{
    return m_camera ? m_camera->frame() : QImage();
}

void ScanPageState::prepare()
{
    if (m_preparing)
        return;
    m_preparing = true;
    m_errorText.clear();
    Q_EMIT changed();
    (void)runPrepare();
}

QCoro::Task<> ScanPageState::runPrepare()
{
    // The host's answer may come after the page is gone, and this pointer then reads null.
    QPointer<ScanPageState> self(this);
    bool ok = false;
    try {
        const MethodChannel channel(QStringLiteral("velmora/background"));
        (void)co_await channel.invokeMethod(QStringLiteral("prepareScanner"));
        // Reached only when the call did not throw; any exception leaves ok false and leads to the
        // retry text below.
        ok = true;
    } catch (...) {
    }
    // self goes first, as mounted() may only be called on a page that still exists.
    if (!self || !mounted())
        co_return;
    if (ok) {
        m_ready = true;
        startCamera();
    } else {
        m_errorText = QStringLiteral("扫码组件暂不可用，请重试。");
    }
    m_preparing = false;
    Q_EMIT changed();
}

void ScanPageState::startCamera()
{
    // A second successful prepare keeps the camera it has, and a picture from the album may have
    // been handled while the host was still preparing.
    if (m_camera || m_handled)
        return;
    const CodeCameraMaker make = read(codeCameraMakerProvider);
    m_camera = make ? make() : nullptr;
    // Without a camera the page still counts as ready and cameraErrorText() stays empty; picking a
    // picture works as before.
    if (!m_camera)
        return;
    m_camera->changed = [this] { Q_EMIT changed(); };
    m_camera->frameArrived = [this] {
        // Emitted ahead of the decoding check, so the preview follows each frame, including those
        // that are not decoded.
        Q_EMIT frameChanged();
        // One frame in flight; the ones that come meanwhile are dropped.
        if (m_decoding || m_handled)
            return;
        m_decoding = true;
        (void)decodeFrame(m_camera->frame());
    };
    // Started last, so that both callbacks are in place before the first event can arrive.
    m_camera->start();
}

void ScanPageState::stopCamera()
{
    // The camera object is kept, not released: startCamera() then refuses to make another, and
    // frame() can still be asked for its picture.
    if (m_camera)
        m_camera->stop();
}

QCoro::Task<> ScanPageState::decodeFrame(QImage frame)
{
    QPointer<ScanPageState> self(this);
    // Runs on a worker thread, so it holds its own copy of the frame and touches no member of the
    // page.
    auto decode = [frame]() {
        // A 1920x1080 frame shrinks to 1280x720, while a 1280x720 frame passes unchanged because
        // the limit itself is allowed.
        const QImage small = std::max(frame.width(), frame.height()) > kFrameLongSide
                                 ? frame.scaled(kFrameLongSide, kFrameLongSide, Qt::KeepAspectRatio)
                                 : frame;
        return decodeQrTexts(small);
    };
    const QStringList values = co_await runOnThreadPool(std::move(decode));
    if (!self || !mounted())
        co_return;
    // Cleared before the values are looked at: if no code was found, the next frame to arrive is
    // decoded.
    m_decoding = false;
    captured(values);
}

void ScanPageState::captured(const QStringList &values)
{
    if (const std::optional<QString> text = firstScannedText(values))
        handle(*text);
}

void ScanPageState::handle(const QString &text)
{
    // A camera decode and a picked picture can both be under way; the first to bring a text wins
    // and the other is dropped here.
    if (m_handled || !mounted())
        return;
    // Set before the camera stops and changed() goes out, so a call that either of them sets off
    // returns at the guard above.
    m_handled = true;
    stopCamera();
    Q_EMIT changed();
    const std::shared_ptr<ApiClient> client = read(apiClientProvider);
    (void)dispatchScannedText(ViewContext::of(*this), text, client ? client->baseUrl() : QUrl());
}

void ScanPageState::toggleTorch()
{
    if (torchAvailable())
        m_camera->setTorch(!m_camera->torchOn());
}

void ScanPageState::pickImage()
{
    // Allows one file dialog at a time, and none once a text was handled.
    if (m_picking || m_handled)
        return;
    m_picking = true;
    Q_EMIT changed();
    (void)runPick();
}

QCoro::Task<> ScanPageState::runPick()
{
    QPointer<ScanPageState> self(this);
    // Taken while the page surely exists, for use both before and after the waits.
    const ViewContext context = ViewContext::of(*this);
    QStringList values;
    bool failed = false;
    bool picked = false;
    try {
        if (Prompts *prompts = context.prompts()) {
            FileChooserRequest request;
            request.title = localizedPick("选择图片", "Choose a picture");
            request.nameFilters = {localizedPick("图片", "Images") +
                                   QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
            const QStringList files = co_await prompts->chooseFiles(std::move(request));
            // The dialog may stay open for long, so the page is checked again before the file is
            // decoded.
            if (!files.isEmpty() && self && mounted()) {
                picked = true;
                values = co_await decodeQrFile(files.first());
            }
        }
    } catch (...) {
        // An error in the dialog or the decoding is treated like a picture without a code: the
        // toast below reports it.
        failed = true;
    }
    if (!self || !mounted())
        co_return;
    m_picking = false;
    Q_EMIT changed();
    // A cancelled dialog, or a window without prompts, ends silently; the toast is for a picture
    // that gave nothing or for an error.
    if (!picked && !failed)
        co_return;
    const std::optional<QString> text = firstScannedText(values);
    if (!text) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(noCodeText());
        co_return;
    }
    handle(*text);
}

ScanCameraView::ScanCameraView(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void ScanCameraView::setSource(ScanPageState *source)
{
    if (m_source == source)
        return;
    // Without this the former source would go on triggering repaints of an item that no longer
    // shows it.
    disconnect(m_frames);
    m_source = source;
    if (source)
        m_frames = connect(source, &ScanPageState::frameChanged, this, [this] { update(); });
    // Repaints at once, as a new source may already hold a frame and a null one has to clear the
    // picture.
    update();
    Q_EMIT sourceChanged();
}

void ScanCameraView::paint(QPainter *painter)
{
    const QImage frame = m_source ? m_source->frame() : QImage();
    if (frame.isNull())
        return;
    const QSizeF area = size();
    // Cover: the frame fills the item, its overflow cut on the longer side.
    const QSizeF scaled = QSizeF(frame.size()).scaled(area, Qt::KeepAspectRatioByExpanding);
    // Centred, so both sides lose the same amount: a 1000x500 frame in a 400x400 item scales to
    // 800x400 and starts at x = -200.
    const QRectF target((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, frame);
}

void ScanResultState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

QString ScanResultState::kind() const
{
    switch (scanKindOf(m_text)) {
    case ScanKind::InsecureWeb:
        return QStringLiteral("insecureWeb");
    case ScanKind::App:
        return QStringLiteral("app");
    case ScanKind::Web:
        return QStringLiteral("web");
    case ScanKind::Text:
        break;
    }
    return {};
}

void ScanResultState::openOutside()
{
    // An empty kind means plain text, which has nothing to open.
    if (kind().isEmpty())
        return;
    (void)runOpen(QUrl(m_text, QUrl::StrictMode));
}

QCoro::Task<> ScanResultState::runOpen(QUrl url)
{
    QPointer<ScanResultState> self(this);
    bool opened = false;
    try {
        opened = co_await openExternalLink(std::move(url));
    } catch (...) {
    }
    // The toast is for a link that could not be opened, whether openExternalLink returned false or
    // threw.
    if (opened || !self)
        co_return;
    const ViewContext context = ViewContext::of(*ProviderContainer::current(), this);
    if (context.prompts())
        context.prompts()->toast(localizedPick("没有可以打开此链接的应用", "No app can open this link"));
}

void ScanResultState::copy()
{
    QGuiApplication::clipboard()->setText(m_text);
    const ViewContext context = ViewContext::of(*ProviderContainer::current(), this);
    if (context.prompts())
        context.prompts()->toast(localizedPick("已复制", "Copied"));
}

} // namespace velmora
