/*
 * Builds paths by appending a relative path to a folder fixed at compile time through
 * VELMORA_SOURCE_DIR; an empty relative path yields the folder itself, without a trailing slash.
 */
#include "support/test_paths.h"

namespace velmora::test {

namespace {

QString joined(QString folder, QStringView relative)
{
    if (!relative.isEmpty()) {
        folder += u'/';
        folder += relative;
    }
    return folder;
}

} // namespace

QString sourcePath(QStringView relative)
{
    return joined(QStringLiteral(VELMORA_SOURCE_DIR), relative);
}

QString fixturePath(QStringView relative)
{
    return joined(QStringLiteral(VELMORA_SOURCE_DIR "/tests/fixtures"), relative);
}

} // namespace velmora::test
