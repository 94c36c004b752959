# SPDX-License-Identifier: GPL-3.0-or-later
# A front end to the CMake build, for OpenBench and other tools that build an
# engine with make; CMakeLists.txt stays the one description of the build.
#   make                    Release build, the engine at ./tavrilo
#   make EXE=name           the engine at name
#   make CXX=clang++        another compiler
#   make native             compiled for this machine's processor (-march=native)
#   make profile-build      profile-guided: an instrumented engine is built and
#                           trained first (-DTAVRILO_PGO=ON); with NATIVE=ON and
#                           CXX=clang++ too. A compiler that cannot says so and
#                           the engine is built as by make.
#   make install PREFIX=P   cmake --install into P (/usr/local by default)
#   make clean              removes the build directories and ./tavrilo
# Each compiler and processor choice builds in a directory of its own
# (build-make-*, build-make-*-pgo for profile-build), so switching between
# them never mixes two configurations.
# Give -j to make, as OpenBench does, and the build runs in parallel.

EXE ?= tavrilo
PREFIX ?= /usr/local
NATIVE ?= OFF
CMAKE ?= cmake

# make's own default for CXX (g++) does not count as a choice: then CMake
# finds the compiler as it always does.
ifeq ($(origin CXX),default)
  compiler_option :=
  compiler_name := default
else
  compiler_option := -DCMAKE_CXX_COMPILER=$(CXX)
  compiler_name := $(subst /,_,$(CXX))
endif
ifeq ($(NATIVE),ON)
  build_dir := build-make-$(compiler_name)-native
else
  build_dir := build-make-$(compiler_name)
endif

.PHONY: all native profile-build install clean

all:
	$(CMAKE) -S . -B $(build_dir) -DCMAKE_BUILD_TYPE=Release -DTAVRILO_TESTS=OFF -DTAVRILO_NATIVE=$(NATIVE) $(compiler_option)
	+$(CMAKE) --build $(build_dir) --target tavrilo
	$(CMAKE) -E copy $(build_dir)/tavrilo $(EXE)

profile-build:
	$(CMAKE) -S . -B $(build_dir)-pgo -DCMAKE_BUILD_TYPE=Release -DTAVRILO_TESTS=OFF -DTAVRILO_NATIVE=$(NATIVE) \
	  -DTAVRILO_PGO=ON $(compiler_option)
	+$(CMAKE) --build $(build_dir)-pgo --target tavrilo
	$(CMAKE) -E copy $(build_dir)-pgo/tavrilo $(EXE)

native:
	+$(MAKE) NATIVE=ON

install: all
	$(CMAKE) --install $(build_dir) --prefix $(PREFIX)

clean:
	$(CMAKE) -E rm -rf build-make-*
	$(CMAKE) -E rm -f $(EXE)
