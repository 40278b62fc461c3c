/*
 * Opens, writes and reads transfer files through QFileDevice and turns device failures into thrown
 * format errors. Output goes through write calls and ends with close. The line reader pulls blocks
 * from the device, decodes them into one text buffer and cuts lines out of it, calling fill only
 * when the buffer holds no further line feed. The cleanup function works apart from these and
 * deletes leftovers by name pattern.
 */
#include "data/local/transfer_io.h"

#include "data/format_failure.h"
#include "data/local/private_files.h"
#include "data/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>

namespace velmora {


using namespace transfer_file;

namespace {

} // namespace

std::unique_ptr<QFileDevice> TransferFiles::openRead(const QString &path) const
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

std::unique_ptr<QFileDevice> TransferFiles::openWrite(const QString &path) const
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    // Narrowed while the file is still empty, before the caller gets the device and can write to
    // it.
    file->setPermissions(kPrivateFile);
    return file;
}

const TransferFiles &TransferFiles::standard()
{
    static const TransferFiles files;
    return files;
}

void transferWriteFailed(const QFileDevice &device)
{
    qCWarning(lcData) << "transfer write failed:" << device.errorString();
    throwFormatError("Transfer write failed");
}

void transferReadFailed(const QFileDevice &device)
{
    qCWarning(lcData) << "transfer read failed:" << device.errorString();
    throwFormatError("Transfer read failed");
}

TransferOutput::TransferOutput(const QString &path, const TransferFiles &files) : m_file(files.openWrite(path))
{
    if (!m_file) {
        qCWarning(lcData) << "transfer file cannot be created";
        throwFormatError("Transfer write failed");
    }
}

TransferOutput::~TransferOutput() = default;

void TransferOutput::write(const char *data, qint64 size)
{
    if (m_file->write(data, size) != size)
        transferWriteFailed(*m_file);
}

void TransferOutput::flush()
{
    if (!m_file->flush())
        transferWriteFailed(*m_file);
}

void TransferOutput::close()
{
    // Flushing first reports buffered data that cannot be written; QFileDevice::close returns
    // nothing, so a failure there shows only in error().
    flush();
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        transferWriteFailed(*m_file);
}

qint64 readChecked(QFileDevice &device, char *data, qint64 size)
{
    qint64 total = 0;
    // One read may return fewer bytes than asked, so the loop goes on until size is reached or a
    // read gives 0. A result below size therefore means the end of the file, which fill relies on.
    while (total < size) {
        const qint64 n = device.read(data + total, size - total);
        if (n < 0)
            transferReadFailed(device);
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

TransferLineReader::TransferLineReader(const QString &path, const TransferFiles &files)
    : m_file(files.openRead(path))
{
    if (!m_file)
        throwFormatError("Transfer records unreadable");
}

TransferLineReader::~TransferLineReader() = default;

void TransferLineReader::fill()
{
    QByteArray chunk = m_pending;
    m_pending.clear();
    const qsizetype kept = chunk.size();
    chunk.resize(kept + kReadBlock);
    const qint64 n = readChecked(*m_file, chunk.data() + kept, kReadBlock);
    chunk.truncate(kept + n);
    if (n < kReadBlock) {
        m_eof = true;
    } else {
        // Keep a multi-byte sequence that the read cut in two for the next round.
        qsizetype cut = chunk.size();
        // Looks back at most three bytes for a lead byte. If the block ends in E2 82, back is 2 at
        // E2, whose length 3 exceeds 2, so both bytes wait in m_pending. With E2 82 AC, length
        // equals back and nothing is cut.
        for (qsizetype back = 1; back <= 3 && back <= chunk.size(); ++back) {
            const auto byte = static_cast<unsigned char>(chunk.at(chunk.size() - back));
            if ((byte & 0xC0) != 0x80) {
                const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                if (length > back)
                    cut = chunk.size() - back;
                break;
            }
        }
        m_pending = chunk.mid(cut);
        chunk.truncate(cut);
    }
    // Drop what earlier lines consumed before growing the buffer.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        // m_scanned is an index into m_buffer and has to shift with it.
        m_scanned -= m_start;
        m_start = 0;
    }
    // Stateless makes an incomplete sequence an error: split bytes were held back above, so one
    // can remain only at the end of the file.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_buffer += decoder.decode(chunk);
    if (decoder.hasError())
        throwFormatError("Invalid UTF-8 in transfer records");
}

bool TransferLineReader::next(QString &line)
{
    for (;;) {
        // The search resumes at m_scanned, so text already known to hold no line feed is not
        // searched again after a fill.
        const qsizetype lf = m_buffer.indexOf(QLatin1Char('\n'), m_scanned);
        if (lf >= 0) {
            if (lf - m_start > kMaxLineLength)
                throwFormatError("Oversized transfer record");
            line = m_buffer.mid(m_start, lf - m_start);
            m_start = lf + 1;
            m_scanned = m_start;
            return true;
        }
        m_scanned = m_buffer.size();
        // Checked before the next fill, so a line without a line feed cannot grow the buffer
        // without bound.
        if (m_scanned - m_start > kMaxLineLength)
            throwFormatError("Oversized transfer record");
        if (m_eof) {
            if (m_scanned > m_start)
                throwFormatError("Truncated transfer record");
            return false;
        }
        fill();
    }
}

void removeTransferLeftovers(const QString &accountFolder)
{
    const QDir account(accountFolder);
    const QDir transfers(account.filePath(QStringLiteral("transfers")));
    for (const QString &name : transfers.entryList({QStringLiteral("*.records")}, QDir::Files | QDir::Hidden))
        QFile::remove(transfers.filePath(name));
    const QDir migrated(account.filePath(QStringLiteral("migrated")));
    for (const QString &name : migrated.entryList({QStringLiteral("transfer-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir staging(migrated.filePath(name));
        // A link is passed over so that the deletions below do not act in the folder it points to.
        if (QFileInfo(staging.path()).isSymLink())
            continue;
        QFile::remove(staging.filePath(QStringLiteral("records")));
        QFile::remove(staging.filePath(QStringLiteral("entries")));
        if (staging.isEmpty())
            migrated.rmdir(name);
    }
}

} // namespace velmora
