/*
 * Runs a screenshot editor from pointer and key input to an exported picture, and paints it live.
 * A press chooses a drag mode, moves change the selection or the mark in progress under that mode,
 * and the release settles it. Changes are announced by canvasChanged with an area, which the
 * canvas passes on to the tiles it touches. The mosaic copy and the export run on a thread pool:
 * finish() waits for the mosaic if a mark needs it, and close() puts the result on the session
 * before it asks to be popped.
 */
#include "pages/screenshot_page/screenshot_page_state.h"

#include "core/async/thread_pool.h"
#include "pages/screenshot_page/screenshot_rules.h"
#include "ui/logging.h"
#include "ui/screenshots.h"

#include <QLineF>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace velmora {

using namespace screenshot;

namespace {

// Times are in milliseconds; the distances below are in view units, like the pointer's positions.
constexpr qint64 kDoubleClickMs = 300;
constexpr qreal kDoubleClickDistance = 6;
constexpr qreal kClickDistance = 4;
constexpr qreal kHandleRadius = 8;
constexpr qreal kMinSelection = 4;
constexpr qreal kMinTextBox = 48;

qreal distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

QPointF limited(QPointF p, const QRectF &r)
{
    // std::clamp needs its upper bound not to lie below the lower one. For a rectangle of negative
    // width the inner max makes both bounds the left edge, and the point is pinned there.
    return {std::clamp(p.x(), r.left(), std::max(r.left(), r.right())),
            std::clamp(p.y(), r.top(), std::max(r.top(), r.bottom()))};
}

QString withoutTrailingSpace(QString text)
{
    // Just the end is cut; leading spaces stay, as they shift the text on the picture.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

ScreenshotPageState::ScreenshotPageState(QObject *parent) : PageState(parent)
{
    init();
}

ScreenshotPageState::ScreenshotPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    init();
}

ScreenshotPageState::~ScreenshotPageState() = default;

void ScreenshotPageState::init()
{
    // nowMs() reads this clock, and elapsed() has no meaning before start().
    m_clock.start();
}

void ScreenshotPageState::setSession(ScreenshotSession *session)
{
    if (session == m_session)
        return;
    // Otherwise the earlier session could still close this page.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        // The overlay was closed, or the flow failed: the editor goes without a result.
        connect(m_session, &ScreenshotSession::closeRequested, this, [this] { close(std::nullopt); });
    }
    emit sessionChanged();
    update();
}

const QImage &ScreenshotPageState::image() const
{
    // The result is a reference, so the case without a session needs a member to refer to, not a
    // temporary.
    return m_session ? m_session->image() : m_fallbackImage;
}

void ScreenshotPageState::setViewSize(QSizeF size)
{
    size = QSizeF(std::max(size.width(), 0.0), std::max(size.height(), 0.0));
    if (size == m_viewSize)
        return;
    m_viewSize = size;
    update();
}

void ScreenshotPageState::setDevicePixelRatio(qreal ratio)
{
    if (ratio <= 0 || ratio == m_devicePixelRatio)
        return;
    m_devicePixelRatio = ratio;
    emit changed();
}

void ScreenshotPageState::start()
{
    // finish() may call this as well, so a second call has to do nothing.
    if (m_mosaicStarted)
        return;
    m_mosaicStarted = true;
    (void)prepareMosaic();
}

QCoro::Task<> ScreenshotPageState::prepareMosaic()
{
    // The page can be destroyed while the pool works; this pointer turns null then, and it is
    // tested after each wait before a member is touched.
    QPointer<ScreenshotPageState> self(this);
    // The worker gets its own handle on the image and the ratio by value, so it reads nothing from
    // the page.
    QImage capture = image();
    const qreal ratio = m_devicePixelRatio;
    auto shrink = [capture, ratio] { return makeMosaic(capture, ratio); };
    QImage mosaic;
    try {
        QCoro::Task<QImage> making = runOnThreadPool(std::move(shrink));
        mosaic = co_await std::move(making);
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << QStringLiteral("Screenshot mosaic: ") + QString::fromUtf8(error.what());
    }
    // A page already closed lets the copy go at once.
    if (!self)
        co_return;
    m_mosaic = std::move(mosaic);
    // Resolved after a failure too, with a null mosaic; a finish() waiting for it would otherwise
    // hang.
    m_mosaicReady.resolve();
    emit canvasChanged();
    // The export's bytes for the whole capture, mapped while the user marks: "Done" then
    // meets no fresh pages.
    const qsizetype size = qsizetype(capture.width()) * capture.height() * 4;
    // Lets go of this coroutine's hold on the pixels before the second wait; the size is already
    // taken. A capture of 1920 × 1080 asks for 8,294,400 bytes.
    capture = QImage();
    auto reserve = [size] { return std::make_shared<QByteArray>(touchedBuffer(size)); };
    std::shared_ptr<QByteArray> buffer;
    try {
        QCoro::Task<std::shared_ptr<QByteArray>> reserving = runOnThreadPool(std::move(reserve));
        buffer = co_await std::move(reserving);
    } catch (const std::exception &) {
        // Without them the export makes its own.
    }
    // With an export under way the bytes are dropped instead of stored.
    if (self && buffer && !m_finishing)
        m_exportBuffer = std::move(*buffer);
}

void ScreenshotPageState::update()
{
    emit changed();
    emit canvasChanged();
}

void ScreenshotPageState::updateArea(const QRectF &area)
{
    emit changed();
    // An empty area would read as the whole canvas; nothing changed then.
    if (!area.isEmpty())
        emit canvasChanged(area);
}

qreal ScreenshotPageState::scale() const
{
    // Image pixels per view unit, taken from the width: a capture 3840 wide in a view 1920 wide
    // gives 2. Without a width it is 1, which avoids a division by zero.
    return m_viewSize.width() > 0 ? image().width() / m_viewSize.width() : 1;
}

void ScreenshotPageState::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
}

void ScreenshotPageState::setSizeIndex(int index)
{
    // There are three sizes, so 7 becomes 2 and -3 becomes 0. Marks already in the list are not
    // touched.
    index = std::clamp(index, 0, 2);
    if (index == m_sizeIndex)
        return;
    m_sizeIndex = index;
    emit changed();
}

qreal ScreenshotPageState::textBoxWidth() const
{
    if (!m_selection || !m_textAnchor)
        return kMinTextBox;
    // The box reaches from its anchor to the selection's right edge, but keeps 48 units: with the
    // edge at 500 and the anchor at 480 it is 48 wide, not 20, and runs past the frame.
    return std::max(m_selection->right() - m_textAnchor->x(), kMinTextBox);
}

qreal ScreenshotPageState::textSize() const
{
    return shotSize(m_sizeIndex).text;
}

void ScreenshotPageState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

QList<QColor> ScreenshotPageState::colors() const
{
    const auto &all = shotColors();
    return QList<QColor>(all.begin(), all.end());
}

std::optional<QRectF> ScreenshotPageState::windowAt(std::optional<QPointF> point) const
{
    const QImage &capture = image();
    if (!point || m_viewSize.width() <= 0 || m_viewSize.height() <= 0 || capture.isNull())
        return std::nullopt;
    // Window rectangles come in image pixels. With a capture 3840 wide in a view 1920 wide the
    // factor is 0.5, so a window at 200 with width 800 covers 100 to 500 in the view.
    const qreal sx = m_viewSize.width() / capture.width();
    const qreal sy = m_viewSize.height() / capture.height();
    const QRectF page(QPointF(0, 0), m_viewSize);
    if (!m_session)
        return std::nullopt;
    for (const QRectF &w : m_session->windows()) {
        const QRectF view = QRectF(w.left() * sx, w.top() * sy, w.width() * sx, w.height() * sy).intersected(page);
        if (view.isEmpty())
            continue;
        // Left and top edges belong to the window, right and bottom ones do not, so two windows
        // side by side do not both claim their shared border. The first match is returned, so the
        // order of the session's list settles overlaps.
        if (point->x() >= view.left() && point->x() < view.right() && point->y() >= view.top() &&
            point->y() < view.bottom())
            return view;
    }
    return std::nullopt;
}

std::optional<QRectF> ScreenshotPageState::hoveredWindow() const
{
    if (m_hoverPoint)
        return windowAt(m_hoverPoint);
    // Until the pointer has reported a position, the session's cursor stands in for it. It is in
    // image pixels and is scaled to the view first.
    const QImage &capture = image();
    if (!m_session || !m_session->cursor() || capture.isNull())
        return std::nullopt;
    const QPointF c = *m_session->cursor();
    return windowAt(QPointF(c.x() * m_viewSize.width() / capture.width(),
                            c.y() * m_viewSize.height() / capture.height()));
}

int ScreenshotPageState::handleAt(QPointF point) const
{
    // No handle can be grabbed once there is a mark, a tool or a text box: the frame is fixed from
    // then on.
    if (!m_selection || annotating())
        return -1;
    const auto points = handlePoints(*m_selection);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // On a small selection the circles overlap, and the lowest index wins.
        if (distance(points[i], point) <= kHandleRadius)
            return int(i);
    }
    return -1;
}

Qt::CursorShape ScreenshotPageState::cursorAt(QPointF point) const
{
    if (!m_selection)
        return Qt::CrossCursor;
    // Handles are numbered clockwise from the top left corner: even numbers are corners, odd ones
    // the middles of edges. move() relies on the same order.
    switch (handleAt(point)) {
    case 0:
    case 4:
        return Qt::SizeFDiagCursor;
    case 1:
    case 5:
        return Qt::SizeVerCursor;
    case 2:
    case 6:
        return Qt::SizeBDiagCursor;
    case 3:
    case 7:
        return Qt::SizeHorCursor;
    default:
        break;
    }
    if (!m_selection->contains(point))
        return Qt::ArrowCursor;
    // Without a tool the inside offers a move, unless marks hold the frame in place.
    if (!m_tool)
        return annotating() ? Qt::ArrowCursor : Qt::SizeAllCursor;
    return *m_tool == Tool::Text ? Qt::IBeamCursor : Qt::CrossCursor;
}

void ScreenshotPageState::down(QPointF p, Qt::MouseButton button, qint64 nowMs)
{
    if (m_closed)
        return;
    // The right button goes back one step from a bare selection to window picking. With no
    // selection, or with marks or an open text box, it cancels the editor instead.
    if (button == Qt::RightButton) {
        if (!m_selection || !m_marks.empty() || m_textAnchor) {
            cancel();
            return;
        }
        // Back to picking a window.
        m_selection.reset();
        m_tool.reset();
        m_hoverPoint = p;
        m_clickPoint.reset();
        m_drag = Drag::None;
        update();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // Typed text becomes a mark before the press is judged, so clicking elsewhere does not lose
    // it, and a press that finishes the shot exports it.
    if (m_textAnchor)
        commitText();
    // Compares with the click up() remembered. After a click at 1000 ms, a press at 1250 ms and 3
    // units away counts; one at 1300 ms does not, as the limit is exclusive.
    const bool doubleClick =
        m_clickPoint && nowMs - m_clickTime < kDoubleClickMs && distance(p, *m_clickPoint) < kDoubleClickDistance;
    // Forgotten whatever the answer, so a third quick press does not pair with the first.
    m_clickPoint.reset();
    if (doubleClick && m_selection && m_selection->contains(p) && (!m_tool || *m_tool == Tool::Text)) {
        (void)finish();
        return;
    }
    m_dragStart = p;
    if (!m_selection) {
        m_drag = Drag::Create;
        // Looked up at the press, because up() falls back to this window when the drag turns out
        // to be a click.
        m_pressWindow = windowAt(p);
        update();
        return;
    }
    // Handles come before the inside test: their circles reach 8 units to both sides of the frame,
    // so a press on one may lie within the selection.
    m_handle = handleAt(p);
    if (m_handle >= 0) {
        m_drag = Drag::Resize;
        // The frame as it was at the press. move() works from this copy and not from its own last
        // step, so limits met on the way do not add up.
        m_dragRect = *m_selection;
    } else if (m_selection->contains(p)) {
        if (!m_tool) {
            if (!annotating()) {
                m_drag = Drag::Move;
                m_dragRect = *m_selection;
            }
        } else if (*m_tool == Tool::Text) {
            m_textAnchor = p;
            emit textBoxOpened();
        } else {
            m_drag = Drag::Draw;
            m_drawing = startMark(*m_tool, p, m_color, m_sizeIndex);
        }
    }
    update();
}

void ScreenshotPageState::move(QPointF point)
{
    const QRectF page(QPointF(0, 0), m_viewSize);
    const QPointF p = limited(point, page);
    // Only what the step changes is painted again: the stroke's last step, the shape's old and
    // new extent, the frame's old and new place.
    const std::optional<QRectF> frameBefore = m_selection;
    switch (m_drag) {
    case Drag::Draw: {
        if (!m_drawing || !m_selection)
            break;
        // Taken first, since extendMark changes the mark in place and its old extent would be
        // lost.
        const QRectF before = markArea(*m_drawing);
        extendMark(*m_drawing, m_dragStart, limited(point, *m_selection));
        const bool stroke = std::holds_alternative<screenshot::PenMark>(*m_drawing) ||
                            std::holds_alternative<screenshot::MosaicMark>(*m_drawing);
        const QRectF after = markArea(*m_drawing, stroke);
        // An empty area gives nothing to limit the painting to, and updateArea() would skip the
        // canvas for it, so the whole is painted.
        if (before.isEmpty() || after.isEmpty()) {
            update();
            return;
        }
        updateArea(stroke ? after : before | after);
        return;
    }
    case Drag::Resize: {
        qreal l = m_dragRect.left();
        qreal t = m_dragRect.top();
        qreal r = m_dragRect.right();
        qreal b = m_dragRect.bottom();
        if (m_handle == 0 || m_handle == 6 || m_handle == 7)
            l = p.x();
        if (m_handle == 2 || m_handle == 3 || m_handle == 4)
            r = p.x();
        if (m_handle == 0 || m_handle == 1 || m_handle == 2)
            t = p.y();
        if (m_handle == 4 || m_handle == 5 || m_handle == 6)
            b = p.y();
        // An edge may be dragged past the opposite one: left 300 with right 200 becomes 200 to
        // 300. As m_dragRect stays unchanged, the handle keeps steering the edge it started with.
        m_selection = QRectF(QPointF(l, t), QPointF(r, b)).normalized();
        break;
    }
    case Drag::Move: {
        // Shifted by the full way since the press, then pushed back into the page with its size
        // kept: a left edge at -20 moves the frame 20 to the right.
        QRectF r = m_dragRect.translated(p - m_dragStart);
        if (r.left() < 0)
            r.translate(-r.left(), 0);
        else if (r.right() > page.width())
            r.translate(-(r.right() - page.width()), 0);
        if (r.top() < 0)
            r.translate(0, -r.top());
        else if (r.bottom() > page.height())
            r.translate(0, -(r.bottom() - page.height()));
        m_selection = r;
        break;
    }
    case Drag::Create:
        m_selection = QRectF(m_dragStart, p).normalized();
        break;
    // Without a press there is nothing to change, so no signal goes out.
    case Drag::None:
        return;
    }
    if (frameBefore && m_selection && m_marks.empty()) {
        // Frames move and resize only without marks: inside both nothing changes.
        emit changed();
        for (const QRectF &area : frameChange(*frameBefore, *m_selection))
            if (!area.isEmpty())
                emit canvasChanged(area);
    } else if (frameBefore && m_selection) {
        updateArea(frameArea(*frameBefore) | frameArea(*m_selection));
    } else {
        update();
    }
}

void ScreenshotPageState::up(QPointF p, qint64 nowMs)
{
    // Cleared before update() emits, so that bindings reading toolbarShown already see the drag as
    // over.
    const Drag previous = std::exchange(m_drag, Drag::None);
    // A press without a move has no selection yet, and a strip of 3 × 200 is too thin; both take
    // the window found at the press. If there was none, the selection ends up empty.
    if (previous == Drag::Create) {
        // A click (or a thin strip) selects the window under the press.
        if (!m_selection || m_selection->width() < kMinSelection || m_selection->height() < kMinSelection)
            m_selection = m_pressWindow;
    } else if (previous == Drag::Draw) {
        // Taken out of m_drawing whether it is kept or not, so the mark is not painted a second
        // time beside the list.
        std::optional<ShotMark> drawn = std::exchange(m_drawing, std::nullopt);
        if (drawn && keepsMark(*drawn))
            m_marks.push_back(std::move(*drawn));
    }
    // Remembers a click for the double click test in down(). Presses that drew, resized or opened
    // a text box do not count.
    if ((previous == Drag::Create || previous == Drag::Move) && distance(p, m_dragStart) < kClickDistance &&
        m_selection) {
        m_clickPoint = p;
        m_clickTime = nowMs;
    }
    m_mouseCursor = cursorAt(p);
    update();
}

void ScreenshotPageState::hover(QPointF p)
{
    const Qt::CursorShape c = cursorAt(p);
    // With a selection, just the cursor's shape can change here. Without one, the window under the
    // pointer may differ at any step, so the view is updated each time.
    if (m_selection && c == m_mouseCursor)
        return;
    m_mouseCursor = c;
    m_hoverPoint = p;
    update();
}

void ScreenshotPageState::pointerCancel()
{
    // A selection still being drawn is dropped, while a frame being moved or resized stays where
    // it got to. A half-drawn mark is thrown away.
    if (m_drag == Drag::Create)
        m_selection.reset();
    m_drag = Drag::None;
    m_drawing.reset();
    m_clickPoint.reset();
    update();
}

void ScreenshotPageState::pointerDown(qreal x, qreal y, int button)
{
    down(QPointF(x, y), Qt::MouseButton(button), nowMs());
}

void ScreenshotPageState::pointerUp(qreal x, qreal y)
{
    up(QPointF(x, y), nowMs());
}

bool ScreenshotPageState::key(int key, int modifiers)
{
    // C, Z and S act with Control held; without it false is returned, and the key is left to
    // others.
    const bool control = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (void)finish();
        return true;
    case Qt::Key_C:
        if (!control)
            return false;
        (void)finish();
        return true;
    case Qt::Key_Z:
        if (!control)
            return false;
        undo();
        return true;
    case Qt::Key_S:
        if (!control)
            return false;
        (void)finish(true);
        return true;
    default:
        return false;
    }
}

void ScreenshotPageState::pickTool(int tool)
{
    // Numbers come unchecked from QML, so they are tested before the cast. -1, which toolIndex()
    // gives for no tool, is ignored and does not clear the tool.
    if (tool < 0 || tool > int(Tool::Text))
        return;
    pickTool(Tool(tool));
}

void ScreenshotPageState::pickTool(Tool tool)
{
    if (m_textAnchor)
        commitText();
    // Picking the active tool again puts it away.
    if (m_tool == tool)
        m_tool.reset();
    else
        m_tool = tool;
    update();
}

void ScreenshotPageState::undo()
{
    // An open text box is the latest step: its text is thrown away and the marks stay as they are.
    if (m_textAnchor) {
        m_textAnchor.reset();
        setText(QString());
        emit pageFocusRequested();
    } else if (!m_marks.empty()) {
        m_marks.pop_back();
    }
    update();
}

void ScreenshotPageState::commitText()
{
    // Emptied before anything is emitted, so the box counts as closed for the listeners.
    const std::optional<QPointF> anchor = std::exchange(m_textAnchor, std::nullopt);
    const QString text = withoutTrailingSpace(m_text);
    // Text of nothing but spaces leaves no mark. The colour and size are those chosen now, not
    // those at the time the box opened.
    if (anchor && !text.trimmed().isEmpty())
        m_marks.push_back(TextMark{*anchor, text, m_color, shotSize(m_sizeIndex).text});
    setText(QString());
    emit pageFocusRequested();
    update();
}

void ScreenshotPageState::cancel()
{
    // An export under way is not cancelled by the user; a session's closeRequested still closes
    // the page, as it goes straight to close().
    if (m_finishing)
        return;
    close(std::nullopt);
}

void ScreenshotPageState::close(std::optional<ShotResult> result)
{
    if (m_closed)
        return;
    // Set before the session and the listeners are told, so a call back into close() returns at
    // once and the first result stands.
    m_closed = true;
    m_result = result;
    if (result && m_session)
        m_session->setResult(*result);
    emit closeRequested();
}

QCoro::Task<> ScreenshotPageState::finish(bool save)
{
    // Nothing to export, an export already running, a drag in progress or a closed page: each
    // makes this a no-op, so callers need not check first.
    if (!m_selection || m_finishing || m_drag != Drag::None || m_closed)
        co_return;
    if (m_textAnchor)
        commitText();
    // Set before the first wait, which makes a second finish() return and cancel() do nothing
    // until the export ends.
    m_finishing = true;
    emit changed();
    QPointer<ScreenshotPageState> self(this);
    // A mosaic drawn before its copy was ready would otherwise export what it is meant to hide.
    if (std::any_of(m_marks.begin(), m_marks.end(), isMosaic) && !m_mosaicReady.isSettled()) {
        // If the copy was not begun yet, nothing would settle the result awaited below.
        start();
        // The awaited object lives in this coroutine, not in the page, which may be destroyed
        // during the wait.
        SharedResult<> ready = m_mosaicReady;
        co_await ready;
        if (!self)
            co_return;
    }
    // Held by pointer: a copy of the bytes on the way would share them, and painting would copy.
    auto buffer = std::make_shared<QByteArray>(std::exchange(m_exportBuffer, QByteArray()));
    // The worker gets everything by value, so later changes on the page do not reach an export
    // already running. The mosaic is read here, after the wait, to have the finished copy.
    auto render = [capture = image(), page = m_viewSize, selection = *m_selection, marks = m_marks, mosaic = m_mosaic,
                   buffer] {
        return exportShot(capture, page, selection, marks, mosaic.isNull() ? nullptr : &mosaic, std::move(*buffer));
    };
    ExportedShot exported;
    bool failed = false;
    try {
        QCoro::Task<ExportedShot> rendering = runOnThreadPool(std::move(render));
        exported = co_await std::move(rendering);
    } catch (const std::exception &error) {
        failed = true;
        qCWarning(lcUi).noquote() << QStringLiteral("Screenshot export: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Both forms of the picture are needed; if either is empty it counts as a failure.
    if (failed || exported.png.isEmpty() || exported.rgba.isEmpty()) {
        // The editor stays open and can be finished again.
        m_finishing = false;
        emit changed();
        co_return;
    }
    // If the session closed the page in the meantime, close() returns early and this result is
    // dropped.
    close(ShotResult{std::move(exported.png), std::move(exported.rgba), exported.width, exported.height, save});
}

QPointF ScreenshotPageState::place(qreal width, qreal height, const QRectF &rect, bool toolbar) const
{
    return beside(QSizeF(width, height), rect, m_viewSize, toolbar ? BesideMode::Toolbar : BesideMode::Label);
}

QString ScreenshotPageState::sizeText(const QRectF &rect) const
{
    return sizeLabel(rect, scale());
}

qreal ScreenshotPageState::dotDiameter(int sizeIndex) const
{
    return shotSize(sizeIndex).dot;
}

// One part of the canvas. The software scene graph copies a painted item whole whenever any
// of it changed, so the canvas is cut into parts and a change copies only the parts it touches.
class ShotTile final : public QQuickPaintedItem {
public:
    // Opaque painting tells Qt that the tile fills itself, so the paint has to cover its whole
    // area. As a child item of the canvas the tile is also deleted with it.
    explicit ShotTile(ShotCanvas *canvas) : QQuickPaintedItem(canvas), m_canvas(canvas) { setOpaquePainting(true); }
    void paint(QPainter *painter) override { m_canvas->paintPart(*painter, QRectF(position(), size())); }

private:
    ShotCanvas *m_canvas;
};

ShotCanvas::ShotCanvas(QQuickItem *parent) : QQuickItem(parent) {}

// The tiles are child items, so the base class deletes them.
ShotCanvas::~ShotCanvas() = default;

void ShotCanvas::setEditor(ScreenshotPageState *state)
{
    if (state == m_state)
        return;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state)
        connect(m_state, &ScreenshotPageState::canvasChanged, this, &ShotCanvas::repaint);
    emit editorChanged();
    repaint();
}

void ShotCanvas::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    emit accentChanged();
    repaint();
}

void ShotCanvas::repaint(const QRectF &area)
{
    // Each part gathers its areas until it paints, and paints only them. The whole is asked
    // for as a rectangle too: an empty one would be lost to a later part.
    for (ShotTile *tile : m_tiles) {
        const QRectF own(tile->position(), tile->size());
        if (area.isEmpty()) {
            tile->update(QRect(QPoint(0, 0), own.size().toSize()));
            continue;
        }
        // Cut to the tile, moved to its own origin, then widened by a unit on each side and
        // clipped again. An area from 500 to 530 asks the first tile for 499 to 512 and the second
        // for 0 to 19.
        const QRectF part = area & own;
        if (!part.isEmpty())
            tile->update(part.translated(-own.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1) &
                         QRect(QPoint(0, 0), own.size().toSize()));
    }
}

void ShotCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Tiles are placed relative to the canvas, so a mere move takes them along.
    if (newGeometry.size() != oldGeometry.size())
        layoutTiles();
}

void ShotCanvas::layoutTiles()
{
    // Parts of whole view units, so that none shares a pixel with its neighbour.
    constexpr int kTile = 512;
    // A width of 1300 gives three columns, the last one 276 wide. An empty canvas still has one
    // tile.
    const int columns = std::max(1, int(std::ceil(width() / kTile)));
    const int rows = std::max(1, int(std::ceil(height() / kTile)));
    const auto count = std::size_t(columns * rows);
    while (m_tiles.size() > count) {
        delete m_tiles.back();
        m_tiles.pop_back();
    }
    while (m_tiles.size() < count)
        m_tiles.push_back(new ShotTile(this));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Tiles are reused row by row, so after a change in the number of columns one may
            // stand for another place; its old picture is then wrong, which the full repaint below
            // takes care of.
            ShotTile *tile = m_tiles[std::size_t(r * columns + c)];
            tile->setPosition(QPointF(c * kTile, r * kTile));
            tile->setSize(QSizeF(std::min<qreal>(kTile, width() - c * kTile), std::min<qreal>(kTile, height() - r * kTile)));
        }
    // A new size is a new texture: all of it is painted.
    repaint();
}

void ShotCanvas::paintPart(QPainter &painter, const QRectF &part)
{
    // Puts the origin back at the canvas's corner, so what follows is drawn in canvas coordinates
    // whichever tile asks.
    painter.translate(-part.topLeft());
    const QSizeF page(width(), height());
    if (!m_state || page.isEmpty()) {
        // The tile is declared opaque, so it needs a fill even when there is nothing to show.
        painter.fillRect(part, Qt::black);
        return;
    }
    const QImage &capture = m_state->image();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize device = (page * ratio).toSize();
    // The capture is scaled to the screen once; every frame after that only copies it.
    const qint64 key = capture.cacheKey() ^ (qint64(device.width()) << 32) ^ device.height();
    // The key mixes the image's own cache key with the device size, so a new capture, a resize or
    // another pixel ratio makes both copies anew. A page of 1920 × 1080 at a ratio of 1.5 needs
    // 2880 × 1620. The tiles share the result.
    if (!capture.isNull() && (m_base.isNull() || m_baseKey != key)) {
        m_base = capture.size() == device ? capture
                                          : capture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_dimmed = dimmedCopy(m_base);
        m_baseKey = key;
    }
    ShotView view;
    view.image = &m_base;
    view.dimmed = &m_dimmed;
    view.mosaic = m_state->mosaic().isNull() ? nullptr : &m_state->mosaic();
    view.rect = m_state->selection();
    // Before anything is selected, the window under the pointer is shown as the frame.
    if (!view.rect)
        view.rect = m_state->hasHover() ? std::optional<QRectF>(m_state->hoverRect()) : std::nullopt;
    // Only the marks that reach this part: each one drawn clipped still costs its whole path.
    std::vector<ShotMark> near;
    for (const ShotMark &mark : m_state->marks()) {
        // A mark with an empty area is kept, as its reach can't be judged here. The list's order
        // is preserved.
        const QRectF area = markArea(mark);
        if (area.isEmpty() || area.intersects(part))
            near.push_back(mark);
    }
    view.marks = &near;
    view.drawing = m_state->drawing() ? &*m_state->drawing() : nullptr;
    view.handles = m_state->hasSelection() && !m_state->annotating();
    view.accent = m_accent;
    // Intersecting keeps the clip the painter came with, instead of widening it to the whole tile.
    painter.setClipRect(part, Qt::IntersectClip);
    if (m_base.isNull())
        painter.fillRect(part, Qt::black);
    paintShot(painter, view, page);
}

} // namespace velmora
