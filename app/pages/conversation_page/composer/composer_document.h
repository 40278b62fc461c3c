#pragma once

// Binds the composer to a QML text field's document: attachments are drawn inline as chips
// (text objects standing on U+FFFC), and the field's content is read back with each chip
// as its marker, through typing, input methods, undo and drag and drop alike.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTextObjectInterface>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace velmora {

class ComposerState;
struct ComposerItem;

// Paints one chip; sizes follow the item and the chip height.
class ComposerChipPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 30;
    static constexpr int kMarkerProperty = QTextFormat::UserProperty + 30;

    explicit ComposerChipPainter(QObject *parent = nullptr) : QObject(parent) {}
    void setComposer(ComposerState *composer);
    void setChipHeight(qreal height) { m_height = height; }
    void setDevicePixelRatio(qreal ratio) { m_ratio = ratio; }

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
    // The chip of one item, as drawn (tests and the chat list's draft preview).
    QSizeF sizeOf(const ComposerItem &item) const;
    void paint(QPainter *painter, const QRectF &rect, const ComposerItem &item);

signals:
    // A picture finished decoding; the field should be drawn again.
    void thumbnailReady();

private:
    const ComposerItem *itemOf(const QTextFormat &format) const;
    // The cached picture, or none while it decodes (`failed` once it cannot be decoded).
    QImage thumbnail(const ComposerItem &item, QSize size, bool *failed);

    QPointer<ComposerState> m_composer;
    qreal m_height = 72;
    qreal m_ratio = 1;
    QHash<QString, QImage> m_thumbnails; // a null image: it failed to decode
    QSet<QString> m_decoding;
};

class ComposerDocumentBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/conversation_page/composer/composer_state.h")
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(velmora::ComposerState *composer READ composer WRITE setComposer NOTIFY composerChanged)
    Q_PROPERTY(qreal chipHeight READ chipHeight WRITE setChipHeight NOTIFY chipHeightChanged)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY chipHeightChanged)

public:
    explicit ComposerDocumentBinding(QObject *parent = nullptr);
    ~ComposerDocumentBinding() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    ComposerState *composer() const;
    void setComposer(ComposerState *composer);
    qreal chipHeight() const { return m_chipHeight; }
    void setChipHeight(qreal height);
    qreal devicePixelRatio() const { return m_ratio; }
    void setDevicePixelRatio(qreal ratio);

    // The field changed its text or selection (cursor at `cursor`, selection start..end).
    Q_INVOKABLE void fieldChanged(int selectionStart, int selectionEnd, int cursor);
    // The document's content with each chip as its marker.
    QString markerText() const;
    // Makes the document hold the composer's text (only the changed middle is replaced).
    void apply();
    QTextDocument *textDocument() const;

signals:
    void documentChanged();
    void composerChanged();
    void chipHeightChanged();
    // The field should select base..extent (the caret after an operation).
    void selectRequested(int base, int extent);

private:
    void connectComposer();
    void registerPainter();

    QPointer<QQuickTextDocument> m_document;
    QPointer<ComposerState> m_composer;
    ComposerChipPainter *m_painter;
    QMetaObject::Connection m_replaced;
    qreal m_chipHeight = 72;
    qreal m_ratio = 1;
    bool m_applying = false;
    bool m_redrawQueued = false;
};

} // namespace velmora
