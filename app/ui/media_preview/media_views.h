#pragma once

// What the media views (ZoomableMedia, MediaGallery, ImageViewer, VideoViewer) read and call.
// They run in the main window's engine and in the preview window's own engine, so nothing here
// reaches an app-wide QML singleton: texts come by the language they are given, prompts from
// the view's host.

#include "ui/media_preview.h"
#include "ui/media_preview/media_rules.h"

#include <QAbstractListModel>
#include <QImage>
#include <QMatrix4x4>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace velmora {

class MediaHost;
class Prompts;
class ViewContext;

// The views' texts in one language.
class MediaTexts {
    Q_GADGET
    QML_VALUE_TYPE(mediaTexts)
    Q_PROPERTY(QString rotate MEMBER rotate CONSTANT)
    Q_PROPERTY(QString share MEMBER share CONSTANT)
    Q_PROPERTY(QString saveAs MEMBER saveAs CONSTANT)
    Q_PROPERTY(QString previous MEMBER previous CONSTANT)
    Q_PROPERTY(QString next MEMBER next CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString copyImage MEMBER copyImage CONSTANT)
    Q_PROPERTY(QString videoFailed MEMBER videoFailed CONSTANT)
    Q_PROPERTY(QString openElsewhere MEMBER openElsewhere CONSTANT)
    Q_PROPERTY(QString play MEMBER play CONSTANT)
public:
    static MediaTexts of(bool chinese);
    QString rotate, share, saveAs, previous, next, close, copyImage, videoFailed, openElsewhere, play;
    bool operator==(const MediaTexts &) const = default;
};

// Zoom and pan of one picture, for ZoomableMedia: the picture's transform as a matrix, and
// whether it is zoomed (told upward so the gallery locks its pager).
class ZoomModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(QPointF offset READ offset NOTIFY changed)
    Q_PROPERTY(QMatrix4x4 matrix READ matrix NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
public:
    explicit ZoomModel(QObject *parent = nullptr);
    QSizeF viewSize() const { return m_view; }
    void setViewSize(QSizeF size);
    double scale() const { return m_zoom.scale; }
    QPointF offset() const { return m_zoom.offset; }
    QMatrix4x4 matrix() const { return m_zoom.matrix(); }
    bool zoomed() const { return m_zoomed; }
    const media::Zoom &zoom() const { return m_zoom; }

    Q_INVOKABLE void wheel(double angleDeltaY, double pixelDeltaY, double x, double y);
    Q_INVOKABLE void pinch(double factor, double x, double y);
    // A double tap at the point where it went down; without one, about the centre.
    Q_INVOKABLE void doubleTap(double x, double y, bool hasPoint = true);
    Q_INVOKABLE void pan(double dx, double dy);
    Q_INVOKABLE void reset();

signals:
    void viewSizeChanged();
    void changed();
    void zoomedChanged(bool zoomed);

private:
    void apply(media::Zoom zoom);

    QSizeF m_view;
    media::Zoom m_zoom;
    bool m_zoomed = false;
};

// The pages of a MediaGallery: its items, the current page, each page's quarter turns and
// whether the current picture is zoomed.
class GalleryState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(int page READ page NOTIFY indexChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY indexChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY indexChanged)
    Q_PROPERTY(QByteArray currentBytes READ currentBytes NOTIFY indexChanged)
    Q_PROPERTY(QString title READ title NOTIFY indexChanged)
    Q_PROPERTY(bool showPrevious READ showPrevious NOTIFY indexChanged)
    Q_PROPERTY(bool showNext READ showNext NOTIFY indexChanged)
    Q_PROPERTY(bool zoomed READ zoomed WRITE setZoomed NOTIFY zoomedChanged)
    Q_PROPERTY(int currentTurns READ currentTurns NOTIFY turnsChanged)
    Q_PROPERTY(bool currentIsVideo READ currentIsVideo NOTIFY indexChanged)
    // The current item can be rotated, shared and saved as a picture.
    Q_PROPERTY(bool currentHasPicture READ currentHasPicture NOTIFY indexChanged)
    Q_PROPERTY(bool currentHasVideo READ currentHasVideo NOTIFY indexChanged)
public:
    enum Roles { NameRole = Qt::UserRole + 1, PathRole, BytesRole, HasBytesRole, VideoRole, HasSourceRole, TurnsRole, CurrentRole };
    Q_ENUM(Roles)
    explicit GalleryState(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The items and the page asked for (clamped).
    void setItems(std::vector<PreviewItem> items, int initialIndex);
    // The same from QML, with items as a request's "items" maps.
    Q_INVOKABLE void setItemMaps(const QVariantList &items, int initialIndex);
    const std::vector<PreviewItem> &items() const { return m_items; }
    const PreviewItem *current() const;

    int count() const { return int(m_items.size()); }
    int page() const { return m_index; }
    QString title() const { return media::galleryTitle(m_index, count()); }
    bool showPrevious() const { return count() >= 2 && m_index >= 1; }
    bool showNext() const { return count() >= 2 && m_index < count() - 1; }
    bool zoomed() const { return m_zoomed; }
    void setZoomed(bool zoomed);
    int turnsOf(int page) const;
    int currentTurns() const { return turnsOf(m_index); }
    bool currentIsVideo() const;
    QString currentName() const { return current() ? current()->name : QString(); }
    QString currentPath() const { return current() ? current()->path.value_or(QString()) : QString(); }
    QByteArray currentBytes() const { return current() ? current()->bytes.value_or(QByteArray()) : QByteArray(); }
    bool currentHasPicture() const;
    bool currentHasVideo() const;

    // The pager settled on a page: it becomes current and the zoom is reset.
    Q_INVOKABLE void pageChanged(int page);
    // The page an arrow leads to, or -1 at either end (then nothing moves).
    Q_INVOKABLE int stepTarget(int step) const;
    // One quarter turn clockwise of the current page.
    Q_INVOKABLE void rotate();

signals:
    void itemsChanged();
    void indexChanged();
    void zoomedChanged();
    void turnsChanged();

private:
    std::vector<PreviewItem> m_items;
    std::map<int, int> m_turns;
    int m_index = 0;
    bool m_zoomed = false;
};

// What the views offer the user: share, save, copy, open elsewhere, one guarded action at a
// time ("busy"), and the toasts that follow. Prompts come from `host` (the preview window) or,
// without one, from the app's window.
class MediaActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::MediaHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool chinese READ chinese WRITE setChinese NOTIFY textsChanged)
    Q_PROPERTY(velmora::MediaTexts texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit MediaActions(QObject *parent = nullptr);
    ~MediaActions() override;

    MediaHost *host() const;
    void setHost(MediaHost *host);
    bool chinese() const { return m_chinese; }
    void setChinese(bool chinese);
    MediaTexts texts() const { return MediaTexts::of(m_chinese); }
    bool busy() const { return m_busy; }

    // The picture of `path` or `bytes` (bytes win): share with `origin` (an item whose box is
    // the share sheet's origin), save as, copy to the clipboard.
    Q_INVOKABLE void sharePicture(const QString &path, const QByteArray &bytes, const QString &name, QQuickItem *origin);
    Q_INVOKABLE void savePicture(const QString &path, const QByteArray &bytes, const QString &name);
    Q_INVOKABLE void copyPicture(const QString &path, const QByteArray &bytes);
    // A video file: saved without the busy guard.
    Q_INVOKABLE void saveVideo(const QString &path, const QString &name);
    Q_INVOKABLE void openElsewhere(const QString &path);

    // For tests: the prompts the actions use instead of the host's or the app's.
    void setPromptsForTesting(std::shared_ptr<Prompts> prompts) { m_testPrompts = std::move(prompts); }
    using Sharer = std::function<QCoro::Task<bool>(QByteArray, QString, std::optional<QRectF>, QString)>;
    void setSharerForTesting(Sharer sharer) { m_sharer = std::move(sharer); }
    using Opener = std::function<bool(const QString &)>;
    void setOpenerForTesting(Opener opener) { m_opener = std::move(opener); }

signals:
    void hostChanged();
    void textsChanged();
    void busyChanged();

private:
    enum class PictureAction { Share, Save, Copy };
    QCoro::Task<> runPicture(PictureAction action, QString path, QByteArray bytes, QString name,
                             std::optional<QRectF> origin);
    QCoro::Task<> runSaveVideo(QString path, QString name);
    ViewContext context();
    void setBusy(bool busy);
    QString pick(const char *zh, const char *en) const;

    QPointer<QObject> m_host;
    bool m_chinese = true;
    bool m_busy = false;
    std::shared_ptr<Prompts> m_testPrompts;
    Sharer m_sharer;
    Opener m_opener;
};

// The preview window's side of the views' prompts: toasts, the save dialog and the executable
// file question come to its QML as signals and go back through the answer slots.
class MediaHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool chinese READ chinese WRITE setChinese NOTIFY chineseChanged)
public:
    explicit MediaHost(QObject *parent = nullptr);
    ~MediaHost() override;
    bool chinese() const { return m_chinese; }
    void setChinese(bool chinese);
    std::shared_ptr<Prompts> prompts() const { return m_prompts; }

    Q_INVOKABLE void answerSave(const QUrl &file);
    Q_INVOKABLE void answerDialog(const QVariant &value, bool pressed);

signals:
    void chineseChanged();
    void toastRequested(const QString &text);
    void saveRequested(const QString &title, const QString &suggestedName);
    void dialogRequested(const QString &title, const QString &message, const QStringList &labels,
                         const QVariantList &values);
    // The answers, for the prompts waiting on them.
    void saveAnswered(const QString &path);
    void dialogAnswered(const QVariant &value, bool pressed);

private:
    friend class HostPrompts;
    bool m_chinese = true;
    std::shared_ptr<Prompts> m_prompts;
};

// A picture from a file or bytes, decoded off the UI thread at the size it is shown (the view's
// size times the screen's pixel ratio) after its header was checked; centred, at its natural
// size or scaled down to fit, turned by quarter turns.
class MediaPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY sourceChanged)
    Q_PROPERTY(int quarterTurns READ quarterTurns WRITE setQuarterTurns NOTIFY quarterTurnsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY statusChanged)
public:
    // Pictures declaring more pixels than this are not decoded.
    static constexpr qint64 kPixelLimit = 100'000'000;
    explicit MediaPicture(QQuickItem *parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString &path);
    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes);
    int quarterTurns() const { return m_turns; }
    void setQuarterTurns(int turns);
    bool failed() const { return m_failed; }
    bool ready() const { return !m_image.isNull(); }
    QSize sourceSize() const { return m_sourceSize; }
    void paint(QPainter *painter) override;

    // The size to decode a picture of `natural` pixels at, shown in `box` logical pixels (turned
    // by `turns`) on a screen of `ratio` pixels per logical pixel: never above its natural size.
    static QSize decodeSize(QSize natural, QSizeF box, int turns, qreal ratio);
    // Decodes the first frame at that size; null when the header is unreadable or too large.
    static QImage decode(const QString &path, const QByteArray &bytes, QSizeF box, int turns, qreal ratio,
                         QSize *natural = nullptr);

signals:
    void sourceChanged();
    void quarterTurnsChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void reload();
    QCoro::Task<> load(quint64 generation, QString path, QByteArray bytes, QSizeF box, int turns, qreal ratio);

    QString m_path;
    QByteArray m_bytes;
    int m_turns = 0;
    QImage m_image;
    QSize m_sourceSize;
    QSize m_decodedFor;
    bool m_failed = false;
    bool m_reloadQueued = false;
    quint64 m_generation = 0;
};

} // namespace velmora
