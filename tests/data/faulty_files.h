#pragma once

// Transfer files that fail as a full or a broken disk does, for chosen file names.

#include "data/local/transfer_io.h"

#include <QFile>
#include <QFileInfo>

namespace velmora::test {

// Every read fails, and the file never reaches its end (a disk that reports errors).
class BrokenFile : public QFile {
public:
    using QFile::QFile;
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char *, qint64) override
    {
        setErrorString(QStringLiteral("Input/output error"));
        return -1;
    }
};

class FaultyFiles : public TransferFiles {
public:
    QString fullSuffix;       // files ending in this are written to a full disk
    QString unreadableSuffix; // files ending in this cannot be read

    static bool hasSuffix(const QString &path, const QString &suffix)
    {
        return !suffix.isEmpty() && QFileInfo(path).fileName().endsWith(suffix);
    }

    std::unique_ptr<QFileDevice> openWrite(const QString &path) const override
    {
        if (!hasSuffix(path, fullSuffix))
            return TransferFiles::openWrite(path);
        auto full = std::make_unique<QFile>(QStringLiteral("/dev/full"));
        if (!full->open(QIODevice::WriteOnly))
            return nullptr;
        return full;
    }
    std::unique_ptr<QFileDevice> openRead(const QString &path) const override
    {
        if (!hasSuffix(path, unreadableSuffix))
            return TransferFiles::openRead(path);
        auto broken = std::make_unique<BrokenFile>(path);
        if (!broken->open(QIODevice::ReadOnly))
            return nullptr;
        return broken;
    }
};

} // namespace velmora::test
