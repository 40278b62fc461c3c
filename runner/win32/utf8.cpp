/*
 * Converts between UTF-16 and UTF-8 and reads the command line through the same conversion. Each
 * direction asks the system for the size, then converts into a buffer of exactly that size.
 * Invalid input is rejected as a whole, not patched with replacement characters, so an empty
 * result can mean either empty or invalid text.
 */
#include "utf8.h"

#include "win32_headers.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <shellapi.h>

namespace velmora::runner::win32 {

namespace {

constexpr std::size_t kMaxWideUnits = 32767;

} // namespace

std::string WideToUtf8(const wchar_t *utf16)
{
    if (!utf16)
        return {};
    // The bounded length keeps the scan from running on when no NUL turns up within the limit.
    return WideToUtf8(std::wstring_view(utf16, wcsnlen(utf16, kMaxWideUnits)));
}

std::string WideToUtf8(std::wstring_view utf16)
{
    // Longer text is cut at the limit; a cut through a surrogate pair leaves invalid UTF-16 and so
    // an empty result.
    const int units = int(std::min(utf16.size(), kMaxWideUnits));
    if (units == 0)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), units, out.data(), size, nullptr,
                            nullptr) != size)
        return {};
    return out;
}

std::wstring Utf8ToWide(std::string_view utf8)
{
    // The system call takes an int length and treats zero as an error, so both ends are handled
    // here.
    if (utf8.empty() || utf8.size() > std::size_t(INT_MAX))
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring out(std::size_t(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), out.data(), size) !=
        size)
        return {};
    return out;
}

std::vector<std::string> ReadArgumentsUtf8()
{
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // An argument that cannot be converted stays in the list as an empty string, so the positions
    // of the others hold.
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

} // namespace velmora::runner::win32
