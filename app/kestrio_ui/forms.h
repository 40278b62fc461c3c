#pragma once

// The decisions of the kit's form controls: what a code input keeps of a typed or pasted text
// and when it is complete, and the search field's pause before it searches.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Digits only, then at most `length` of them: a pasted "12 ab 34-56" keeps "123456".
QString qelCodeDigits(const QString &text, int length);
// The highlighted cell: min(text length, length − 1) while focused and enabled, else none (−1);
// none while the input shows an error.
int qelActiveCodeCell(int textLength, int length, bool focused, bool enabled, bool error);

// Choices are lists of ChoiceValue (or inline {value, label} objects); values compare as QML values do
// (numbers by value). The selected segment: the first whose value equals the value, else the first.
int qelSegmentIndex(const QVariantList &segments, const QVariant &value);
// The label a select row shows: valueText when given (even empty), else the first matching
// option's label, else none (an empty text).
QString qelSelectLabel(const QVariantList &options, const QVariant &value, const QVariant &valueText);
// The action-sheet entries of a select row, in order, the current one selected.
QVariantList qelSelectActions(const QVariantList &options, const QVariant &value);

// Follows the code input's text and reports a finished code once each time it becomes complete.
class QelCodeTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int length READ length WRITE setLength NOTIFY filledChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY filledChanged)
    Q_PROPERTY(bool filled READ filled NOTIFY filledChanged)
public:
    explicit QelCodeTracker(QObject *parent = nullptr) : QObject(parent) {}
    int length() const { return m_length; }
    void setLength(int n);
    QString text() const { return m_text; }
    // The first text only sets the state; later ones complete when they reach the length.
    void setText(const QString &text);
    bool filled() const { return m_filled; }
    // A new controller: the state is taken from its text again, without completing.
    Q_INVOKABLE void restart(const QString &text);

signals:
    void filledChanged();
    void completed(const QString &code);

private:
    int m_length = 6;
    QString m_text;
    bool m_started = false;
    bool m_filled = false;
};

// Each edit restarts the pause; only the last text of a burst is searched. Clearing searches the
// empty text at once.
class QelSearchPause : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int debounce READ debounce WRITE setDebounce NOTIFY debounceChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    explicit QelSearchPause(QObject *parent = nullptr);
    int debounce() const { return m_timer.interval(); }
    void setDebounce(int ms);
    bool pending() const { return m_timer.isActive(); }
    Q_INVOKABLE void edited(const QString &text);
    Q_INVOKABLE void cleared();
    Q_INVOKABLE void cancel();

signals:
    void debounceChanged();
    void pendingChanged();
    void search(const QString &text);

private:
    QTimer m_timer;
    QString m_text;
};

} // namespace velmora
