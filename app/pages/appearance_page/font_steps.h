#pragma once

// The eight-step text size control: which step a pointer lands on, where the ticks and the
// "Standard" label go, and what the control announces.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class FontStepsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(double inset READ inset CONSTANT)

public:
    static constexpr int steps = 8;
    static constexpr double trackInset = 14;
    static constexpr int standardStep = 1;

    using QObject::QObject;
    int count() const { return steps; }
    double inset() const { return trackInset; }

    // The step under x on a track `width` wide, nearest tick, 0 … 7.
    Q_INVOKABLE static int stepFromX(double x, double width);
    // The x of a step's tick.
    Q_INVOKABLE static double tickX(int step, double width);
    // The left edge of the 80-wide "Standard" label, centred over the standard step.
    Q_INVOKABLE static double standardLabelX(double width);
    // "标准" / "Standard" at the standard step, else "3 / 8"; empty outside 0 … 7.
    Q_INVOKABLE static QString valueText(int step);
};

} // namespace velmora
