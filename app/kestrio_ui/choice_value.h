#pragma once

// One entry of a menu, an action sheet, a segmented control or a list of options, as QML
// reads it: the value it stands for, its label and glyph, and how it is drawn.

#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct ChoiceValue {
    Q_GADGET
    QML_VALUE_TYPE(choiceValue)
    Q_PROPERTY(QVariant value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(bool destructive MEMBER destructive)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QVariant value;
    QString label;
    // A second line under the label, in a list of options.
    QString detail;
    QString icon;
    bool enabled = true;
    bool destructive = false;
    bool selected = false;
    bool operator==(const ChoiceValue &) const = default;
};

using ChoiceList = QList<ChoiceValue>;

// A plain choice: a value and its label.
ChoiceValue makeChoice(QVariant value, QString label);

// A choice handed over from QML: a ChoiceValue, or a plain {value, label, …} object written
// inline in QML. Anything else is an empty choice.
ChoiceValue choiceOf(const QVariant &choice);

} // namespace velmora
