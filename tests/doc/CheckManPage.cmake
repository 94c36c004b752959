# SPDX-License-Identifier: GPL-3.0-or-later
# The man page: man formats it without a warning, and it describes every
# option that the engine announces in its answer to "uci".
#   cmake -DMAN=man -DPAGE=build/doc/tavrilo.6 -DENGINE=build/tavrilo -DWORK=dir -P CheckManPage.cmake
cmake_minimum_required(VERSION 3.20)
set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANWIDTH} 80)
execute_process(COMMAND "${MAN}" --warnings -l "${PAGE}"
                OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man --warnings -l ${PAGE} (status ${status}):\n${warnings}")
endif()

file(WRITE "${WORK}/uci-input.txt" "uci\nquit\n")
execute_process(COMMAND "${ENGINE}" INPUT_FILE "${WORK}/uci-input.txt"
                OUTPUT_VARIABLE answer RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ENGINE} ended with status ${status}")
endif()
file(STRINGS "${PAGE}" page)
string(REGEX MATCHALL "option name [^\r\n]* type" options "${answer}")
if(options STREQUAL "")
  message(FATAL_ERROR "the engine announced no option:\n${answer}")
endif()
set(names "")
foreach(option IN LISTS options)
  string(REGEX REPLACE "^option name (.*) type$" "\\1" name "${option}")
  list(APPEND names "${name}")
  if(NOT ".B ${name}" IN_LIST page AND NOT ".B \"${name}\"" IN_LIST page)
    message(FATAL_ERROR "the man page has no \".B ${name}\" line for the UCI option ${name}")
  endif()
endforeach()
list(JOIN names ", " names)
message(STATUS "man page: no warning; describes the options ${names}")
