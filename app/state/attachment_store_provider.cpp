/*
 * Builds the attachment store from the account's folder, the repository and the chat database.
 */
#include "state/attachment_store_provider.h"

#include "data/attachments.h"
#include "data/local/chat_database_providers.h"
#include "state/session.h"

namespace velmora {

const Provider<std::shared_ptr<AttachmentStore>> attachmentStoreProvider{
    "attachmentStoreProvider", [](Ref &ref) -> std::shared_ptr<AttachmentStore> {
        const auto folder = ref.watch(accountFolderProvider);
        // Both are watched before the check, so whichever arrives later rebuilds the provider even
        // while it answers null.
        const auto database = ref.watch(chatDatabaseProvider);
        if (!folder || !database)
            return nullptr;
        return std::make_shared<AttachmentStore>(*folder, ref.watch(repositoryProvider), database);
    }};

} // namespace velmora
