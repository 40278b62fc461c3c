#include "state/account_security.h"

#include "data/repository.h"
#include "state/session.h"

namespace velmora {

const FutureProvider<Json> securityPolicyProvider{"securityPolicyProvider", [](Ref ref) -> QCoro::Task<Json> {
                                                      auto repository = ref.watch(repositoryProvider);
                                                      co_return co_await repository->security(
                                                          QStringLiteral("policy"));
                                                  }};

} // namespace velmora
