#pragma once

// The six-digit entry of the pay password: the digits typed so far (QML sees only how many),
// the weak-password rule, and the pay sheet's state.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class ClockTimer;

// All one digit, or a run of "0123456789" or "9876543210" (no wrapping past 9 or 0).
bool isWeakPayPassword(const QString &pin);

class PinController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the page or sheet that asks for a pay password")
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    static constexpr int kLength = 6;

    explicit PinController(QObject *parent = nullptr);
    ~PinController() override;

    int count() const { return int(m_text.size()); }
    // The digits themselves stay in C++.
    const QString &text() const { return m_text; }

    // Appends one digit while fewer than six are typed.
    Q_INVOKABLE void add(const QString &digit);
    // Removes the last digit; nothing on an empty entry.
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE void clear();
    // A key-down or key-repeat of the keypad while it has focus: a single digit is added,
    // Backspace deletes; true when the key was taken.
    Q_INVOKABLE bool handleKey(int key, const QString &text);

signals:
    void changed();

private:
    void wipe();
    QString m_text;
};

// The pay sheet: its own entry, closed with the six digits 120 ms after the sixth, with
// "forgot" from the forgot-password button, or with nothing.
class PaySheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the pay sheet prompt")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString amount READ amount CONSTANT)
    Q_PROPERTY(bool hasAmount READ hasAmount CONSTANT)
    Q_PROPERTY(velmora::PinController *pin READ pin CONSTANT)
public:
    static constexpr int kSettleMs = 120;

    PaySheetState(QString title, std::optional<QString> amount, Clock *clock = nullptr,
                  QObject *parent = nullptr);
    ~PaySheetState() override;

    QString title() const { return m_title; }
    QString amount() const { return m_amount.value_or(QString()); }
    bool hasAmount() const { return m_amount.has_value(); }
    PinController *pin() const { return m_pin; }
    // What the sheet closed with; none until it finished (and when closed otherwise).
    const std::optional<QString> &result() const { return m_result; }

    Q_INVOKABLE void forgot();

signals:
    // The view closes the sheet now; the result is ready.
    void finished();

private:
    void typed();

    QString m_title;
    std::optional<QString> m_amount;
    Clock &m_clock;
    PinController *m_pin;
    std::unique_ptr<ClockTimer> m_settle;
    std::optional<QString> m_result;
};

} // namespace velmora
