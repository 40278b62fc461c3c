#pragma once

// The files drop target under DesktopFileDrop: takes drags of files only while it accepts
// (drops enabled, not busy, and its page the current one), and only where it is the topmost thing
// under the pointer that takes pointer input, so a dialog or popup lying over it keeps the drop.
// A page stack hides the pages under its top one, and a page pushed over the whole app disables
// what lies beneath: so the area's page is the current one exactly while the area is shown and
// enabled.

#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QMimeData;
class QUrl;

namespace velmora {

// The paths of dropped URLs, in their order: a local file as its path; anything else as its
// text, which names no local item and is refused as unreadable.
QStringList droppedPaths(const QList<QUrl> &urls);

class FileDropTarget : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Whether drops may be taken at all. Not Item.enabled: what the area wraps stays usable.
    Q_PROPERTY(bool dropEnabled READ dropEnabled WRITE setDropEnabled NOTIFY dropEnabledChanged)
    // The owner prepares earlier drops meanwhile; nothing is accepted.
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool accepting READ accepting NOTIFY acceptingChanged)
    // Files are dragged over the area and the pointer hits it.
    Q_PROPERTY(bool hovering READ hovering NOTIFY hoveringChanged)

public:
    explicit FileDropTarget(QQuickItem *parent = nullptr);

    bool dropEnabled() const { return m_dropEnabled; }
    void setDropEnabled(bool enabled);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    bool accepting() const { return m_accepting; }
    bool hovering() const { return m_hovering; }

    // Whether this area is hit at a point of the window's scene: the topmost item there that
    // takes pointer input is the area or lies inside it.
    Q_INVOKABLE bool hitAt(QPointF scenePoint) const;

Q_SIGNALS:
    void dropEnabledChanged();
    void busyChanged();
    void acceptingChanged();
    void hoveringChanged();
    // Files were dropped onto the area: their paths in the order the platform gave them.
    void dropped(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void refresh();
    void setHovering(bool hovering);
    // Hovering follows the pointer while files are dragged; the move is taken only on a hit.
    void track(QDropEvent *event);

    bool m_dropEnabled = true;
    bool m_busy = false;
    bool m_accepting = false;
    bool m_hovering = false;
};

} // namespace velmora
