#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Helpers shared by the fuzz targets. A target defines
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
// and reports a broken invariant with FUZZ_CHECK, which aborts in the replay driver and
// under libFuzzer alike. Expected refusals (the parser's own exceptions) are not faults.

namespace velmora::fuzz {

// The process's QCoreApplication, made on first use, for targets that need an event loop
// or Qt's image plugins.
void ensureApplication();

// A private folder that lives as long as the process.
const QString &scratchFolder();

// Writes bytes to a file in the scratch folder and returns its path.
QString writeScratchFile(const QString &name, const QByteArray &bytes);

[[noreturn]] void fault(const char *file, int line, const char *condition);

// Takes an input apart from the front; reads past the end give zeros and empty arrays.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_offset >= m_size; }
    uint8_t byte() { return empty() ? 0 : m_data[m_offset++]; }
    QByteArray bytes(size_t count);
    QByteArray rest() { return bytes(m_size - m_offset); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

} // namespace velmora::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::velmora::fuzz::fault(__FILE__, __LINE__, #condition))
