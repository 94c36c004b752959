# SPDX-License-Identifier: GPL-3.0-or-later
# The profile-guided build (-DTAVRILO_PGO=ON), with g++ or clang++.
#
# The build directory holds a second build of the engine in pgo/instrumented,
# configured with the same compiler, build type and options but with the
# compiler's counters in it. That engine plays a short training run
# (cmake/ProfileTraining.cmake: the bench and a few perfts, under the
# toolchain's emulator when cross-compiling, e.g. Wine for mingw-w64), which
# leaves its counts in pgo/profile; the engine's own libraries and
# executable are then compiled from that profile. A change to the source
# rebuilds the instrumented engine, trains again and so rebuilds the engine;
# an unchanged tree rebuilds nothing. The search is the same as a plain
# build's; only the machine code is laid out for the paths the training
# took. The tests link the same libraries, and so test the profiled code.
#
# A compiler or a setting that cannot make such a build (another compiler,
# a sanitizer build, WebAssembly, a cross build without an emulator to run
# the training, clang without llvm-profdata) is named in a warning, and the
# engine is then built as without the option.
#
#   tavrilo_pgo_setup()      before the targets: decides, and in the
#                            instrumented build adds the counters
#   tavrilo_pgo_apply(T...)  after them: the training and the profile for
#                            the engine's targets T
option(TAVRILO_PGO "Profile-guided build: an instrumented engine is built and trained first (g++ or clang++)" OFF)
# Set by the profile-guided build for the instrumented one it configures: the
# directory that the counts are written to.
set(TAVRILO_PGO_GENERATE "" CACHE PATH "Profile directory of an instrumented build (set by the profile-guided build)")
mark_as_advanced(TAVRILO_PGO_GENERATE)

include(CheckCXXSourceCompiles)

# The flags of one compiler for making (generate) and using (use) a profile
# in PROFILE_DIR, by a build in BUILD_DIR. g++ names its count files after
# the object files' paths below -fprofile-prefix-path, so the instrumented
# build and this one, in different directories, find the same names.
function(tavrilo_pgo_flags out stage profile_dir build_dir)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(common -fprofile-dir=${profile_dir} -fprofile-prefix-path=${build_dir})
    if(stage STREQUAL "generate")
      set(flags -fprofile-generate -fprofile-update=single ${common})
    else()
      # With a profile g++ also unrolls and peels loops and duplicates
      # tails, which makes the recursive search functions larger and the
      # engine slower than without a profile (bench side by side); without
      # them it is as fast or a little faster. Code the training did not run
      # is optimised for size (-fprofile-partial-training, which optimises
      # it as usual, was slower too).
      set(flags -fprofile-use -fno-unroll-loops -fno-peel-loops -fno-tracer ${common})
    endif()
  else()
    if(stage STREQUAL "generate")
      set(flags -fprofile-instr-generate=${profile_dir}/tavrilo-%p.profraw)
    else()
      set(flags -fprofile-instr-use=${profile_dir}/tavrilo.profdata)
    endif()
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# Whether this configuration can make a profile-guided build: sets
# tavrilo_pgo_reason to why not, or to "" when it can.
function(tavrilo_pgo_check)
  set(reason "")
  if(EMSCRIPTEN)
    set(reason "the WebAssembly build has no profile-guided build")
  elseif(TAVRILO_SANITIZE OR TAVRILO_SANITIZE_THREAD OR TAVRILO_FUZZ)
    set(reason "the sanitizer and fuzz builds are not profile-guided")
  elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(reason "a cross build needs CMAKE_CROSSCOMPILING_EMULATOR to run the training")
  elseif(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    set(reason "${CMAKE_CXX_COMPILER_ID} is neither g++ nor clang++")
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
    get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    find_program(TAVRILO_LLVM_PROFDATA NAMES llvm-profdata-${major} llvm-profdata HINTS ${compiler_dir}
                 DOC "llvm-profdata of the clang++ that builds, for the profile-guided build")
    if(NOT TAVRILO_LLVM_PROFDATA)
      set(reason "llvm-profdata (llvm-profdata-${major}) was not found")
    endif()
  endif()
  if(reason STREQUAL "")
    # The compiler takes the flags and links an instrumented program (clang++
    # needs its profile runtime, in Debian's libclang-rt-N-dev).
    tavrilo_pgo_flags(flags generate ${PROJECT_BINARY_DIR}/pgo/check ${PROJECT_BINARY_DIR})
    set(CMAKE_REQUIRED_FLAGS ${flags})
    list(JOIN CMAKE_REQUIRED_FLAGS " " CMAKE_REQUIRED_FLAGS)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flags})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("int main() { return 0; }" TAVRILO_PGO_INSTRUMENTS)
    if(NOT TAVRILO_PGO_INSTRUMENTS)
      set(reason "${CMAKE_CXX_COMPILER} cannot build an instrumented program with ${CMAKE_REQUIRED_FLAGS}")
    endif()
  endif()
  set(tavrilo_pgo_reason "${reason}" PARENT_SCOPE)
endfunction()

# Sets tavrilo_pgo_active (this build uses a profile) and
# tavrilo_build_profile (what --version says of it).
macro(tavrilo_pgo_setup)
  set(tavrilo_pgo_active OFF)
  set(tavrilo_build_profile "")
  if(TAVRILO_PGO_GENERATE)
    # The instrumented build, which only the training runs.
    tavrilo_pgo_flags(tavrilo_pgo_generate_flags generate ${TAVRILO_PGO_GENERATE} ${PROJECT_BINARY_DIR})
    add_compile_options(${tavrilo_pgo_generate_flags})
    add_link_options(${tavrilo_pgo_generate_flags})
    set(tavrilo_build_profile "profile training")
  elseif(TAVRILO_PGO)
    tavrilo_pgo_check()
    if(tavrilo_pgo_reason STREQUAL "")
      set(tavrilo_pgo_active ON)
      set(tavrilo_build_profile "profile-guided")
      message(STATUS "Profile-guided build with ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
    else()
      message(WARNING "TAVRILO_PGO: ${tavrilo_pgo_reason}; the engine is built without a profile")
    endif()
  endif()
endmacro()

function(tavrilo_pgo_apply)
  if(NOT tavrilo_pgo_active)
    return()
  endif()
  include(ExternalProject)
  set(pgo_dir ${PROJECT_BINARY_DIR}/pgo)
  set(instrumented_dir ${pgo_dir}/instrumented)
  set(profile_dir ${pgo_dir}/profile)
  set(engine ${instrumented_dir}/tavrilo${CMAKE_EXECUTABLE_SUFFIX})

  # The instrumented engine: this build's compiler, type and options.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(cache_args
      -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
      -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
      -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
      -DCMAKE_EXE_LINKER_FLAGS:STRING=${CMAKE_EXE_LINKER_FLAGS}
      -DTAVRILO_LTO:BOOL=${TAVRILO_LTO}
      -DTAVRILO_NATIVE:BOOL=${TAVRILO_NATIVE}
      -DTAVRILO_WERROR:BOOL=${TAVRILO_WERROR}
      -DTAVRILO_TESTS:BOOL=OFF
      -DTAVRILO_PGO:BOOL=OFF
      -DTAVRILO_PGO_GENERATE:PATH=${profile_dir})
  if(type)
    list(APPEND cache_args -DCMAKE_CXX_FLAGS_${type}:STRING=${CMAKE_CXX_FLAGS_${type}})
  endif()
  if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND cache_args -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${CMAKE_TOOLCHAIN_FILE})
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND cache_args -DCMAKE_CXX_COMPILER_LAUNCHER:STRING=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(tavrilo_instrumented
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    PREFIX ${pgo_dir}
    BINARY_DIR ${instrumented_dir}
    CMAKE_CACHE_ARGS ${cache_args}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${engine})

  # The training, run again whenever the instrumented engine changes.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(kind gcc)
    set(profile ${profile_dir}/trained.stamp)
  else()
    set(kind clang)
    set(profile ${profile_dir}/tavrilo.profdata)
  endif()
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_custom_command(OUTPUT ${profile}
    COMMAND ${CMAKE_COMMAND} -DENGINE=${engine} -DEMULATOR=${emulator} -DPROFILE_DIR=${profile_dir} -DKIND=${kind}
            -DPROFDATA=${TAVRILO_LLVM_PROFDATA} -DOUTPUT=${profile}
            -P ${PROJECT_SOURCE_DIR}/cmake/ProfileTraining.cmake
    DEPENDS ${engine} ${PROJECT_SOURCE_DIR}/cmake/ProfileTraining.cmake tavrilo_instrumented
    COMMENT "Training the instrumented engine for the profile"
    VERBATIM)
  add_custom_target(tavrilo_profile DEPENDS ${profile})

  tavrilo_pgo_flags(use_flags use ${profile_dir} ${PROJECT_BINARY_DIR})
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${use_flags})
    get_target_property(target_type ${target} TYPE)
    if(target_type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${use_flags})
    endif()
    add_dependencies(${target} tavrilo_profile)
    # Every object is compiled again from a new profile.
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
      set_property(SOURCE ${source} DIRECTORY ${source_dir} APPEND PROPERTY OBJECT_DEPENDS ${profile})
    endforeach()
  endforeach()
endfunction()
