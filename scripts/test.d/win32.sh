#!/usr/bin/env bash
# CI stage: the 32-bit Windows build (MinGW-w64, posix thread model, toolchain
# cmake/i686-w64-mingw32.cmake) in build-win32: Tolvern.exe and the library
# Halvane.dll with its stand-ins, the ACE DLL and the whole suite. ctest runs
# the tests under Wine (the toolchain makes Wine the tests' emulator; see
# cmake/HalvTesting.cmake for the prefix, WINEPATH and the discovery tests'
# private namespaces), prints its summary, and the Wine servers are shut
# down at the end. HALV_WIN32_HALVANE=OFF builds the updater alone.
set -uo pipefail
cd "$(dirname "$0")/../.."
dir=build-win32
jobs=$(nproc)
halvane=${HALV_WIN32_HALVANE:-ON}

# The cross-built dependencies in their cache; does nothing when the cache
# is current.
if ! bash scripts/win32-deps >"$dir.deps.log" 2>&1; then
  tail -n 40 "$dir.deps.log"
  echo "win32: scripts/win32-deps failed"
  exit 1
fi

mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALV_BUILD_HALVANE="$halvane" >"$dir.configure.log" 2>&1; then
  cat "$dir.configure.log"
  echo "win32: configure failed"
  exit 1
fi
if ! cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1; then
  tail -n 80 "$dir.build.log"
  echo "win32: build failed"
  exit 1
fi
artifacts=("$dir/out/Tolvern.exe")
if [ "$halvane" = ON ]; then
  artifacts+=("$dir/out/Halvane.dll" "$dir/out/Fennick.dll" "$dir/out/Quorrel.dll" "$dir/out/libACE.dll")
fi
for artifact in "${artifacts[@]}"; do
  [ -f "$artifact" ] || { echo "win32: $artifact missing"; exit 1; }
done

# Both prefixes' servers go, whatever happens (the tests' own fixture stops
# the first one already).
stop_wine() {
  local prefix
  for prefix in "$dir/wineprefix" "$dir/wineprefix-netns"; do
    [ -d "$prefix" ] && WINEPREFIX="$(cd "$prefix" && pwd)" timeout 30 wineserver -k >/dev/null 2>&1
  done
  return 0
}
trap stop_wine EXIT

(cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
rc=$?
stop_wine
trap - EXIT
exit $rc
