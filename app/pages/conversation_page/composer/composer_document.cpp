/*
 * Keeps a text document and the composer's model in step, and draws attachments inside the text.
 * In the model an attachment is one marker character; in the document it is an object replacement
 * character whose format carries that marker. apply writes model text into the document,
 * fieldChanged reads the document back through markerText, and m_applying stops the first from
 * triggering the second. The painter finds the item behind a marker through the composer, sizes
 * and draws its chip, and decodes pictures on worker threads, asking for a redraw when one is
 * ready.
 */
#include "pages/conversation_page/composer/composer_document.h"

#include "core/format/format.h"
#include "pages/conversation_page/composer/composer_state.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace velmora {

namespace {
// Neutral tones of the kit's light surfaces; chips sit on the field's own background.
const QColor kPlaceholder(0xE9, 0xEA, 0xEE);
const QColor kOutline(0xD5, 0xD7, 0xDD);
const QColor kAccent(0x2F, 0x6F, 0xED);
const QColor kSecondaryInk(0x86, 0x8A, 0x94);
const QColor kInk(0x22, 0x24, 0x2A);
constexpr qreal kFileChipHeight = 36;
constexpr qreal kMaxNameWidth = 160;

QFont chipFont(qreal pixelSize)
{
    QFont font;
    font.setPixelSize(static_cast<int>(pixelSize));
    return font;
}

// The pixel size is part of the key, so a new chip height or screen ratio leads to a fresh decode.
// An item a.png of 2048 bytes at /tmp/a.png drawn at 144 by 144 gives
// "a.png|2048|/tmp/a.png|144x144".
QString cacheKey(const ComposerItem &item, QSize size)
{
    return item.name + QLatin1Char('|') + QString::number(item.size) + QLatin1Char('|') + item.path +
           QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}
} // namespace

// ---- painter ------------------------------------------------------------------------------

void ComposerChipPainter::setComposer(ComposerState *composer)
{
    m_composer = composer;
}

const ComposerItem *ComposerChipPainter::itemOf(const QTextFormat &format) const
{
    // The composer is held by a guarded pointer and may be gone while the document still has
    // chips; those then get size zero and aren't drawn.
    if (!m_composer)
        return nullptr;
    return m_composer->model().itemOf(static_cast<char16_t>(format.intProperty(kMarkerProperty)));
}

QSizeF ComposerChipPainter::sizeOf(const ComposerItem &item) const
{
    if (item.kind == QLatin1String("image")) {
        // A missing ratio counts as square, and extreme ones are limited: at a height of 72 a
        // picture chip is between 36 and 158.4 wide.
        const qreal ratio = std::clamp(item.aspectRatio.value_or(1.0), 0.5, 2.2);
        return {m_height * ratio, m_height};
    }
    const QFontMetricsF name(chipFont(13));
    const QFontMetricsF size(chipFont(11));
    const qreal nameWidth = std::min(kMaxNameWidth, name.horizontalAdvance(item.name));
    // These gaps must match the layout in paint: margin 10, icon and its spacing 18 + 6, name, gap
    // 6, byte size, margin 10. A name 100 wide with a size text 40 wide gives 190.
    return {10 + 18 + 6 + nameWidth + 6 + size.horizontalAdvance(formatByteSize(item.size)) + 10, kFileChipHeight};
}

QSizeF ComposerChipPainter::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const ComposerItem *item = itemOf(format);
    return item ? sizeOf(*item) : QSizeF(0, 0);
}

namespace {
// Decodes a picture cropped to fill `size`; off the UI thread.
QImage decodeThumbnail(std::optional<QByteArray> bytes, QString path, QSize size)
{
    // The buffer points at data and the reader at the buffer, so they are declared in this order
    // to be destroyed in reverse.
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
    if (bytes) {
        data = std::move(*bytes);
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid() && source.height() > 0 && source.width() > 0) {
        // The larger of the two scales makes the picture cover the target, and the excess is cut
        // off evenly at the end. For 4000 by 3000 into 144 by 144 the scales are 0.036 and 0.048;
        // 0.048 gives 192 by 144, and 24 pixels go from each side.
        const qreal scale = std::max(qreal(size.width()) / source.width(), qreal(size.height()) / source.height());
        // A very long, thin picture could round to zero on one side, so each side is kept at one
        // pixel or more.
        reader.setScaledSize((QSizeF(source) * scale).toSize().expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    return image.copy(QRect((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                            size.height()));
}
} // namespace

QImage ComposerChipPainter::thumbnail(const ComposerItem &item, QSize size, bool *failed)
{
    *failed = false;
    const QString key = cacheKey(item, size);
    // A cached null image means decoding failed; keeping it stops each later paint from trying the
    // same picture again.
    if (const auto it = m_thumbnails.constFind(key); it != m_thumbnails.constEnd()) {
        *failed = it->isNull();
        return *it;
    }
    // A null result with failed still false means the picture is on its way, and paint then leaves
    // the placeholder showing.
    if (m_decoding.contains(key))
        return {};
    // Large pictures take long to decode: the chip shows its placeholder meanwhile, so a
    // paste of many pictures never holds up the window.
    m_decoding.insert(key);
    auto *watcher = new QFutureWatcher<QImage>(this);
    QPointer<ComposerChipPainter> self(this);
    // The painter is the context object, so this runs on the painter's thread; the worker itself
    // touches neither the cache nor the set of running decodes.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [self, watcher, key] {
        watcher->deleteLater();
        if (!self)
            return;
        self->m_decoding.remove(key);
        // The cache is emptied as a whole once it holds more than 64 pictures, just before the new
        // one goes in. Chips still in view are decoded again at their next paint.
        if (self->m_thumbnails.size() > 64)
            self->m_thumbnails.clear();
        self->m_thumbnails.insert(key, watcher->result());
        emit self->thumbnailReady();
    });
    // The future is set after the connection is made, so a quick decode can't finish unnoticed.
    // The bytes and path are copied for the worker, which therefore doesn't depend on the item
    // staying alive.
    watcher->setFuture(QtConcurrent::run(decodeThumbnail, item.bytes, item.path, size));
    return {};
}

void ComposerChipPainter::paint(QPainter *painter, const QRectF &rect, const ComposerItem &item)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (item.kind == QLatin1String("image")) {
        QPainterPath clip;
        clip.addRoundedRect(rect, 8, 8);
        painter->setClipPath(clip);
        painter->fillRect(rect, kPlaceholder);
        bool failed = false;
        // The picture is asked for in device pixels and drawn back into the logical rect: a side
        // of 72 at ratio 2 is decoded at 144 and stays sharp.
        const QImage image = thumbnail(item, (rect.size() * m_ratio).toSize(), &failed);
        if (!image.isNull()) {
            painter->drawImage(rect, image);
        } else if (failed) {
            // Broken picture: a framed mark in the secondary ink; the item is still sent.
            painter->setPen(QPen(kSecondaryInk, 1.5));
            const qreal s = std::min(rect.width(), rect.height()) * 0.36;
            const QRectF mark(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
            painter->drawRoundedRect(mark, 2, 2);
            painter->drawLine(mark.topLeft() + QPointF(s * 0.2, s * 0.8), mark.center());
            painter->drawLine(mark.center(), mark.topRight() + QPointF(-s * 0.15, s * 0.55));
        }
        painter->restore();
        return;
    }
    // A one-unit pen straddles its path, so moving the box in by half a unit keeps the outline
    // inside the chip's rect.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(kOutline, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(box, 8, 8);
    // A folded-corner page in the accent colour.
    const QRectF icon(box.left() + 10, box.center().y() - 9, 14, 18);
    QPainterPath page;
    page.moveTo(icon.topLeft());
    page.lineTo(icon.right() - 5, icon.top());
    page.lineTo(icon.right(), icon.top() + 5);
    page.lineTo(icon.bottomRight());
    page.lineTo(icon.bottomLeft());
    page.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->setBrush(kAccent);
    painter->drawPath(page);
    // The icon is 14 wide and starts 10 in, so the text starts 34 from the box's left edge, as
    // sizeOf counts it.
    qreal x = icon.right() + 10;
    const QFont nameFont = chipFont(13);
    painter->setFont(nameFont);
    painter->setPen(kInk);
    const QFontMetricsF metrics(nameFont);
    // The name is cut to the same limit that sizeOf applies, so a long one ends in an ellipsis and
    // leaves room for the byte size.
    const QString name = metrics.elidedText(item.name, Qt::ElideRight, kMaxNameWidth);
    const qreal nameWidth = std::min(kMaxNameWidth, metrics.horizontalAdvance(name));
    painter->drawText(QRectF(x, box.top(), nameWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameWidth + 6;
    painter->setFont(chipFont(11));
    painter->setPen(kSecondaryInk);
    painter->drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      formatByteSize(item.size));
    painter->restore();
}

void ComposerChipPainter::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                     const QTextFormat &format)
{
    if (const ComposerItem *item = itemOf(format))
        paint(painter, rect, *item);
}

// ---- binding ------------------------------------------------------------------------------

ComposerDocumentBinding::ComposerDocumentBinding(QObject *parent)
    : QObject(parent), m_painter(new ComposerChipPainter(this))
{
    // Pictures decoded meanwhile: one redraw for all that arrive together.
    connect(m_painter, &ComposerChipPainter::thumbnailReady, this, [this] {
        // The zero timer fires once control is back in the event loop; pictures that finish before
        // then find the flag set and share that redraw.
        if (m_redrawQueued)
            return;
        m_redrawQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_redrawQueued = false;
            // The field rebuilds its drawing of a range it is told has changed; the text
            // itself is the same, so nothing is edited and nothing enters the undo stack.
            if (QTextDocument *doc = textDocument()) {
                // Blocks fieldChanged in case the field reports this notice as an edit.
                m_applying = true;
                const int length = doc->characterCount();
                // Reports the whole length as both removed and added, which describes a
                // replacement without a change in length.
                emit doc->contentsChange(0, length, length);
                m_applying = false;
            }
        });
    });
}

ComposerDocumentBinding::~ComposerDocumentBinding() = default;

QTextDocument *ComposerDocumentBinding::textDocument() const
{
    return m_document ? m_document->textDocument() : nullptr;
}

void ComposerDocumentBinding::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    m_document = document;
    // The layout must know the painter before apply inserts chips, or it couldn't measure or draw
    // them.
    registerPainter();
    emit documentChanged();
    apply();
}

ComposerState *ComposerDocumentBinding::composer() const
{
    return m_composer;
}

void ComposerDocumentBinding::setComposer(ComposerState *composer)
{
    if (composer == m_composer)
        return;
    m_composer = composer;
    // The painter gets the new composer before apply runs, since it looks up the markers of the
    // inserted chips there. Document and composer may be set in either order: apply returns early
    // until both are present.
    m_painter->setComposer(composer);
    connectComposer();
    emit composerChanged();
    apply();
}

void ComposerDocumentBinding::setChipHeight(qreal height)
{
    if (qFuzzyCompare(height, m_chipHeight))
        return;
    m_chipHeight = height;
    m_painter->setChipHeight(height);
    // Chip sizes depend on the height, so the whole document is marked for a new layout.
    if (QTextDocument *doc = textDocument())
        doc->markContentsDirty(0, doc->characterCount());
    emit chipHeightChanged();
}

void ComposerDocumentBinding::setDevicePixelRatio(qreal ratio)
{
    if (qFuzzyCompare(ratio, m_ratio))
        return;
    m_ratio = ratio;
    m_painter->setDevicePixelRatio(ratio);
    // devicePixelRatio shares its notify signal with chipHeight, as its property declaration says.
    emit chipHeightChanged();
}

void ComposerDocumentBinding::registerPainter()
{
    // Handlers belong to one document's layout, so this is repeated for each document that is set.
    if (QTextDocument *doc = textDocument())
        doc->documentLayout()->registerHandler(ComposerChipPainter::kObjectType, m_painter);
}

void ComposerDocumentBinding::connectComposer()
{
    // Drops the link to the earlier composer, whose later replacements would otherwise still run
    // apply here.
    disconnect(m_replaced);
    if (m_composer)
        m_replaced = connect(m_composer, &ComposerState::contentReplaced, this, &ComposerDocumentBinding::apply);
}

QString ComposerDocumentBinding::markerText() const
{
    const QTextDocument *doc = textDocument();
    if (!doc)
        return {};
    QString out;
    out.reserve(doc->characterCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Blocks are joined by a newline in front of each one but the first, so no newline is
        // added at the end. A line "hi" with a chip of marker M, followed by a line "ok", reads as
        // "hiM" newline "ok".
        if (block != doc->begin())
            out.append(QLatin1Char('\n'));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == ComposerChipPainter::kObjectType) {
                const QChar marker(static_cast<char16_t>(format.intProperty(ComposerChipPainter::kMarkerProperty)));
                // Neighbouring characters with equal formats form one fragment, so the marker is
                // repeated for its full length.
                out.append(QString(fragment.length(), marker));
            } else {
                QString text = fragment.text();
                // An object character without a chip (pasted or dropped in) is no attachment.
                text.remove(QChar::ObjectReplacementCharacter);
                // A soft line break inside a block is a separate character in Qt and becomes a
                // plain newline, like a block boundary.
                text.replace(QChar::LineSeparator, QLatin1Char('\n'));
                out.append(text);
            }
        }
    }
    return out;
}

void ComposerDocumentBinding::fieldChanged(int selectionStart, int selectionEnd, int cursor)
{
    // Changes that apply makes itself return here; otherwise half-finished text would be sent back
    // to the composer.
    if (m_applying || !m_composer || !textDocument())
        return;
    // The field gives its selection in ascending order, so the cursor tells the direction. For 2
    // to 5 with the cursor at 2, the base is 5 and the extent 2; with the cursor at 5 it is 2 and
    // 5.
    const ComposerSelection selection = cursor == selectionStart && selectionStart != selectionEnd
                                            ? ComposerSelection{selectionEnd, selectionStart}
                                            : ComposerSelection{selectionStart, selectionEnd};
    m_composer->fieldEdited(markerText(), selection);
}

void ComposerDocumentBinding::apply()
{
    QTextDocument *doc = textDocument();
    if (!doc || !m_composer || m_applying)
        return;
    const ComposerController &model = m_composer->model();
    const QString target = model.text();
    const QString current = markerText();
    // Equal texts skip the edit, so text that came from the field isn't written back into it,
    // which would add an undo step.
    if (target != current) {
        m_applying = true;
        // Finds the common start and end so that only the part between them is replaced. From
        // "abcd" to "abXcd" both are 2 long: nothing is removed and "X" goes in at position 2.
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(target.size(), current.size());
        while (prefix < shorter && target.at(prefix) == current.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2, so the
        // suffix must stay 0; counting 2 again would give a range that ends before it starts.
        while (suffix < shorter - prefix &&
               target.at(target.size() - 1 - suffix) == current.at(current.size() - 1 - suffix))
            ++suffix;
        QTextCursor cursor(doc);
        // The edit block makes the removal and all insertions a single undo step.
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(prefix));
        cursor.setPosition(static_cast<int>(current.size() - suffix), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        const QString middle = target.mid(prefix, target.size() - suffix - prefix);
        // An explicit plain format is passed with each text run, because text inserted after a
        // chip would otherwise take on the chip's format.
        const QTextCharFormat plain;
        QString run;
        for (const QChar c : middle) {
            if (!model.isChip(c.unicode())) {
                run.append(c);
                continue;
            }
            // Text gathered so far goes in before the chip to keep the order, and the exchange
            // leaves the run empty for what follows.
            if (!run.isEmpty())
                cursor.insertText(std::exchange(run, QString()), plain);
            QTextCharFormat chip;
            chip.setObjectType(ComposerChipPainter::kObjectType);
            // The marker in the format is the link back to the item: markerText reads it to
            // restore the text, and the painter to find what to draw.
            chip.setProperty(ComposerChipPainter::kMarkerProperty, int(c.unicode()));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), chip);
        }
        if (!run.isEmpty())
            cursor.insertText(run, plain);
        cursor.endEditBlock();
        // Cleared before the selection is requested, so the field's report of the new selection
        // gets through to the composer.
        m_applying = false;
    }
    const ComposerSelection selection = model.selection();
    // Asked for even when the text was already equal, since an operation may move just the caret.
    if (selection.valid())
        emit selectRequested(selection.base, selection.extent);
}

} // namespace velmora
