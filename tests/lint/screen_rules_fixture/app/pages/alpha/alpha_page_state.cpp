#include "pages/alpha/alpha_page_state.h"
// #include "pages/beta/beta_page_state.h"
static const char *kHome = "https://example.org/a"; // qrc:
