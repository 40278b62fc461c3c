#pragma once

// The Windows headers as every file of the Win32 runner includes them: wide-character API,
// no min/max macros, the Windows 10 declarations.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
