#!/bin/bash
# Matches per second of the simulator through the real scene and on the rules alone, next to
# the bare rules-only loop, on one core, in alternating rounds; prints the median of each.
#   bash tools/bench/sim_bench.sh BUILD_DIR [ROUNDS] [OTHER_SIM]
# OTHER_SIM, when given, is another velmora-sim (an older build, say) measured in the same rounds.
set -euo pipefail
build=${1:?usage: sim_bench.sh BUILD_DIR [ROUNDS] [OTHER_SIM]}
rounds=${2:-5}
other=${3:-}
core=${SIM_BENCH_CORE:-2}
sim="$build/velmora-sim"
bare="$build/bench-bare-rules"
rate() { sed -n 's/.*"matches_per_second": \([0-9.]*\).*/\1/p'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
declare -A runs
runs[ludo-bare]="$bare ludo 4 20000"
runs[ludo-model]="$sim --game ludo --players 4 --matches 20000 --seed 1 --through model --json"
runs[ludo-scene]="$sim --game ludo --players 4 --matches 1000 --seed 1 --json"
runs[snakes-bare]="$bare snakes 4 2000000"
runs[snakes-model]="$sim --game snakes --players 4 --matches 200000 --seed 1 --through model --json"
runs[snakes-scene]="$sim --game snakes --players 4 --matches 4000 --seed 1 --json"
names=(ludo-bare ludo-model ludo-scene snakes-bare snakes-model snakes-scene)
if [ -n "$other" ]; then
  runs[ludo-scene-other]="$other --game ludo --players 4 --matches 1000 --seed 1 --json"
  runs[snakes-scene-other]="$other --game snakes --players 4 --matches 4000 --seed 1 --json"
  names+=(ludo-scene-other snakes-scene-other)
fi
declare -A got
for ((r = 0; r < rounds; ++r)); do
  for n in "${names[@]}"; do got[$n]+="$(taskset -c "$core" ${runs[$n]} | rate) "; done
done
printf '%-20s %14s %10s\n' run "matches/s" "of bare"
for n in "${names[@]}"; do
  m=$(echo ${got[$n]} | tr ' ' '\n' | median)
  b=$(echo ${got[${n%%-*}-bare]} | tr ' ' '\n' | median)
  printf '%-20s %14.1f %9.2f%%\n' "$n" "$m" "$(echo "100 * $m / $b" | bc -l)"
done
