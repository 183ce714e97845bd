#pragma once

#include <QString>

namespace quimo::test {

// True in a copy of this test program made by runWithoutModules: it runs
// outside the build tree with nothing beside it, so that no module of Quimo's
// own (loaded on first use) can be found.
bool runsWithoutModules();

// Runs the current test function (and data row) of this program in such a
// copy. Its exit status: 0 when every check passed there. The copy's output
// goes to the log of this run when it fails.
int runWithoutModules();

} // namespace quimo::test
