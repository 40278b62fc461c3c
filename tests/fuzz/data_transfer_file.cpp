// The transfer file opener with a fixed key (the seam that skips Argon2id). The input is
// either a whole file as it may arrive, or the plaintext of its secret stream (sealed
// here, so that the gzip and framing checks behind the authentication are reached), or a
// records text that must survive sealing and opening unchanged.
#include "core/api/format_exception.h"
#include "data/chat_transfer_file.h"
#include "fuzz_support.h"

#include <QFile>
#include <QFileInfo>
#include <sodium.h>

using namespace velmora;
using velmora::fuzz::Input;

namespace {

const TransferKey &fixedKey()
{
    static TransferKey *key = [] {
        auto *k = new TransferKey;
        for (int i = 0; i < 32; ++i)
            k->data()[i] = static_cast<unsigned char>(i * 7 + 1);
        return k;
    }();
    return *key;
}

// Magic, a zero salt and a secret stream under the fixed key whose chunks are the
// plaintext cut at 65,536 bytes; the last chunk gets `lastTag`.
QByteArray sealPlaintext(const QByteArray &plain, unsigned char lastTag, bool emptyFinal)
{
    QByteArray file(transfer_file::kMagic, transfer_file::kMagicSize);
    file.append(QByteArray(transfer_file::kSaltSize, '\0'));
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, fixedKey().data());
    file.append(reinterpret_cast<const char *>(header), sizeof header);
    auto push = [&](const QByteArray &chunk, unsigned char tag) {
        QByteArray cipher(chunk.size() + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char *>(cipher.data()), nullptr,
            reinterpret_cast<const unsigned char *>(chunk.constData()), static_cast<unsigned long long>(chunk.size()),
            nullptr, 0, tag);
        file.append(cipher);
    };
    qsizetype offset = 0;
    do {
        const QByteArray chunk = plain.mid(offset, transfer_file::kPieceSize);
        offset += transfer_file::kPieceSize;
        const bool last = offset >= plain.size();
        push(chunk, last && !emptyFinal ? lastTag : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    } while (offset < plain.size());
    if (emptyFinal)
        push(QByteArray(), lastTag);
    return file;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens a file; true when it opened.
bool opens(const QString &input, const QString &records)
{
    try {
        openTransferFileNow(input, records, fixedKey());
        return true;
    } catch (const FormatException &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (sodium_init() < 0)
        velmora::fuzz::fault(__FILE__, __LINE__, "sodium_init");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray rest = input.rest();
    const QString file = velmora::fuzz::writeScratchFile(QStringLiteral("in.qxchat"), QByteArray());
    const QString records = velmora::fuzz::writeScratchFile(QStringLiteral("records"), QByteArray());
    switch (mode % 3) {
    case 0:
        velmora::fuzz::writeScratchFile(QStringLiteral("in.qxchat"), rest);
        (void)opens(file, records);
        break;
    case 1: {
        static const unsigned char tags[] = {
            crypto_secretstream_xchacha20poly1305_TAG_FINAL, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE,
            crypto_secretstream_xchacha20poly1305_TAG_PUSH, crypto_secretstream_xchacha20poly1305_TAG_REKEY};
        QByteArray sealed = sealPlaintext(rest, tags[(mode >> 2) % 4], mode & 16);
        if (mode & 32)
            sealed.append('\0'); // something after the last chunk
        velmora::fuzz::writeScratchFile(QStringLiteral("in.qxchat"), sealed);
        // Whatever the plaintext, the decompressed text is written out only up to its limit.
        if (opens(file, records))
            FUZZ_CHECK(QFileInfo(records).size() <= qint64(transfer_file::kMaxRecordsBytes));
        break;
    }
    default: {
        const QString source = velmora::fuzz::writeScratchFile(QStringLiteral("source.records"), rest);
        sealTransferFileNow(source, file, fixedKey());
        FUZZ_CHECK(opens(file, records));
        FUZZ_CHECK(readAll(records) == rest);
        break;
    }
    }
    return 0;
}
