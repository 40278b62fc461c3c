/*
 * Makes the QML page modules survive static linking and installs the one hook that lets code
 * outside the errand pages open the terms page. The declarations below name the registration
 * functions that Qt's build tooling generates, and registerPagesQml stores their addresses without
 * calling them. A new page module therefore needs two entries, a declaration and an element of the
 * array.
 */
#include "pages/pages_qml.h"

#include "pages/errand/reward_terms_page_state.h"
#include "ui/reward_terms_opener.h"
#include "ui/view_context.h"

// Qt derives each name from the module's URI by turning dots into underscores, so
// Velmora.Pages.Launch becomes the name below. The functions are generated at global scope;
// declared inside the namespace, they would be different symbols and the link would fail.
void qml_register_types_Velmora_Pages_Launch();
void qml_register_types_Velmora_Pages_Home();
void qml_register_types_Velmora_Router();
void qml_register_types_Velmora_Pages_SignIn();
void qml_register_types_Velmora_Pages_Settings();
void qml_register_types_Velmora_Pages_Appearance();
void qml_register_types_Velmora_Pages_Me();
void qml_register_types_Velmora_Pages_Conversation();
// A nested module has a registration function of its own; keeping the parent module does not keep
// this one.
void qml_register_types_Velmora_Pages_Conversation_Composer();
void qml_register_types_Velmora_Pages_Chats();
void qml_register_types_Velmora_Pages_Notices();
void qml_register_types_Velmora_Pages_Search();
void qml_register_types_Velmora_Pages_Update();
void qml_register_types_Velmora_Pages_AccountSecurity();
void qml_register_types_Velmora_Pages_Devices();
void qml_register_types_Velmora_Pages_AuthorizedApps();
void qml_register_types_Velmora_Pages_AccountDeletion();
void qml_register_types_Velmora_Pages_DesktopLogin();
void qml_register_types_Velmora_Pages_ExternalAuthorization();
void qml_register_types_Velmora_Pages_QrLogin();
void qml_register_types_Velmora_Pages_Scan();
void qml_register_types_Velmora_Pages_Person();
void qml_register_types_Velmora_Pages_FriendPrivacy();
void qml_register_types_Velmora_Pages_PrivacyCenter();
void qml_register_types_Velmora_Pages_PinnedMessages();
void qml_register_types_Velmora_Pages_ChatInfo();
void qml_register_types_Velmora_Pages_ChatReport();
void qml_register_types_Velmora_Pages_ChatRecord();
void qml_register_types_Velmora_Pages_ChatTransfer();
void qml_register_types_Velmora_Pages_RecentPages();
void qml_register_types_Velmora_Pages_Screenshot();
void qml_register_types_Velmora_Pages_Contacts();
void qml_register_types_Velmora_Pages_Wallet();
void qml_register_types_Velmora_Pages_Community();
void qml_register_types_Velmora_Pages_ChatBackground();
void qml_register_types_Velmora_Pages_ChatSearch();
void qml_register_types_Velmora_Pages_ScheduledMessages();
void qml_register_types_Velmora_Pages_Favorites();
void qml_register_types_Velmora_Pages_GroupManage();
void qml_register_types_Velmora_Pages_GroupCard();
void qml_register_types_Velmora_Pages_Applications();
void qml_register_types_Velmora_Pages_Profile();
void qml_register_types_Velmora_Pages_MyCard();
void qml_register_types_Velmora_Pages_Addresses();
void qml_register_types_Velmora_Pages_Errand();
void qml_register_types_Velmora_Pages_Shop();
void qml_register_types_Velmora_Pages_Calls();

namespace velmora {

// A linker takes an object out of a static library only when something refers to a symbol in it,
// and the addresses below are such references. Nothing reads the array, so without the `used`
// attribute the compiler could drop it and the references with it. A module left out of the array
// can still build without an error, and the gap then appears only when QML imports it. The order
// of the elements has no meaning.
void registerPagesQml()
{
    // Each page module registers its types when QML first imports it (the registration object
    // in Qt's generated code), so a start that shows no page yet registers none. The functions
    // are only named here, so that the linker keeps those objects of the static libraries.
    [[gnu::used]] static void (*const kept[])() = {
        &qml_register_types_Velmora_Pages_Launch,
        &qml_register_types_Velmora_Router,
        &qml_register_types_Velmora_Pages_Home,
        &qml_register_types_Velmora_Pages_SignIn,
        &qml_register_types_Velmora_Pages_Settings,
        &qml_register_types_Velmora_Pages_Appearance,
        &qml_register_types_Velmora_Pages_Me,
        &qml_register_types_Velmora_Pages_Conversation,
        &qml_register_types_Velmora_Pages_Conversation_Composer,
        &qml_register_types_Velmora_Pages_Chats,
        &qml_register_types_Velmora_Pages_Notices,
        &qml_register_types_Velmora_Pages_Search,
        &qml_register_types_Velmora_Pages_Update,
        &qml_register_types_Velmora_Pages_AccountSecurity,
        &qml_register_types_Velmora_Pages_Devices,
        &qml_register_types_Velmora_Pages_AuthorizedApps,
        &qml_register_types_Velmora_Pages_AccountDeletion,
        &qml_register_types_Velmora_Pages_DesktopLogin,
        &qml_register_types_Velmora_Pages_ExternalAuthorization,
        &qml_register_types_Velmora_Pages_QrLogin,
        &qml_register_types_Velmora_Pages_Scan,
        &qml_register_types_Velmora_Pages_Person,
        &qml_register_types_Velmora_Pages_FriendPrivacy,
        &qml_register_types_Velmora_Pages_PrivacyCenter,
        &qml_register_types_Velmora_Pages_PinnedMessages,
        &qml_register_types_Velmora_Pages_ChatInfo,
        &qml_register_types_Velmora_Pages_ChatReport,
        &qml_register_types_Velmora_Pages_ChatRecord,
        &qml_register_types_Velmora_Pages_ChatTransfer,
        &qml_register_types_Velmora_Pages_RecentPages,
        &qml_register_types_Velmora_Pages_Screenshot,
        &qml_register_types_Velmora_Pages_Contacts,
        &qml_register_types_Velmora_Pages_Wallet,
        &qml_register_types_Velmora_Pages_Community,
        &qml_register_types_Velmora_Pages_ChatBackground,
        &qml_register_types_Velmora_Pages_ChatSearch,
        &qml_register_types_Velmora_Pages_ScheduledMessages,
        &qml_register_types_Velmora_Pages_Favorites,
        &qml_register_types_Velmora_Pages_GroupManage,
        &qml_register_types_Velmora_Pages_GroupCard,
        &qml_register_types_Velmora_Pages_Applications,
        &qml_register_types_Velmora_Pages_Profile,
        &qml_register_types_Velmora_Pages_MyCard,
        &qml_register_types_Velmora_Pages_Addresses,
        &qml_register_types_Velmora_Pages_Errand,
        &qml_register_types_Velmora_Pages_Shop,
        &qml_register_types_Velmora_Pages_Calls,
    };
    // The initializer of a function-local static runs once, even with several threads, so a
    // repeated call of registerPagesQml does not install the opener again. The opener has to be in
    // place before the terms page is first requested, which holds when this function runs before
    // QML is loaded.
    static const bool done = [] {
        // The compose page reaches the errand terms page through this opener.
        setRewardTermsOpener(&openRewardTermsPage);
        // The value only gives the static something to hold; the work is the side effect above.
        return true;
    }();
    (void)done;
}

} // namespace velmora
