/*
 * Keeps a table from group name to main function, filled by static initialisers before main()
 * starts, and runs the entry that argv[1] names. runGroup stores that name before it calls the
 * group, so currentGroup can give it back while the tests run.
 */
#include "TestGroups.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace quimo::test {

namespace {

// Function-local, so the map is built on the first registration, whatever order the source files
// are initialised in.
std::map<std::string, GroupMain> &groups()
{
    static std::map<std::string, GroupMain> all;
    return all;
}

QString &current()
{
    static QString name;
    return name;
}

} // namespace

int registerGroup(const char *sourceFile, GroupMain main)
{
    std::string name = sourceFile;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // Cuts at the first dot: a.b.cpp gives a.
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    if (!groups().emplace(name, main).second) {
        std::fprintf(stderr, "Two test groups are named %s\n", name.c_str());
        std::abort();
    }
    return 0;
}

int runGroup(int argc, char **argv)
{
    const auto group = argc > 1 ? groups().find(argv[1]) : groups().end();
    if (group == groups().end()) {
        std::fprintf(stderr, "Usage: %s GROUP [Qt Test options]\nGroups:\n", argv[0]);
        for (const auto &[name, _] : groups())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    current() = QString::fromStdString(group->first);
    // The group sees the usual command line: program name, then its options.
    argv[1] = argv[0];
    return group->second(argc - 1, argv + 1);
}

QString currentGroup()
{
    return current();
}

} // namespace quimo::test
