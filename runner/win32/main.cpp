// velmora.exe: the Windows runner's entry point.
#include "entry.h"
#include "win32_headers.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return velmora::runner::win32::RunVelmora();
}
