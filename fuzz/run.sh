#!/usr/bin/env bash
# Builds the fuzz targets (configuring build-fuzz with clang when needed) and
# runs each for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>/. Prints the number of executions per target and exits
# non-zero when any target found a crash, a leak, a time-out or a broken
# invariant (the input is kept in the artifacts folder).
#
#   fuzz/run.sh [seconds per target, default 30] [target ...]
#
# Targets: container_bytes container_file decrypt audit_log state_json (all by
# default). Environment:
#   KALDREN_FUZZ_BUILD      build folder (default <repo>/build-fuzz)
#   KALDREN_FUZZ_ARTIFACTS  where failing inputs go (default <build>/artifacts)
#   KALDREN_FUZZ_RUNS       also stop a target after this many executions
#   KALDREN_FUZZ_CORPUS_OUT keep the grown corpora in <this>/<target>/
#                           (default: a temporary folder, removed afterwards)
# New inputs never go into the repository's seed corpus.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KALDREN_FUZZ_BUILD:-$ROOT/build-fuzz}"
ARTIFACTS="${KALDREN_FUZZ_ARTIFACTS:-$BUILD/artifacts}"
ALL_TARGETS=(container_bytes container_file decrypt audit_log state_json)

SECONDS_PER_TARGET="${1:-30}"
if ! [[ "$SECONDS_PER_TARGET" =~ ^[0-9]+$ ]] || [ "$SECONDS_PER_TARGET" -lt 1 ]; then
  echo "usage: $0 [seconds per target] [target ...]" >&2
  exit 2
fi
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")
for t in "${TARGETS[@]}"; do
  if [[ ! " ${ALL_TARGETS[*]} " =~ " $t " ]]; then
    echo "unknown target: $t (known: ${ALL_TARGETS[*]})" >&2
    exit 2
  fi
done

if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" -j2 --target $(printf 'fuzz_%s ' "${TARGETS[@]}")

# Scratch space: the targets keep their state files and inputs under $TMPDIR;
# a memory file system keeps the many small writes and fsyncs cheap.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/kaldren-fuzz-run-XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
mkdir -p "$ARTIFACTS"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
summary=()
for t in "${TARGETS[@]}"; do
  if [ -n "${KALDREN_FUZZ_CORPUS_OUT:-}" ]; then
    corpus="$KALDREN_FUZZ_CORPUS_OUT/$t"
  else
    corpus="$SCRATCH/corpus-$t"
  fi
  mkdir -p "$corpus"
  log="$SCRATCH/$t.log"
  args=(-max_total_time="$SECONDS_PER_TARGET" -timeout=25 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$t-")
  [ -n "${KALDREN_FUZZ_RUNS:-}" ] && args+=(-runs="$KALDREN_FUZZ_RUNS")
  echo "== fuzz_$t: ${SECONDS_PER_TARGET}s"
  status=0
  # The first folder receives new inputs; the seeds are only read.
  "$BUILD/fuzz_$t" "${args[@]}" "$corpus" "$ROOT/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  execs="${execs:-?}"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  took="${took:-?}"
  if [ "$status" -eq 0 ]; then
    result="ok"
  else
    result="FAILED (status $status)"
    failed=1
    # The report: what broke and where, without the long stack frames.
    grep -E "ERROR|invariant broken|SUMMARY|Test unit written|deadly signal|leak|runtime error|#[0-9]+ 0x" \
      "$log" | head -60 >&2 || true
  fi
  summary+=("$(printf '%-16s %12s executions in %5ss  %s' "$t" "$execs" "$took" "$result")")
  echo "   $execs executions in ${took}s, $result"
done

echo
echo "Fuzzing summary (${SECONDS_PER_TARGET}s per target):"
printf '  %s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "Failing inputs are in $ARTIFACTS" >&2
  exit 1
fi
