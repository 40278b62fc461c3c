// The transfer record grammar: a records text as an opened transfer file yields it, read
// line by line, checked record by record, staged and merged into a store. Refusals are
// format errors (or the JSON library's own errors); an accepted text was well formed.
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "data/chat_transfer.h"
#include "data/local/chat_database.h"
#include "fuzz_support.h"
#include "support/test_support.h"

#include <QDir>

using namespace velmora;

namespace {

ChatDatabase &database()
{
    static ChatDatabase *db = [] {
        auto *store = new ChatDatabase(QDir(velmora::fuzz::scratchFolder()).filePath(QStringLiteral("chat.sqlite")));
        velmora::test::runTask(store->ready());
        return store;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    velmora::fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString records = velmora::fuzz::writeScratchFile(QStringLiteral("records"), bytes);
    QDir staging(QDir(velmora::fuzz::scratchFolder()).filePath(QStringLiteral("staging")));
    staging.removeRecursively();
    FUZZ_CHECK(QDir().mkpath(staging.path()));

    ChatTransfer transfer(database(), velmora::fuzz::scratchFolder(), QStringLiteral("host_1"));
    bool applied = false;
    try {
        const int written = velmora::test::runTask(transfer.applyRecords(records, staging.path()));
        FUZZ_CHECK(written >= 0);
        applied = true;
    } catch (const FormatException &) {
    } catch (const ApiException &) {
    } catch (const Json::exception &) {
    }
    if (applied) {
        // Only a whole text gets this far: its last line has its line feed.
        FUZZ_CHECK(bytes.endsWith("\n"));
    }
    return 0;
}
