#pragma once
// Several QtTest programs in one executable (see velmora_test_group): included before a
// test's source, it turns the test's QTEST_*MAIN into the entry function named by
// VELMORA_GROUPED_TEST_ENTRY; the executable's main() picks the test by name.
#include <QTest>
#include <cstddef>

#ifdef VELMORA_GROUPED_TEST_ENTRY
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                     \
    int VELMORA_GROUPED_TEST_ENTRY(int argc, char *argv[])                                      \
    {                                                                                           \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                 \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                      \
        __VA_ARGS__                                                                             \
        TestObject tc;                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                              \
        return QTest::qExec(&tc, argc, argv);                                                   \
    }
#endif

namespace velmora::test {

struct GroupedTest {
    const char *name;
    int (*run)(int argc, char **argv);
};

// Runs the test named by argv[1] with the command line it would have as an executable of
// its own; lists the tests and fails when there is no such test.
int runGroupedTest(int argc, char **argv, const GroupedTest *tests, std::size_t count);

} // namespace velmora::test
