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

# Fewer, larger translation units. Every source of Quimo pays for loading a
# precompiled header of about 200 MB (or for parsing the headers in it) and
# for instantiating the same Qt, QCoro and JSON templates again; the screens'
# compiled QML pays for Qt's private QML headers once per QML file. Compiling
# a library's sources in batches pays for those once per batch.
#
# CMake's own unity build names each source by its absolute path inside the
# generated file, so the compiler cache could share no batch between two
# clones. These batches name their sources relative to the batch file, which
# lies in the same place in every clone's build folder.
#
# Left out of the batches: sources with definitions or options of their own
# (they would leak into the rest), sources that include their own moc output,
# Qt's generated loaders and registrations, and any source marked
# SKIP_UNITY_BUILD_INCLUSION.
option(QUIMO_UNITY_BUILD "Compile each library's sources in batches" ON)
set(QUIMO_UNITY_BATCH 8 CACHE STRING "Sources per batch")

function(quimo_unity_build target)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(unity_dir ${binary_dir}/unity)
  set(members)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "(_qmlcache_loader|_qmltyperegistrations|plugin_init|_autogen/)")
      continue()
    endif()
    if(IS_ABSOLUTE "${source}")
      set(path ${source})
    else()
      set(path ${source_dir}/${source})
    endif()
    set(own)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own yes)
      endif()
    endforeach()
    if(NOT own AND EXISTS ${path})
      file(STRINGS ${path} moc_includes REGEX "#include \"[^\"]*\\.moc\"")
      if(moc_includes)
        set(own yes)
      endif()
    endif()
    if(own)
      continue()
    endif()
    list(APPEND members ${path})
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  set(batch_sources)
  math(EXPR last "${count} - 1")
  foreach(start RANGE 0 ${last} ${QUIMO_UNITY_BATCH})
    list(SUBLIST members ${start} ${QUIMO_UNITY_BATCH} batch)
    set(content "/* ${target}: sources compiled together */\n")
    foreach(path IN LISTS batch)
      file(RELATIVE_PATH relative ${unity_dir} ${path})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    math(EXPR index "${start} / ${QUIMO_UNITY_BATCH}")
    set(file ${unity_dir}/${target}_${index}.cpp)
    # Written only when it changes, so that configuring again rebuilds nothing.
    file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
    list(APPEND batch_sources ${file})
    # GCC takes an included source for a header, and a coroutine frame that
    # holds one of its local lambdas for a header's type with a local field.
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  target_sources(${target} PRIVATE ${batch_sources})
endfunction()

# quimo_unity_build_all(<dir>): every library and program made under <dir>.
function(quimo_unity_build_all dir)
  if(NOT QUIMO_UNITY_BUILD)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      quimo_unity_build(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quimo_unity_build_all(${subdir})
  endforeach()
endfunction()
