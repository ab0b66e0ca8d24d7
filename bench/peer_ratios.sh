#!/usr/bin/env bash
# Prints the speed figures measured beside the peers, with the machine's load
# before and after. A processor's speed differs from its neighbours' (by up
# to 1.8x for an interpreter here), so each pair runs pinned to one processor
# (taskset -c N: the bench and the peer it starts), on every processor this
# script may run on in turn; each figure is the median across processors,
# with the lowest and highest beside it.
#   item 1: the world of instances against the peer world under Lua 5.4
#           (per processor: the median of five runs, each a median per frame)
#   item 2: the bare frame of 10,000 instances against the peer world under
#           LuaJIT (per processor: the median of five repetitions)
#   item 3: the script workloads against Lua 5.4 (bench_script_workloads
#           pins each pair itself, one repetition per processor); each side
#           timed around its work alone, and whole processes beside that
# Every ratio is the runner's time over the peer's, taken in the same minute.
#   bench/peer_ratios.sh [build folder]     (default: build, already built)
set -euo pipefail
build="${1:-build}"
bench="$build/bench"
for b in bench_instance_world bench_frame bench_script_workloads; do
  [ -x "$bench/$b" ] || { echo "peer_ratios: $bench/$b is not built" >&2; exit 2; }
done
command -v taskset >/dev/null || { echo "peer_ratios: taskset (util-linux) is needed" >&2; exit 2; }
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null

# The processors this script may run on, one a line ("0-2,5" -> 0 1 2 5).
processors() {
  awk '/^Cpus_allowed_list:/ { n = split($2, parts, ","); for (i = 1; i <= n; ++i) {
         if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; ++c) print c } else print parts[i] } }' /proc/self/status
}

# The counter `name` of the benchmark row that matches `row`, from its output.
counter() { grep -E "$1" | grep -oE "(^| )$2=[0-9.]+[kM]?" | head -1 | sed -E 's/.*=//; s/k$/e3/; s/M$/e6/' || true; }

# Reads "cpu ratio" lines; prints the median and the lowest and highest ratio.
spread() {
  sort -g -k2 | awk '{ r[NR] = $2 } END {
    if (NR == 0) { print "  no figures"; exit }
    m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "  median %.3f, lowest %.3f, highest %.3f, over %d processors\n", m, r[1], r[NR], NR }'
}

# Runs the command pinned to each processor in turn and prints each one's
# ratio (the counter `ratio` of the row matching $1), then their spread.
per_processor() {
  local row="$1"; shift
  local figures=""
  for cpu in $(processors); do
    local ratio
    ratio="$(taskset -c "$cpu" "$@" 2>/dev/null | counter "$row" ratio)"
    echo "  cpu $cpu: ${ratio:-none}"
    [ -n "$ratio" ] && figures+="$cpu $ratio"$'\n'
  done
  printf '%s' "$figures" | spread
}

echo "== load: $(uptime)"
echo "== item 1: world of instances, runner median per frame over lua5.4's (goal <= 1.0)"
per_processor "_median " "$bench/bench_instance_world"
echo "== item 2: bare frame of 10,000 instances over luajit's world median (goal <= 0.25)"
per_processor "^BM_FrameLoop/10000_median " "$bench/bench_frame" --benchmark_filter='BM_FrameLoop/10000$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== item 3: script workloads over lua5.4, each pair pinned to one processor, across processors"
echo "   (goals: fib <= 1.0, arrays <= 1.0, maps <= 0.5, maps with keys made once <= 0.8, abs loop <= 1.0)"
echo "   ratio: the work alone on each side; process_ratio: the whole processes"
"$bench/bench_script_workloads" --benchmark_filter='Fib30|ArrayWritesSum|MapAddFind|MapKeysMadeOnce|AbsLoop' 2>/dev/null |
  grep -E "_(median|min|max) " | sed -E 's/ +/ /g' |
  awk '{ name = $1; sub(/\/iterations:1\/repeats:[0-9]+\/manual_time/, "", name); printf "  %s", name
         for (i = 2; i <= NF; ++i) if ($i ~ /^(ratio|process_ratio|work_ms|lua_work_ms)=/) printf " %s", $i; print "" }'
echo "== load: $(uptime)"
