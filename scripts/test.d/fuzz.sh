#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (HALV_FUZZ_SECONDS, 60 by default) from the corpus kept in the tree.
set -uo pipefail
cd "$(dirname "$0")/../.."
dir=build-fuzz
seconds=${HALV_FUZZ_SECONDS:-60}
targets=()
for d in tests/fuzz/corpus/*/; do targets+=("fuzz_$(basename "$d")"); done

cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-O1 -DHALV_SANITIZER=fuzz >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >"$dir.build.log" 2>&1 || { tail -n 60 "$dir.build.log"; exit 1; }

passed=0
failed=0
for t in "${targets[@]}"; do
  corpus=$(mktemp -d)
  cp tests/fuzz/corpus/"${t#fuzz_}"/* "$corpus"/
  echo "--- $t for ${seconds}s"
  if "$dir/tests/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "$corpus" >"$dir/$t.log" 2>&1; then
    passed=$((passed + 1))
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$dir/$t.log" | tail -n 2
  else
    failed=$((failed + 1))
    tail -n 60 "$dir/$t.log"
  fi
  rm -rf "$corpus"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
