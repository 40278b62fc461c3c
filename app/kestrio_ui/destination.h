#pragma once

// A top-level destination of the shell's rail and tab bar: its icon (a kit glyph, or a text
// glyph), the icon shown while it is the current one, its label and its badge. The shell may
// keep changing the badge while the destination is shown.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class QelDestination : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString selectedIcon READ selectedIcon WRITE setSelectedIcon NOTIFY changed)
    // A QelIcon glyph drawn in place of the text icon; QelIcon.None keeps the text.
    Q_PROPERTY(int glyph READ glyph WRITE setGlyph NOTIFY changed)
    Q_PROPERTY(int selectedGlyph READ selectedGlyph WRITE setSelectedGlyph NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    // The badge over the icon: a count above 0 (shown up to "99+"), else a dot when set.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(bool dot READ dot WRITE setDot NOTIFY changed)
public:
    explicit QelDestination(QObject *parent = nullptr) : QObject(parent) {}

    QString icon() const { return m_icon; }
    void setIcon(const QString &v);
    QString selectedIcon() const { return m_selectedIcon; }
    void setSelectedIcon(const QString &v);
    int glyph() const { return m_glyph; }
    void setGlyph(int v);
    int selectedGlyph() const { return m_selectedGlyph; }
    void setSelectedGlyph(int v);
    QString label() const { return m_label; }
    void setLabel(const QString &v);
    int count() const { return m_count; }
    void setCount(int v);
    bool dot() const { return m_dot; }
    void setDot(bool v);

Q_SIGNALS:
    void changed();

private:
    template <typename T> void assign(T &field, const T &value);

    QString m_icon, m_selectedIcon, m_label;
    int m_glyph = 0, m_selectedGlyph = 0;
    int m_count = 0;
    bool m_dot = false;
};

} // namespace velmora
