#!/usr/bin/env bash
# CI stage: the 32-bit Windows build (MinGW-w64, posix thread model, toolchain
# cmake/i686-w64-mingw32.cmake) in build-win32, its tests run by ctest under
# Wine (the toolchain makes Wine the tests' emulator). Prints ctest's summary
# and shuts the Wine server down at the end. Until Halvane's Windows port is
# in, only the updater and its tests are built (HALV_WIN32_HALVANE=ON builds
# Halvane as well).
set -uo pipefail
cd "$(dirname "$0")/../.."
dir=build-win32
jobs=$(nproc)

# GoogleTest (and the library's dependencies) cross-built into their cache;
# does nothing when the cache is current.
if ! bash scripts/win32-deps >"$dir.deps.log" 2>&1; then
  tail -n 40 "$dir.deps.log"
  echo "win32: scripts/win32-deps failed"
  exit 1
fi

mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALV_BUILD_HALVANE="${HALV_WIN32_HALVANE:-OFF}" >"$dir.configure.log" 2>&1; then
  cat "$dir.configure.log"
  echo "win32: configure failed"
  exit 1
fi
if ! cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1; then
  tail -n 80 "$dir.build.log"
  echo "win32: build failed"
  exit 1
fi
for artifact in "$dir/out/Tolvern.exe"; do
  [ -f "$artifact" ] || { echo "win32: $artifact missing"; exit 1; }
done

# shellcheck source=../wine-env
. scripts/wine-env "$dir"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
if ! wine_env_boot 300; then
  echo "win32: the Wine prefix could not be made"
  exit 1
fi

(cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
rc=$?
timeout 30 wineserver -k >/dev/null 2>&1 || true
trap - EXIT
exit $rc
