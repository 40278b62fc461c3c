/*
 * Builds the sign-in controller from the current API client and hands it hooks that look up the
 * session, the window and the client's state only when called. Watching the client ties the
 * controller's life to it, while the session and the desktop are merely read, so a change in
 * either does not rebuild the controller.
 */
#include "desktop/desktop_login_provider.h"

#include "core/api/api_client.h"
#include "core/time/clock.h"
#include "desktop/desktop.h"
#include "state/desktop_login.h"
#include "state/session.h"

namespace velmora {

const Provider<std::shared_ptr<DesktopLoginController>> desktopLoginProvider{
    "desktopLoginProvider", [](Ref &ref) {
        const std::shared_ptr<ApiClient> client = ref.watch(apiClientProvider);
        ProviderContainer *container = &ref.container();
        DesktopLoginController::Hooks hooks;
        hooks.isSignedIn = [container] {
            const AsyncValue<SessionState> value = container->read(sessionProvider);
            const SessionState *session = value.valueOrNull();
            // A session value that is not there yet and an empty session both count as signed out.
            return session && session->has_value();
        };
        hooks.reveal = [container]() -> QCoro::Task<> {
            if (const std::shared_ptr<Desktop> desktop = container->read(desktopProvider))
                desktop->showAndFocus();
            co_return;
        };
        // The next two hooks hold the client weakly, so they do not prolong its life; once it is
        // gone they answer generation -1 and offset 0.
        std::weak_ptr<ApiClient> weak = client;
        hooks.sessionGeneration = [weak]() -> qint64 {
            const std::shared_ptr<ApiClient> api = weak.lock();
            return api ? api->sessions().generation() : -1;
        };
        hooks.clockOffset = [weak]() -> qint64 {
            const std::shared_ptr<ApiClient> api = weak.lock();
            return api ? api->clockOffset() : 0;
        };
        auto controller = std::make_shared<DesktopLoginController>(std::make_shared<QrLoginRepository>(client),
                                                                   std::move(hooks), Clock::system());
        ref.onDispose([controller] { controller->dispose(); });
        return controller;
    }};

} // namespace velmora
