/*
 * Supplies two Unix paths from macros, converted to Windows form by windowsPathOf.
 */
#include "win_test_support.h"

namespace velmora::runner::win32::test {

std::wstring velmoraExecutable()
{
    return windowsPathOf(VELMORA_EXE);
}

std::wstring screenshotFolder()
{
    return windowsPathOf(VELMORA_WIN_SCREENSHOTS);
}

} // namespace velmora::runner::win32::test
