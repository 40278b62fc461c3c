#pragma once

#include <QString>

namespace velmora::fake {

class FakeService;

// Account, friend, message-action and group operations of the shared repository, over
// state kept in memory (a friend added by one call is listed by the next).
void registerRepositoryHandlers(FakeService &service);

// Loads users, contacts, groups, devices and authorized programs from a JSON file (the
// shape of demo_data.json). Returns false when the file cannot be read or parsed.
bool loadRepositoryData(FakeService &service, const QString &path);

} // namespace velmora::fake
