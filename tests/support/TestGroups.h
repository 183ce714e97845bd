#pragma once

// Included ahead of every test source. The tests of an area are linked into
// one executable, which saves a link of the whole stack per test file; each
// file still ends in QTEST_MAIN or QTEST_GUILESS_MAIN as usual, and those now
// register the file's main under its base name (tst_fileops.cpp gives
// "tst_fileops") instead of defining main(). The executable runs the group
// named by its first argument, with the rest of the command line as Qt Test's.

#include <QtTest/qtest.h>

namespace quimo::test {

using GroupMain = int (*)(int argc, char **argv);

// Records `main` as the group named after `sourceFile`; returns a dummy, so
// that registration can run as a static initialiser.
int registerGroup(const char *sourceFile, GroupMain main);

// Runs the group named by argv[1] with the rest of the command line; the
// executable's main().
int runGroup(int argc, char **argv);

// The group this process runs, empty in a program with a single test of its
// own: what a copy of the program must be told to run the same tests.
QString currentGroup();

} // namespace quimo::test

// Qt's own macros expand through this one, so redefining it is enough. The
// body matches Qt's; only main() becomes a file-local function.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                  \
    static int quimoGroupMain(int argc, char *argv[])                                       \
    {                                                                                        \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                   \
        __VA_ARGS__                                                                          \
        TestObject tc;                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                           \
        return QTest::qExec(&tc, argc, argv);                                                \
    }                                                                                        \
    [[maybe_unused]] static const int quimoGroupRegistered =                                 \
        quimo::test::registerGroup(__FILE__, &quimoGroupMain);

// A file with a main() of its own (several test objects in one run) names it
// with this instead.
#define QUIMO_TEST_GROUP_MAIN(function)                                                      \
    [[maybe_unused]] static const int quimoGroupRegistered =                                 \
        quimo::test::registerGroup(__FILE__, &function);
