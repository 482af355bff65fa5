#!/usr/bin/env bash
# Runs a GoogleTest binary whole in one process, shuffled, with a fresh seed each time, and
# repeated (KOLVI_SHUFFLE_REPEAT times, 2 by default: a second order in the same process);
# the seed is printed so a failing order can be run again:
#   <binary> --gtest_shuffle --gtest_repeat=<repeat> --gtest_random_seed=<seed>
# CI's sanitizer stage (address) runs each binary once, in a third shuffled order after the
# plain stage's two: that stage has checked already that the tests hold in two orders in one
# process, and a second pass under the sanitizer repeats the same code paths at several times
# the cost. The thread sanitizer keeps two passes: a race shows only now and then.
set -euo pipefail
binary="$1"
repeat="${KOLVI_SHUFFLE_REPEAT:-2}"
seed="${KOLVI_SHUFFLE_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}"
# A shard (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX: gtest's own) runs its part of the tests so.
shard=""
if [ -n "${GTEST_TOTAL_SHARDS:-}" ]; then
    shard=" GTEST_TOTAL_SHARDS=$GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX=${GTEST_SHARD_INDEX:-0}"
fi
echo "shuffle seed: $seed, $repeat pass(es) (KOLVI_SHUFFLE_SEED=$seed KOLVI_SHUFFLE_REPEAT=$repeat$shard repeats this order)"
exec "$binary" --gtest_shuffle --gtest_repeat="$repeat" --gtest_random_seed="$seed" --gtest_brief=1
