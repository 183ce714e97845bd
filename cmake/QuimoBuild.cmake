# How Quimo is compiled and linked: a compiler cache shared by every clone of
# the tree, precompiled headers, the debug-information level and the linker.
# A cold build on a small machine is what these serve; none of them changes
# what the program does.

# ccache with paths taken relative to the source root, so that a second clone
# in another folder (or CI's fresh one) hits what the first one compiled. The
# object's debug paths are made relative too, so a hit is right in any clone.
# Precompiled headers need the pch and time sloppiness to be cached at all,
# and the inode cache, so that a precompiled header of 200 MB is hashed once
# per build rather than once for every source that includes it.
find_program(CCACHE_PROGRAM ccache)
find_program(QUIMO_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND QUIMO_ENV_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
    ${QUIMO_ENV_PROGRAM}
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_INODECACHE=true
    ${CCACHE_PROGRAM})
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# "full" is what a debugger wants; "lines" (-g1) keeps file and line for
# backtraces at about three quarters of the compile time and a quarter of the
# object size, which is what CI builds with.
set(QUIMO_DEBUG_INFO full CACHE STRING "Debug information: full or lines")
set_property(CACHE QUIMO_DEBUG_INFO PROPERTY STRINGS full lines)
if(QUIMO_DEBUG_INFO STREQUAL "lines")
  foreach(config RELWITHDEBINFO DEBUG)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

# mold links the whole stack into each program in a fraction of ld's time.
find_program(QUIMO_MOLD mold)
if(QUIMO_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The headers nearly every source of Quimo includes: the standard library,
# Qt Core, QCoro and nlohmann::json, parsed once per target instead of once per
# source. Written in angle brackets so the generated header names no path of
# this clone (which the compiler cache would see).
set(QUIMO_PCH_CORE
  <algorithm> <atomic> <chrono> <expected> <functional> <map> <memory> <mutex> <optional>
  <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QSet> <QString> <QStringList> <QUrl> <QUuid>
  <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(QUIMO_PCH_QUICK <QGuiApplication> <QQmlEngine> <QQuickItem> <QQuickWindow>)
set(QUIMO_PCH_TEST <QSignalSpy> <QTest>)

# quimo_precompile_headers(<target> [QUICK] [TEST] [LIKE <target>]): the shared
# header set, with Qt Quick's and Qt Test's where the target uses them. Each
# precompiled header costs as much as a few sources, so a target LIKE another
# (the same Qt modules, hence the same Qt definitions, which GCC checks before
# it uses one) reuses that one's instead of making its own.
function(quimo_precompile_headers target)
  cmake_parse_arguments(P "QUICK;TEST" "LIKE" "" ${ARGN})
  if(P_LIKE AND NOT P_LIKE STREQUAL target)
    target_precompile_headers(${target} REUSE_FROM ${P_LIKE})
    return()
  endif()
  set(headers ${QUIMO_PCH_CORE})
  if(P_QUICK)
    list(APPEND headers ${QUIMO_PCH_QUICK})
  endif()
  if(P_TEST)
    list(APPEND headers ${QUIMO_PCH_TEST} <support/TestGroups.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# quimo_canonical_qmlcachegen(): every QML module made after this call compiles
# its QML through cmake/qmlcachegen-canonical.in, whose output is the same in
# every run and every clone, so that the compiler cache can share it. Call it
# after find_package(Qt6).
function(quimo_canonical_qmlcachegen)
  if(NOT TARGET Qt6::qmlcachegen)
    return()
  endif()
  get_target_property(QUIMO_QMLCACHEGEN_REAL Qt6::qmlcachegen LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/qmlcachegen-canonical)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/qmlcachegen-canonical.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  define_property(TARGET PROPERTY QT_QMLCACHEGEN_EXECUTABLE
    INITIALIZE_FROM_VARIABLE QUIMO_QT_QMLCACHEGEN_EXECUTABLE)
  set(QUIMO_QT_QMLCACHEGEN_EXECUTABLE ${wrapper} PARENT_SCOPE)
endfunction()
