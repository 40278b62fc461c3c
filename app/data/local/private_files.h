#pragma once

// Owner-only modes for what an account keeps on disk (chat store, attachments, transfer
// records), set explicitly so the process's umask does not decide who may read them.

#include <QFileDevice>
#include <QString>

namespace velmora {

inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;

// Creates `path` with its missing parents. Every folder it creates, and `path` itself, is
// left owner-only. False when the folder cannot be made.
bool makePrivateFolder(const QString &path);

// Makes an existing file owner-only; false when it is missing or cannot be changed.
bool makePrivateFile(const QString &path);

} // namespace velmora
