#!/usr/bin/env bash
# The computer levels against each other, through the real game-play scene: win shares with
# their 95% confidence, and the Expert level's decision times. Not part of the test suite; it
# runs at the lowest priority, at most four simulators at once.
#
#   bash tools/bench/expert_bench.sh [BUILD_DIR] [MATCHES]     (defaults: build, 20000)
set -euo pipefail
build=${1:-build}
matches=${2:-20000}
sim="$build/velmora-sim"
[[ -x $sim ]] || { echo "expert_bench: no simulator at $sim (build it first)" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/velmora-expert-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

# name | players | fair share of the first level | matches | simulator options
lines=(
  "4p-expert-vs-3-classic-d1|4|25|$matches|--ai-seat 0=expert --rotate --depth 1"
  "4p-expert-vs-3-classic-d2|4|25|$matches|--ai-seat 0=expert --rotate --depth 2"
  "4p-expert-vs-3-classic-d3|4|25|$matches|--ai-seat 0=expert --rotate --depth 3"
  "4p-expert-vs-3-classic-d4|4|25|$((matches / 10))|--ai-seat 0=expert --rotate --depth 4"
  "3p-expert-vs-2-classic-d3|3|33.3|$matches|--ai-seat 0=expert --rotate --depth 3"
  "2p-expert-vs-classic-d1|2|50|$matches|--ai-seat 0=expert --rotate --depth 1"
  "2p-expert-vs-classic-d2|2|50|$matches|--ai-seat 0=expert --rotate --depth 2"
  "2p-expert-vs-classic-d3|2|50|$matches|--ai-seat 0=expert --rotate --depth 3"
  "2p-expert-vs-classic-d4|2|50|$((matches / 10))|--ai-seat 0=expert --rotate --depth 4"
  "4p-expert-x4-d1|4|25|$matches|--ai-seat 0=expert --ai-seat 1=expert --ai-seat 2=expert --ai-seat 3=expert --depth 1"
  "4p-expert-x4-d3|4|25|$matches|--ai-seat 0=expert --ai-seat 1=expert --ai-seat 2=expert --ai-seat 3=expert --depth 3"
  "2p-expert-x2-d3|2|50|$matches|--ai-seat 0=expert --ai-seat 2=expert --depth 3"
  "4p-classic-x4|4|25|$matches|"
  "2p-classic-x2|2|50|$matches|"
)

run_line() {
  IFS='|' read -r name players _ n opts <<<"$1"
  # shellcheck disable=SC2086
  nice -n 19 "$sim" --game ludo --mode computer --players "$players" --matches "$n" --seed 20261223 $opts --json \
    >"$out/$name.json"
}
export -f run_line
export sim out
printf '%s\n' "${lines[@]}" | xargs -P 4 -I{} bash -c 'run_line "$@"' _ {}

field() { grep -o "\"$2\": [^,}]*" "$1" | head -1 | cut -d' ' -f2-; }
printf '%-28s %7s %8s %18s %26s %26s\n' line matches fair "first level %" "seat shares %" "Expert CPU ms p50/p99/worst"
for entry in "${lines[@]}"; do
  IFS='|' read -r name players fair _ _ <<<"$entry"
  f="$out/$name.json"
  finished=$(field "$f" finished)
  wins=$(grep -o '"wins": \[[^]]*\]' "$f" | tr -dc '0-9,' )
  expert=$(field "$f" expert_wins)
  rotate=$(field "$f" rotate)
  timing="$(field "$f" expert_ms_p50)/$(field "$f" expert_ms_p99)/$(field "$f" expert_ms_worst)"
  awk -v name="$name" -v n="$finished" -v fair="$fair" -v wins="$wins" -v expert="$expert" -v rotate="$rotate" \
      -v timing="$timing" -v players="$players" 'BEGIN {
    split(wins, w, ",");
    seats = "";
    for (s = 1; s <= 4; s++) {
      if (players == 2 && (s == 2 || s == 4)) continue;
      if (players == 3 && s == 4) continue;
      p = w[s] / n;
      seats = seats sprintf("%s%.1f±%.1f", seats == "" ? "" : " ", 100 * p, 196 * sqrt(p * (1 - p) / n));
    }
    first = "-";
    if (rotate == "true") { p = expert / n; first = sprintf("%.1f ± %.1f", 100 * p, 196 * sqrt(p * (1 - p) / n)); }
    if (timing == "0.0000/0.0000/0.0000") timing = "-";
    printf "%-28s %7d %8s %18s %26s %26s\n", name, n, fair, first, seats, timing;
  }'
done
