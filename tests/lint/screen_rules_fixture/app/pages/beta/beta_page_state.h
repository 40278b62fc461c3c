/*
 * Declares a class with a QVariantMap property, and includes the Alpha page's state header.
 */
#pragma once
#include "pages/alpha/alpha_page_state.h"
class BetaPageState {
    Q_PROPERTY(QVariantMap names READ names)
};
