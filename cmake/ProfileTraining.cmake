# SPDX-License-Identifier: GPL-3.0-or-later
# The training run of the profile-guided build (cmake/ProfileGuided.cmake):
# the instrumented engine plays the bench (the search of the 30 bench
# positions) and perfts from the start position and two middlegames, each
# a second or two, and the counts they leave become the profile.
#   cmake -DENGINE=... [-DEMULATOR=wine] -DPROFILE_DIR=... -DKIND=gcc|clang
#         [-DPROFDATA=llvm-profdata] -DOUTPUT=... -P ProfileTraining.cmake
# OUTPUT is the merged profile for clang, a stamp for g++, whose count files
# stay in PROFILE_DIR. EMULATOR runs a cross-built engine ("|" between its
# words), e.g. Wine, in the Wine prefix of the environment.
foreach(var ENGINE PROFILE_DIR KIND OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "ProfileTraining.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(emulator AND NOT DEFINED ENV{WINEDEBUG})
  set(ENV{WINEDEBUG} -all)
endif()

# Counts add up from run to run: a training starts from none.
file(MAKE_DIRECTORY "${PROFILE_DIR}")
file(GLOB old "${PROFILE_DIR}/*.gcda" "${PROFILE_DIR}/*.profraw")
if(old)
  file(REMOVE ${old})
endif()
file(REMOVE "${OUTPUT}")

string(TIMESTAMP start "%s")
execute_process(COMMAND ${emulator} "${ENGINE}" bench
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "([0-9]+) nodes [0-9]+ nps")
  message(FATAL_ERROR "the instrumented engine's bench failed (${status}): ${out}${err}")
endif()
set(bench_nodes "${CMAKE_MATCH_1}")

# A file, not a pipe: under Wine the engine reads only a file as its input.
set(commands "${PROFILE_DIR}/training.txt")
file(WRITE "${commands}" "position startpos
go perft 5
position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
go perft 4
position fen r1bq1rk1/pppnn1bp/3p2p1/3Pp3/2P1Pp2/2N2P2/PP2BBPP/R2QNRK1 w - - 0 13
go perft 4
quit
")
execute_process(COMMAND ${emulator} "${ENGINE}" INPUT_FILE "${commands}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REGEX MATCHALL "Nodes searched: [0-9]+" totals "${out}")
list(LENGTH totals count)
if(NOT status EQUAL 0 OR NOT count EQUAL 3)
  message(FATAL_ERROR "the instrumented engine's perfts failed (${status}): ${out}${err}")
endif()

if(KIND STREQUAL "clang")
  file(GLOB raw "${PROFILE_DIR}/*.profraw")
  if(NOT raw)
    message(FATAL_ERROR "the training left no .profraw file in ${PROFILE_DIR}")
  endif()
  execute_process(COMMAND "${PROFDATA}" merge "-output=${OUTPUT}" ${raw} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROFDATA} merge failed (${status})")
  endif()
  list(LENGTH raw files)
else()
  file(GLOB counts "${PROFILE_DIR}/*.gcda")
  if(NOT counts)
    message(FATAL_ERROR "the training left no .gcda file in ${PROFILE_DIR}")
  endif()
  list(LENGTH counts files)
  file(TOUCH "${OUTPUT}")
endif()
string(TIMESTAMP end "%s")
math(EXPR seconds "${end} - ${start}")
message(STATUS "Profile: bench (${bench_nodes} nodes) and 3 perfts in ${seconds} s, ${files} count files")
