#include "support/grouped_test.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test {

int runGroupedTest(int argc, char **argv, const GroupedTest *tests, std::size_t count)
{
    const char *name = argc > 1 ? argv[1] : nullptr;
    for (std::size_t i = 0; name && i < count; ++i) {
        if (std::strcmp(name, tests[i].name) != 0)
            continue;
        // argv[0] names the test, as its own executable would: Qt derives the application
        // name (settings, data folders) from it.
        std::string self = argv[0];
        const auto slash = self.rfind('/');
        self = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + name;
        std::vector<char *> args{self.data()};
        for (int a = 2; a < argc; ++a)
            args.push_back(argv[a]);
        args.push_back(nullptr);
        return tests[i].run(int(args.size() - 1), args.data());
    }
    std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests:\n", argv[0]);
    for (std::size_t i = 0; i < count; ++i)
        std::fprintf(stderr, "  %s\n", tests[i].name);
    return 2;
}

} // namespace velmora::test
