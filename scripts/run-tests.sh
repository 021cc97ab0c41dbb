#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite (which starts its private sound server).
# Environment: BUILD_DIR (default build), HALVANA_SANITIZE=1 for an ASan/UBSan build,
# JOBS (default: number of cores), CTEST_ARGS (extra ctest arguments), HALVANA_DEBUG_FLAGS (default -g1),
# HALVANA_LIB_PCH=OFF and HALVANA_UNITY=OFF to compile the program's sources one by one without
# precompiled headers (slower; then the include check is not needed and does not run),
# HALVANA_INCLUDE_CHECK=0 to skip the include check,
# HALVANA_LEAK_CHECK=0 to run the sanitizer build without leak detection,
# HALVANA_STEPS=build or test for one half only (default: both; "test" runs a folder built before).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
steps=${HALVANA_STEPS:-build test}
case " $steps " in *" build "*) do_build=1 ;; *) do_build=0 ;; esac
case " $steps " in *" test "*) do_test=1 ;; *) do_test=0 ;; esac
if [ "$do_build" = 1 ]; then bash "$root/scripts/install-deps.sh"; fi

build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
san=OFF
bench=ON
if [ "${HALVANA_SANITIZE:-0}" = "1" ]; then san=ON; bench=OFF; fi

# Line tables only (-g1): sanitizer stacks keep file and line, while the ~120 test programs, each
# linking the static core, stay small enough for a CI disk (full -g took ~6 GB, twice that with ASan).
# The sanitizer build optimises less (-O1): it compiles faster, and its stacks follow the source.
opt=-O2
if [ "$san" = "ON" ]; then opt=-O1; fi
dbg="$opt ${HALVANA_DEBUG_FLAGS:--g1} -DNDEBUG"
# This build runs without a compiler cache: the libraries and the tests precompile their common
# headers, and the test programs' own code is not optimised, while the code under test keeps its level
# (cmake/Halvana.cmake, halvana_fast_build). A precompiled header hides a missing #include, so the
# include check compiles the program's sources and headers of this change without it.
lib_pch=${HALVANA_LIB_PCH:-ON}
# The core's and the window library's sources compile in batches of eight (a unity build), which
# parses the Qt headers once per batch instead of once per source; the include check covers what
# that hides too.
unity=${HALVANA_UNITY:-ON}
# mold links the ~150 programs far faster than ld (scripts/install-deps.sh installs it).
linker=
if command -v mold >/dev/null; then linker=mold; fi
if [ "$do_build" = 1 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$dbg" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$dbg" -DHALVANA_SANITIZE=$san -DHALVANA_BUILD_TESTS=ON -DHALVANA_BUILD_BENCH=$bench \
    -DHALVANA_PCH=ON -DHALVANA_LIB_PCH="$lib_pch" -DHALVANA_UNITY="$unity" -DHALVANA_TEST_CXX_FLAGS=-O0 \
    -DHALVANA_LINKER="$linker" >/dev/null
  if { [ "$lib_pch" = "ON" ] || [ "$unity" = "ON" ]; } && [ "${HALVANA_INCLUDE_CHECK:-1}" = "1" ]; then
    # Before the build, which it does not need: a missing #include fails at once.
    JOBS=$jobs bash "$root/scripts/check-includes.sh" "$build"
  fi
  cmake --build "$build" -j "$jobs"
fi
if [ "$do_test" = 0 ]; then exit 0; fi

# The private sound server comes with the tests (a CTest fixture: scripts/pulse-fixture.sh).
export QT_QPA_PLATFORM=offscreen
if [ "$san" = "ON" ]; then
  # Leaks fail the test that made them; tests/support/lsan.supp (set by CTest) names the few
  # one-time allocations of the libraries that are no leak of ours.
  export ASAN_OPTIONS=detect_leaks=${HALVANA_LEAK_CHECK:-1}:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cd "$build"
# Most tests mostly wait, so more of them run at once than there are cores: each takes CTest slots
# (PROCESSORS) for the cores it keeps busy, HALVANA_TEST_SLOTS_PER_CORE a core (cmake/Halvana.cmake).
slots=$(sed -n 's/^HALVANA_TEST_SLOTS_PER_CORE:INTERNAL=//p' CMakeCache.txt)
# shellcheck disable=SC2086
ctest --output-on-failure --no-tests=error -j "$(( jobs * ${slots:-1} ))" ${CTEST_ARGS:-}
