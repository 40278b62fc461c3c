#pragma once

#include <QString>
#include <QStringView>

namespace velmora::test {

// Files of the checkout, by their path inside it ("tools/fake_service/demo_data.json").
// Compiled into one small object of its own, so that no other test object holds the
// checkout's folder and a clone elsewhere reuses the compiler cache for all of them.
QString sourcePath(QStringView relative = {});
// Files of tests/fixtures, by their path inside it.
QString fixturePath(QStringView relative);

} // namespace velmora::test
