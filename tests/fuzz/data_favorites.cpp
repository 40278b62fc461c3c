// The favourites answers (a page of the list with its cursor and usage, a file's access
// record) and a room's scheduled messages, as the service sends them, and a background text as
// the store holds it (a chat-history import can bring one in). Whatever the bytes: the usage
// after a delete stays within 0 .. quota, a file access is complete or refused, and a colour
// is only ever read from 1 to 8 hex digits.
#include "core/api/api_exception.h"
#include "data/mine.h"
#include "data/repository.h"
#include "ui/chat_background.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Json answer = parseJson(bytes);
    if (!answer.is_discarded()) {
        const FavoritePage page = FavoritePage::fromJson(answer);
        if (page.usage && page.usage->quota > 0) {
            const FavoriteUsage less = page.usage->without(page.list.empty() ? 0 : page.list.front().size);
            FUZZ_CHECK(less.bytes >= 0 && less.bytes <= less.quota);
        }
        try {
            const FavoriteFileAccess access = FavoriteFileAccess::fromJson(answer);
            FUZZ_CHECK(jsonField(answer, "url").is_string() && jsonField(answer, "sha256").is_string());
            (void)access;
        } catch (const ApiException &e) {
            FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
        }
        for (const Json &item : jsonObjectList(answer))
            FUZZ_CHECK(item.is_object());
    }
    const QString text = QString::fromUtf8(bytes);
    const BackgroundLayers layers = parseBackground(text);
    if (layers.color)
        FUZZ_CHECK(text.startsWith(QLatin1Char('#')) && text.size() >= 2 && text.size() <= 9);
    FUZZ_CHECK(layers.picture.isEmpty() || !text.startsWith(QLatin1Char('#')));
    return 0;
}
