/*
 * Holds the logic behind code entry, choice selection and delayed search. The free functions work
 * from their arguments alone, and those for choices read each entry through choiceOf.
 * QelCodeTracker remembers the last text to tell when a code becomes full, while QelSearchPause
 * holds the last edit until its timer runs out.
 */
#include "kestrio_ui/forms.h"

#include "kestrio_ui/choice_value.h"

#include <algorithm>

namespace velmora {

QString qelCodeDigits(const QString &text, int length)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= length)
            break;
        // An explicit range, because QChar::isDigit also accepts digits of other scripts. With
        // length 4, "12-34 56" gives "1234".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

int qelActiveCodeCell(int textLength, int length, bool focused, bool enabled, bool error)
{
    if (!focused || !enabled || error || length <= 0)
        return -1;
    // The cell after the last character is active, and a full code keeps the last one: for length
    // 6, two characters give 2 and six give 5.
    return std::min(textLength, length - 1);
}

namespace {
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two invalid variants compare equal, so without these checks a choice lacking a value would
    // match an unset selection.
    return a.isValid() && b.isValid() && a == b;
}
QVariant valueOf(const QVariant &choice)
{
    return choiceOf(choice).value;
}
} // namespace

int qelSegmentIndex(const QVariantList &segments, const QVariant &value)
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (sameValue(valueOf(segments[i]), value))
            return int(i);
    }
    // No match and an empty list also give 0, so the result alone does not prove that the first
    // segment was chosen.
    return 0;
}

QString qelSelectLabel(const QVariantList &options, const QVariant &value, const QVariant &valueText)
{
    if (valueText.isValid() && !valueText.isNull())
        return valueText.toString();
    for (const QVariant &o : options) {
        const ChoiceValue c = choiceOf(o);
        if (sameValue(c.value, value))
            return c.label;
    }
    return {};
}

QVariantList qelSelectActions(const QVariantList &options, const QVariant &value)
{
    QVariantList out;
    for (const QVariant &o : options) {
        ChoiceValue c = choiceOf(o);
        c.destructive = false;
        c.selected = sameValue(c.value, value);
        out.append(QVariant::fromValue(c));
    }
    return out;
}

void QelCodeTracker::setLength(int n)
{
    n = std::max(1, n);
    if (n == m_length)
        return;
    m_length = n;
    // A shorter length can make the present text full; this reports filledChanged but not
    // completed, which is left to setText.
    m_filled = m_text.size() >= m_length;
    emit filledChanged();
}

void QelCodeTracker::setText(const QString &text)
{
    if (m_started && text == m_text)
        return;
    const bool wasFilled = m_filled;
    const bool first = !m_started;
    m_started = true;
    m_text = text;
    m_filled = text.size() >= m_length;
    emit filledChanged();
    // Fires only on the step from unfilled to filled: with length 6, "12345" to "123456"
    // completes, a further change to "123457" does not. The first text never completes, even when
    // full.
    if (!first && m_filled && !wasFilled)
        emit completed(text.left(m_length));
}

void QelCodeTracker::restart(const QString &text)
{
    // Makes the next text count as a first one, so a prefilled code is not reported as completed.
    m_started = false;
    setText(text);
}

QelSearchPause::QelSearchPause(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A single-shot timer is already inactive when it fires, so listeners learn that nothing
        // is pending before the search begins.
        emit pendingChanged();
        emit search(m_text);
    });
}

void QelSearchPause::setDebounce(int ms)
{
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(std::max(0, ms));
    emit debounceChanged();
}

void QelSearchPause::edited(const QString &text)
{
    const bool was = m_timer.isActive();
    m_text = text;
    // Starting a running timer begins the wait anew, so quick typing yields one search with the
    // last text.
    m_timer.start();
    if (!was)
        emit pendingChanged();
}

void QelSearchPause::cleared()
{
    // Stopping the timer first keeps a search for the old text from following the empty one.
    cancel();
    emit search(QString());
}

void QelSearchPause::cancel()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit pendingChanged();
}

} // namespace velmora
