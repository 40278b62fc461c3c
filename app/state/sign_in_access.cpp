/*
 * Wraps the repository's two index requests as future providers. Both take the repository with
 * read, not watch, so a replaced repository does not start a new fetch; switching to watch would
 * end the rule that an index is kept for the run.
 */
#include "state/sign_in_access.h"

#include "data/repository.h"
#include "state/session.h"

namespace velmora {

const FutureProvider<Json> loginAccessProvider{"loginAccessProvider", [](Ref ref) -> QCoro::Task<Json> {
                                                   auto repository = ref.read(repositoryProvider);
                                                   co_return co_await repository->loginIndex();
                                               }};

const FutureProvider<Json> registerAccessProvider{"registerAccessProvider", [](Ref ref) -> QCoro::Task<Json> {
                                                      auto repository = ref.read(repositoryProvider);
                                                      co_return co_await repository->registerIndex();
                                                  }};

} // namespace velmora
