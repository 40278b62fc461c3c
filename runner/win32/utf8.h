#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::runner::win32 {

// UTF-16 up to its NUL (at most 32,767 units) as UTF-8; empty for a null input or one that
// is no valid UTF-16.
std::string WideToUtf8(const wchar_t *utf16);
std::string WideToUtf8(std::wstring_view utf16);

// UTF-8 as UTF-16; empty for an empty input or an invalid sequence.
std::wstring Utf8ToWide(std::string_view utf8);

// The process's command line, split as the system splits it, without the program's name, as
// UTF-8; empty when it cannot be split.
std::vector<std::string> ReadArgumentsUtf8();

} // namespace velmora::runner::win32
