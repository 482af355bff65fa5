#!/usr/bin/env bash
# Runs a GoogleTest binary whole in one process, shuffled and repeated twice, with a
# fresh seed each time; the seed is printed so a failing order can be run again:
#   <binary> --gtest_shuffle --gtest_repeat=2 --gtest_random_seed=<seed>
set -euo pipefail
binary="$1"
seed="${KOLVI_SHUFFLE_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}"
echo "shuffle seed: $seed (KOLVI_SHUFFLE_SEED=$seed repeats this order)"
exec "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_random_seed="$seed" --gtest_brief=1
