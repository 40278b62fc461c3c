/*
 * Holds one file-local constant, the qrc: address of the Alpha page's QML.
 */
#include "pages/beta/beta_page_state.h"
static const char *kPage = "qrc:/qt/qml/Velmora/Pages/Alpha/AlphaPage.qml";
