#!/usr/bin/env bash
# Prints the speed figures measured beside the peers, with the machine's load
# before and after: the world of instances against the peer world under Lua
# 5.4 (median per frame, five runs), the bare frame of 10,000 instances
# against the peer world under LuaJIT (five repetitions), and the script
# workloads fib and maps against Lua 5.4 (five runs each). Every ratio is the
# runner's time over the peer's, taken in the same minute.
#   bench/peer_ratios.sh [build folder]     (default: build, already built)
set -euo pipefail
build="${1:-build}"
bench="$build/bench"
for b in bench_instance_world bench_frame bench_script_workloads; do
  [ -x "$bench/$b" ] || { echo "peer_ratios: $bench/$b is not built" >&2; exit 2; }
done
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null

# The aggregate rows of a benchmark's output: name, then its counters.
rows() { grep -E "_(median|min|max) " | sed -E 's/ +/ /g' | awk '{ printf "  %s", $1; for (i = 2; i <= NF; ++i) if ($i ~ /=/) printf " %s", $i; print "" }'; }

echo "== load: $(uptime)"
echo "== item 1: world of instances, runner median per frame over lua5.4's (goal <= 1.0)"
"$bench/bench_instance_world" 2>/dev/null | rows
echo "== item 2: bare frame of 10,000 instances over luajit's world median (goal <= 0.25)"
"$bench/bench_frame" --benchmark_filter='BM_FrameLoop/10000$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "^peer|^BM" | grep -vE "_(mean|stddev|cv) " | sed -E 's/ +/ /g' || true
echo "== item 3: script workloads over lua5.4 (goals: fib <= 1.0, maps <= 0.5)"
"$bench/bench_script_workloads" --benchmark_filter='Fib30|MapAddFind' 2>/dev/null | rows
echo "== load: $(uptime)"
