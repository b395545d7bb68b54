#!/usr/bin/env bash
# Runs each fuzz target for a while: run.sh BUILD_DIR SECONDS_PER_TARGET JOBS [TARGET...]
# The committed seeds (regression inputs among them) are replayed first; new
# inputs go to BUILD_DIR/corpus, crashes to BUILD_DIR/artifacts. One summary
# line per target; exit status 1 when any target failed.
set -u
mkdir -p "$1" && build=$(cd "$1" && pwd) || exit 1
secs=$2 jobs=$3
shift 3
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(uci fen personality book)
here=$(cd "$(dirname "$0")" && pwd)
declare -A maxlen=([uci]=16384 [fen]=16384 [personality]=4096 [book]=65536)
failed=0
summary=()
for t in "${targets[@]}"; do
  bin=$build/fuzz_$t
  mkdir -p "$build/corpus/$t" "$build/artifacts"
  log=$build/fuzz_$t.log
  args=(-max_total_time="$secs" -timeout=20 -rss_limit_mb=4096 -close_fd_mask=3
        -print_final_stats=1 -max_len="${maxlen[$t]}" -artifact_prefix="$build/artifacts/$t-")
  [ -f "$here/$t.dict" ] && args+=(-dict="$here/$t.dict")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs")
  echo "fuzz_$t: ${secs}s on $jobs core(s), log in $log"
  "$bin" "${args[@]}" "$build/corpus/$t" "$here/corpus/$t" >"$log" 2>&1
  rc=$?
  # The last status line holds the total executions and the rate.
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
  rate=$(grep -oE 'exec/s:? [0-9]+' <<<"$last" | grep -oE '[0-9]+$')
  # A slow input is only noted; crashes, leaks, time-outs and failed checks fail the run.
  if [ $rc -ne 0 ] || grep -qE '^==[0-9]+==ERROR|runtime error|fuzz check failed|deadly signal|Test unit written to .*/[a-z]+-(crash|leak|timeout|oom)-' "$log"; then
    failed=1
    summary+=("fuzz_$t: FAILED after ${execs:-?} executions (see $log)")
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' "$log" | head -8
  else
    summary+=("fuzz_$t: ${execs:-?} executions, ${rate:-?} per second, no crash")
  fi
done
printf '%s\n' "${summary[@]}"
exit $failed
