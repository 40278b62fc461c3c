#pragma once
#include "pages/alpha/alpha_rules.h"
// Not a qrc: URL, a remark; QVariantMap only in a comment: Q_PROPERTY(QVariantMap x READ x)
class AlphaPageState {
    Q_PROPERTY(QList<velmora::ChoiceValue> options READ options)
    Q_INVOKABLE void open(const QVariantMap &platformArguments);
};
