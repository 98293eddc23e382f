#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang-14 with address and
# undefined-behaviour sanitizers) and runs every target for a bounded time,
# all at once, starting from its committed seed corpus. Fails on any crash,
# sanitizer report, broken invariant, leak or input that runs too long.
#
#   POINTPROTO_FUZZ_SECONDS  seconds per target (default 50)
#   POINTPROTO_FUZZ_JOBS     build jobs (default: the number of cores, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${POINTPROTO_FUZZ_SECONDS:-50}
jobs=${POINTPROTO_FUZZ_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}

# One target per seed corpus: the four families, the comparison with the
# plain references, the batch library and the command's readers.
targets=$(ls fuzz/corpus)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target $(printf 'fuzz_%s ' $targets)

# The runs grow a copy of the corpus, so the committed one stays as it is.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for t in $targets; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=512 -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" \
      >"$work/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
i=0
for t in $targets; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz_$t: $runs runs, no finding"
  else
    failed=1
    echo "fuzz_$t FAILED; the end of its log:"
    grep -v '^#[0-9]' "$work/$t/log" | tail -40
    for a in "$work/$t/artifacts"/*; do
      [ -f "$a" ] && echo "input ($(basename "$a")), base64: $(base64 -w0 "$a")"
    done
  fi
  i=$((i + 1))
done
exit $failed
