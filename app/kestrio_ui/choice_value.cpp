/*
 * Builds choices in C++ and reads those handed over from QML, in either of the two forms they may
 * take.
 */
#include "kestrio_ui/choice_value.h"

#include <QVariantMap>

namespace velmora {

ChoiceValue makeChoice(QVariant value, QString label)
{
    ChoiceValue out;
    out.value = std::move(value);
    out.label = std::move(label);
    return out;
}

ChoiceValue choiceOf(const QVariant &choice)
{
    if (choice.metaType() == QMetaType::fromType<ChoiceValue>())
        return choice.value<ChoiceValue>();
    // A variant that converts to no map gives an empty one, so the lookups miss and the defaults
    // remain.
    const QVariantMap m = choice.toMap();
    ChoiceValue out;
    out.value = m.value(QStringLiteral("value"));
    out.label = m.value(QStringLiteral("label")).toString();
    out.detail = m.value(QStringLiteral("detail")).toString();
    out.icon = m.value(QStringLiteral("icon")).toString();
    // Unlike the other flags, a missing enabled means true.
    out.enabled = m.value(QStringLiteral("enabled"), true).toBool();
    out.destructive = m.value(QStringLiteral("destructive")).toBool();
    out.selected = m.value(QStringLiteral("selected")).toBool();
    return out;
}

} // namespace velmora
