# cmake -DREADME=<README.md> -DHEADING=<"Hosted service"> -DOUTPUT=<file> -P ReadmeSection.cmake
# Writes the README's section under the heading "### <HEADING>" (to the next
# heading) as a document of its own, for the package to install beside the
# copyright file: what a person reads there is the README's own text.
file(READ "${README}" readme)
string(FIND "${readme}" "\n### ${HEADING}\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${README} has no section \"### ${HEADING}\"")
endif()
string(LENGTH "\n### ${HEADING}\n" heading_length)
math(EXPR start "${start} + ${heading_length}")
string(SUBSTRING "${readme}" ${start} -1 rest)
# The section ends where the next heading of any level begins.
string(REGEX MATCH "\n#+ " next "${rest}")
if(next)
  string(FIND "${rest}" "${next}" end)
  string(SUBSTRING "${rest}" 0 ${end} rest)
endif()
string(REGEX REPLACE "\n+$" "" rest "${rest}")
file(WRITE "${OUTPUT}" "# Quimo: ${HEADING}\n${rest}\n")
