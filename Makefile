# make [EXE=PATH]: builds the program "quorvex" (the strong engine as a UCI
# engine, see man/quorvex.6) through CMake, as a Release console build
# without the window and the tests, and copies it to PATH (default:
# ./quorvex). This is the build command OpenBench runs (docs/openbench.md).
# Everything else is built with CMake directly (README.md).
#
#   EXE=PATH        where the program goes
#   CXX=COMPILER    the C++ compiler (a CC naming a C++ compiler, such as
#                   CC=clang++, is taken as well)
#   BUILD_DIR=DIR   the CMake build directory (default build/make)
#   CMAKE_FLAGS=... more CMake settings, e.g. -DQUORVEX_NATIVE=ON
#   JOBS=N          parallel compile jobs (default: the processors)
#
# Needs cmake, a C++20 compiler and the OpenSSL headers (libssl-dev);
# scripts/deps.sh installs them on Debian.
EXE ?= quorvex
BUILD_DIR ?= build/make
CMAKE ?= cmake
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

ifeq ($(origin CXX),command line)
  COMPILER := -DCMAKE_CXX_COMPILER=$(CXX)
else ifneq ($(and $(filter command line,$(origin CC)),$(findstring ++,$(CC))),)
  COMPILER := -DCMAKE_CXX_COMPILER=$(CC)
endif

.PHONY: all clean

all:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=OFF -DQUORVEX_TESTS=OFF $(COMPILER) $(CMAKE_FLAGS)
	$(CMAKE) --build $(BUILD_DIR) --target quorvex -j$(JOBS)
	@mkdir -p "$(dir $(EXE))"
	cp $(BUILD_DIR)/quorvex "$(EXE)"

clean:
	rm -rf $(BUILD_DIR)
