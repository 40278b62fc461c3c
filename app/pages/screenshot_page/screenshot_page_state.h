#pragma once

// The screenshot editor over the frozen desktop: window picking, the selection with its
// handles, the marks, the text box, the keys, and the export of the result. The page works in
// view coordinates (the page's own), the capture is in image pixels.

#include "core/async/shared_result.h"
#include "pages/screenshot_page/shot_marks.h"
#include "platform/screen_capture.h"
#include "ui/page_state.h"
#include "ui/screenshots.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ScreenshotPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::ScreenshotSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY changed)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QRectF selection READ selectionRect NOTIFY changed)
    Q_PROPERTY(bool hasHover READ hasHover NOTIFY changed)
    Q_PROPERTY(QRectF hoverRect READ hoverRect NOTIFY changed)
    Q_PROPERTY(bool toolbarShown READ toolbarShown NOTIFY changed)
    Q_PROPERTY(int tool READ toolIndex NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(int sizeIndex READ sizeIndex WRITE setSizeIndex NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool textOpen READ textOpen NOTIFY changed)
    Q_PROPERTY(QPointF textAnchor READ textAnchorPoint NOTIFY changed)
    Q_PROPERTY(qreal textBoxWidth READ textBoxWidth NOTIFY changed)
    Q_PROPERTY(qreal textSize READ textSize NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int cursorShape READ cursorShape NOTIFY changed)
    Q_PROPERTY(bool finishing READ finishing NOTIFY changed)
    Q_PROPERTY(QList<QColor> colors READ colors CONSTANT)

public:
    enum class Drag { None, Create, Move, Resize, Draw };
    using Tool = screenshot::ShotTool;

    explicit ScreenshotPageState(QObject *parent = nullptr);
    explicit ScreenshotPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~ScreenshotPageState() override;

    ScreenshotSession *session() const { return m_session; }
    void setSession(ScreenshotSession *session);
    QSizeF viewSize() const { return m_viewSize; }
    void setViewSize(QSizeF size);
    qreal devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(qreal ratio);
    // Starts the mosaic copy; once, when the page is made.
    Q_INVOKABLE void start();

    bool hasSelection() const { return m_selection.has_value(); }
    QRectF selectionRect() const { return m_selection.value_or(QRectF()); }
    const std::optional<QRectF> &selection() const { return m_selection; }
    bool hasHover() const { return hoveredWindow().has_value(); }
    QRectF hoverRect() const { return hoveredWindow().value_or(QRectF()); }
    bool toolbarShown() const { return m_selection && m_drag == Drag::None; }
    int toolIndex() const { return m_tool ? int(*m_tool) : -1; }
    std::optional<Tool> tool() const { return m_tool; }
    QColor color() const { return m_color; }
    Q_INVOKABLE void setColor(const QColor &color);
    int sizeIndex() const { return m_sizeIndex; }
    Q_INVOKABLE void setSizeIndex(int index);
    bool canUndo() const { return !m_marks.empty() || m_textAnchor.has_value(); }
    bool textOpen() const { return m_textAnchor.has_value(); }
    QPointF textAnchorPoint() const { return m_textAnchor.value_or(QPointF()); }
    qreal textBoxWidth() const;
    qreal textSize() const;
    QString text() const { return m_text; }
    void setText(const QString &text);
    int cursorShape() const { return int(m_mouseCursor); }
    bool finishing() const { return m_finishing; }
    QList<QColor> colors() const;
    bool annotating() const { return !m_marks.empty() || m_tool || m_textAnchor; }
    Drag drag() const { return m_drag; }
    const std::vector<screenshot::ShotMark> &marks() const { return m_marks; }
    const std::optional<screenshot::ShotMark> &drawing() const { return m_drawing; }
    const QImage &image() const;
    const QImage &mosaic() const { return m_mosaic; }
    // What the page closed with: a result, or none for a cancel.
    const std::optional<ShotResult> &result() const { return m_result; }
    // The export's bytes are made (see touchedBuffer).
    bool exportBufferReady() const { return !m_exportBuffer.isEmpty(); }
    bool closed() const { return m_closed; }

    // The topmost window under the point in view coordinates, clipped to the page.
    std::optional<QRectF> windowAt(std::optional<QPointF> point) const;
    int handleAt(QPointF point) const;
    Qt::CursorShape cursorAt(QPointF point) const;

    // The pointer, with the time of the event in milliseconds.
    void down(QPointF point, Qt::MouseButton button, qint64 nowMs);
    void move(QPointF point);
    void up(QPointF point, qint64 nowMs);
    void hover(QPointF point);
    void pointerCancel();

    // The same for the view, timed by the page's clock.
    Q_INVOKABLE void pointerDown(qreal x, qreal y, int button);
    Q_INVOKABLE void pointerMove(qreal x, qreal y) { move(QPointF(x, y)); }
    Q_INVOKABLE void pointerUp(qreal x, qreal y);
    Q_INVOKABLE void pointerHover(qreal x, qreal y) { hover(QPointF(x, y)); }
    Q_INVOKABLE void pointerCanceled() { pointerCancel(); }
    // A key press the text box did not take: handled or not.
    Q_INVOKABLE bool key(int key, int modifiers);

    Q_INVOKABLE void pickTool(int tool);
    void pickTool(Tool tool);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void commitText();
    Q_INVOKABLE void cancel();
    // Exports the selection and closes with the result; the task ends with the export.
    QCoro::Task<> finish(bool save = false);
    Q_INVOKABLE void finishShot(bool save) { (void)finish(save); }

    Q_INVOKABLE QPointF place(qreal width, qreal height, const QRectF &rect, bool toolbar) const;
    Q_INVOKABLE QString sizeText(const QRectF &rect) const;
    Q_INVOKABLE qreal dotDiameter(int sizeIndex) const;

    // The milliseconds of the view's clock, used by the QML entry points.
    qint64 nowMs() const { return m_clock.elapsed(); }

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void textChanged();
    // The picture or a mark changed: the canvas repaints `area` (view units), all of itself for
    // an empty one.
    void canvasChanged(QRectF area = QRectF());
    // The text box opened (it takes the keyboard) or closed (the page takes it back).
    void textBoxOpened();
    void pageFocusRequested();
    // The route is to be popped (the result, if any, is on the session already).
    void closeRequested();

private:
    void init();
    std::optional<QRectF> hoveredWindow() const;
    void close(std::optional<ShotResult> result);
    void update();
    // Only `area` of the canvas changed.
    void updateArea(const QRectF &area);
    QCoro::Task<> prepareMosaic();
    qreal scale() const;

    QPointer<ScreenshotSession> m_session;
    QImage m_fallbackImage;
    QSizeF m_viewSize;
    qreal m_devicePixelRatio = 1;
    std::optional<QRectF> m_selection;
    std::optional<QRectF> m_pressWindow;
    std::optional<QPointF> m_hoverPoint;
    std::optional<Tool> m_tool;
    QColor m_color{0xFFF5222D};
    int m_sizeIndex = 1;
    std::vector<screenshot::ShotMark> m_marks;
    std::optional<screenshot::ShotMark> m_drawing;
    Drag m_drag = Drag::None;
    QPointF m_dragStart;
    QRectF m_dragRect;
    int m_handle = -1;
    std::optional<QPointF> m_textAnchor;
    QString m_text;
    Qt::CursorShape m_mouseCursor = Qt::CrossCursor;
    std::optional<QPointF> m_clickPoint;
    qint64 m_clickTime = 0;
    QImage m_mosaic;
    // Bytes for the export, made after the mosaic (see touchedBuffer).
    QByteArray m_exportBuffer;
    SharedResult<> m_mosaicReady;
    bool m_mosaicStarted = false;
    bool m_finishing = false;
    bool m_closed = false;
    std::optional<ShotResult> m_result;
    QElapsedTimer m_clock;
};

class ShotTile;

// The live drawing of the editor: the capture, the marks in the frame, the dimmed page
// outside it, the frame and its handles, painted in parts of 512 view units.
class ShotCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::ScreenshotPageState *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)
public:
    explicit ShotCanvas(QQuickItem *parent = nullptr);
    ~ShotCanvas() override;
    ScreenshotPageState *editor() const { return m_state; }
    void setEditor(ScreenshotPageState *state);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);
    // Paints `part` (view units) of the canvas, the painter's origin at the part's corner.
    void paintPart(QPainter &painter, const QRectF &part);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

Q_SIGNALS:
    void editorChanged();
    void accentChanged();

private:
    // Schedules `area` (view units) to be painted again; all of the canvas for an empty one.
    void repaint(const QRectF &area = QRectF());
    void layoutTiles();

    QPointer<ScreenshotPageState> m_state;
    QColor m_accent{0xFF07C160};
    std::vector<ShotTile *> m_tiles;
    // The capture at the canvas's size in device pixels, made once per size.
    QImage m_base;
    QImage m_dimmed;
    qint64 m_baseKey = 0;
};

} // namespace velmora
