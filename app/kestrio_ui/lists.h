#pragma once

// Swipe-to-reveal rows: the state of one row (where its content stands, whether it is open and
// when a drag, a release or a scroll opens or closes it) and the group that keeps at most one
// row of a list open. The view animates the snaps this state asks for.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Decisions of a row, in logical pixels; `direction` is the opening side: −1 left to right, +1
// right to left.
namespace qelswipe {
inline constexpr double kOverPull = 1.05;       // a row can be pulled 5 % past its actions
inline constexpr double kActivateDistance = 8;  // a drag past this makes the row its group's current
inline constexpr double kFlickSpeed = 300;      // logical pixels per second
inline constexpr double kScrollTolerance = 4;   // scrolling further than this closes an open row
double dragged(double offset, double dx, double actionsWidth, int direction);
// True to open, false to close, on a release at `offset` with velocity `velocity`.
bool opensOnRelease(double offset, double velocity, double actionsWidth, int direction);
} // namespace qelswipe

class QelSwipeGroup;

// Pull-to-refresh arms once the list is pulled a quarter of its height past its top (at least
// the indicator's 40-pixel rest position), and refreshes when let go armed.
inline constexpr double kQelRefreshDisplacement = 40;
bool qelRefreshArmed(double pull, double viewportHeight);

class QelSwipeActionsState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(double actionsWidth READ actionsWidth WRITE setActionsWidth NOTIFY actionsWidthChanged)
    Q_PROPERTY(bool hasActions READ hasActions WRITE setHasActions NOTIFY actionsWidthChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY actionsWidthChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // The offset the running or last snap heads for.
    Q_PROPERTY(double target READ target NOTIFY snapRequested)
public:
    explicit QelSwipeActionsState(QQuickItem *parent = nullptr);
    ~QelSwipeActionsState() override;

    double offset() const { return m_offset; }
    void setOffset(double v);
    double actionsWidth() const { return m_actionsWidth; }
    void setActionsWidth(double w);
    bool hasActions() const { return m_hasActions; }
    void setHasActions(bool on);
    bool rightToLeft() const { return m_rtl; }
    void setRightToLeft(bool on);
    bool isOpen() const { return m_open; }
    double target() const { return m_target; }
    int direction() const { return m_rtl ? 1 : -1; }

    // A drag moved by dx; ignored until the actions are measured.
    Q_INVOKABLE void drag(double dx);
    // The drag ended with this horizontal velocity.
    Q_INVOKABLE void drop(double velocity);
    Q_INVOKABLE void openRow();
    Q_INVOKABLE void close();

signals:
    void offsetChanged();
    void actionsWidthChanged();
    void openChanged();
    // The view animates offset to target; a new drag stops it where it is.
    void snapRequested();

private slots:
    void scrolled();

private:
    void snap(double target);
    void watchScroll();
    QelSwipeGroup *findGroup() const;
    QQuickItem *findScroller() const;
    double scrollPosition() const;

    double m_offset = 0;
    double m_actionsWidth = 0;
    double m_target = 0;
    double m_openedAt = 0;
    bool m_hasActions = false;
    bool m_rtl = false;
    bool m_open = false;
    QPointer<QQuickItem> m_scroller;
    QList<QMetaObject::Connection> m_scrollLinks;
};

// Wraps a list; of the rows below it at most one is open.
class QelSwipeGroup : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *current READ current NOTIFY currentChanged)
public:
    explicit QelSwipeGroup(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    QQuickItem *current() const { return m_current; }
    // The row opens or is dragged open: another open row closes.
    void activate(QelSwipeActionsState *row);
    void release(QelSwipeActionsState *row);
signals:
    void currentChanged();

private:
    // A row that is destroyed while current drops out by itself.
    QPointer<QelSwipeActionsState> m_current;
};

} // namespace velmora
