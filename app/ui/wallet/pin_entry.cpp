/*
 * Holds a pay password while it is typed and decides when the pay sheet is done with it. Each
 * change of the entry makes PinController emit changed, which runs PaySheetState::typed. A full
 * entry starts a short timer, and when that fires the digits become the result and finished is
 * emitted. The first result stands: later digits or a later forgot() cannot replace it.
 */
#include "ui/wallet/pin_entry.h"

#include "core/time/clock.h"

#include <chrono>

namespace velmora {

bool isWeakPayPassword(const QString &pin)
{
    if (pin.isEmpty())
        return false;
    bool same = true;
    for (const QChar c : pin)
        same = same && c == pin.front();
    // "345678" is found in the rising string and is weak; "901234" is in neither string and
    // passes.
    return same || QStringLiteral("0123456789").contains(pin) || QStringLiteral("9876543210").contains(pin);
}

PinController::PinController(QObject *parent) : QObject(parent) {}

PinController::~PinController()
{
    wipe();
}

void PinController::wipe()
{
    // Overwrite the digits before the buffer goes back to the heap.
    if (!m_text.isEmpty())
        m_text.fill(QChar(u'0'));
    m_text.clear();
}

void PinController::add(const QString &digit)
{
    // isDigit also accepts digits of other scripts, so the upper bound leaves just 0 to 9.
    if (m_text.size() >= kLength || digit.size() != 1 || !digit.front().isDigit() ||
        digit.front().unicode() > '9')
        return;
    m_text.append(digit);
    emit changed();
}

void PinController::deleteLast()
{
    if (m_text.isEmpty())
        return;
    // Overwritten first, since chop only shortens the string.
    m_text[m_text.size() - 1] = QChar(u'0');
    m_text.chop(1);
    emit changed();
}

void PinController::clear()
{
    if (m_text.isEmpty())
        return;
    wipe();
    emit changed();
}

bool PinController::handleKey(int key, const QString &text)
{
    if (key == Qt::Key_Backspace) {
        deleteLast();
        return true;
    }
    if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
        add(text);
        return true;
    }
    return false;
}

PaySheetState::PaySheetState(QString title, std::optional<QString> amount, Clock *clock, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_amount(std::move(amount)),
      m_clock(clock ? *clock : Clock::system()), m_pin(new PinController(this))
{
    connect(m_pin, &PinController::changed, this, &PaySheetState::typed);
}

PaySheetState::~PaySheetState() = default;

void PaySheetState::typed()
{
    if (m_pin->count() != PinController::kLength || m_result) {
        m_settle.reset();
        return;
    }
    m_settle = m_clock.singleShot(std::chrono::milliseconds(kSettleMs), [this] {
        // A digit deleted meanwhile leaves nothing to send.
        if (m_result || m_pin->count() != PinController::kLength)
            return;
        m_result = m_pin->text();
        m_pin->clear();
        emit finished();
    });
}

void PaySheetState::forgot()
{
    if (m_result)
        return;
    // Within the 120 ms after a sixth digit the button still wins: the pending send is dropped.
    m_settle.reset();
    m_pin->clear();
    m_result = QStringLiteral("forgot");
    emit finished();
}

} // namespace velmora
