#include "win_test_support.h"

namespace velmora::runner::win32::test {

std::wstring velmoraExecutable()
{
    return windowsPathOf(VELMORA_EXE);
}

} // namespace velmora::runner::win32::test
