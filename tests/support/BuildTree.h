#pragma once

#include <QAnyStringView>
#include <QString>

namespace quimo::test {

// The files of the build and source trees a test or benchmark reaches for:
// the programs it starts, the stand-ins it preloads, the sources it reads.
// They are looked up in the build tree's list of what it builds
// (built-targets.txt, which CMake writes), found above the running program
// itself, rather than compiled in: a path compiled into a source names one
// clone, so the compiler cache could share that source with no other clone.

// The file CMake builds for `target` (a program, a loadable module), by the
// target's name; empty, with a warning, where this build does not make it.
QString builtFile(QAnyStringView target);

// A path in the source tree this build was configured from.
QString sourceFile(QAnyStringView relative);

} // namespace quimo::test
