#!/bin/bash
# Two simulators, an older build and a newer one, must play the same matches: for every
# configuration below both print the same figures, the timing ones (seconds, matches per
# second, the Expert level's decision times) taken out. For a change meant only to make the
# simulator faster. Prints the configurations that differ, with both lines; exits 1 if any do.
#   bash tools/bench/sim_same.sh OLD_SIM NEW_SIM
set -euo pipefail
old=${1:?usage: sim_same.sh OLD_SIM NEW_SIM}
new=${2:?usage: sim_same.sh OLD_SIM NEW_SIM}

configs=()
for players in 2 3 4; do
  for mode in computer local; do
    configs+=("--game ludo --mode $mode --players $players --matches 5000 --seed 5 --through model")
    configs+=("--game ludo --mode $mode --players $players --matches 3000 --seed 6 --through model --choice random")
    configs+=("--game ludo --mode $mode --players $players --matches 150 --seed 7")
    configs+=("--game snakes --mode $mode --players $players --matches 20000 --seed 8 --through model")
    configs+=("--game snakes --mode $mode --players $players --matches 300 --seed 9")
  done
  configs+=("--game ludo --mode computer --players $players --matches 150 --seed 10 --check-model")
  configs+=("--game ludo --mode local --players $players --matches 150 --seed 11 --check-model --choice random")
  configs+=("--game ludo --mode computer --players $players --matches 300 --seed 12 --through model --ai-seat 0=expert --rotate --depth 1")
done
configs+=(
  "--game ludo --mode computer --players 4 --matches 20000 --seed 1 --through model"
  "--game ludo --mode computer --players 4 --matches 300 --seed 13 --through model --ai-seat 1=expert --ai-seat 3=expert --depth 2"
  "--game ludo --mode local --players 4 --matches 200 --seed 14 --through model --ai-seat 2=expert --depth 1"
  "--game ludo --mode computer --players 4 --matches 40 --seed 15 --ai-seat 0=expert --ai-seat 2=expert --depth 1 --check-model"
  "--game ludo --mode computer --players 2 --matches 40 --seed 16 --ai-seat 2=expert --depth 2"
  "--game snakes --mode local --players 3 --matches 100 --seed 17 --check-model --choice random"
)

strip() { sed -E 's/"(seconds|matches_per_second|expert_ms_p50|expert_ms_p99|expert_ms_worst)": [0-9.]+, //g'; }
differ=0
for c in "${configs[@]}"; do
  # A run that fails prints what it found; that is compared as well.
  a=$($old $c --json 2>&1 | strip || true)
  b=$($new $c --json 2>&1 | strip || true)
  if [ "$a" != "$b" ]; then
    differ=1
    printf 'differs: %s\n  old: %s\n  new: %s\n' "$c" "$a" "$b"
  fi
done
[ $differ = 0 ] && echo "the same figures in all ${#configs[@]} configurations"
exit $differ
