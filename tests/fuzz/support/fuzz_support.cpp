/*
 * Gives the fuzz targets the application object, scratch folder and input reader they share, and
 * one way to fail. The application and the folder are made on first use and kept in function
 * statics, so later inputs in the same process meet the same ones. Failed scratch setup and failed
 * checks both end in fault, which aborts the process.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace velmora::fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps referring to argc and argv after its constructor
    // returns.
    static int argc = 1;
    static char name[] = "velmora-fuzz";
    static char *argv[] = {name, nullptr};
    // Lives until exit: libFuzzer never returns from its loop to tear it down.
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

const QString &scratchFolder()
{
    static QTemporaryDir *folder = [] {
        auto *dir = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("velmora-fuzz-XXXXXX")));
        if (!dir->isValid())
            fault(__FILE__, __LINE__, "scratch folder");
        return dir;
    }();
    static const QString path = folder->path();
    return path;
}

QString writeScratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(scratchFolder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fault(__FILE__, __LINE__, "scratch file");
    return path;
}

void fault(const char *file, int line, const char *condition)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

QByteArray Input::bytes(size_t count)
{
    // The inner min keeps the unsigned subtraction from wrapping. With size 10 and offset 8,
    // asking for 5 takes 2.
    const size_t take = std::min(count, m_size - std::min(m_offset, m_size));
    QByteArray out(reinterpret_cast<const char *>(m_data + m_offset), static_cast<qsizetype>(take));
    m_offset += take;
    return out;
}

} // namespace velmora::fuzz
