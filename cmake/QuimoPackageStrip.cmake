# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged package, after
# CPACK_STRIP_FILES has taken the symbols off: takes off as well the sections
# Debian's dh_strip removes, the toolchain's .comment (the compiler's and
# linker's names and versions) and .note, from every ELF file.
find_program(QUIMO_OBJCOPY NAMES objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${QUIMO_OBJCOPY}" --remove-section=.comment --remove-section=.note "${path}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objcopy could not clean ${path}")
    endif()
  endif()
endforeach()
