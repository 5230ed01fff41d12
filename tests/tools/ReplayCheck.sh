#!/usr/bin/env bash
# ReplayCheck.sh TRAIN_SH BIN WORKDIR
# scripts/train.sh --from-scratch on a tiny scale (every generation's
# positions divided by 20000, 200 nodes a move: a few hundred positions a
# generation, seconds in all): every generation replays, a run killed on
# the way and started again with another thread count makes the same
# data and network bytes as a run never stopped, and --stop-after stops.
set -u
script=$1 bin=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
replay() { # dir, threads, more options...
  local d=$1 t=$2
  shift 2
  nice "$script" --from-scratch --scale-down 20000 --nodes 200 --threads "$t" --bin "$bin" --dir "$d" --no-embed "$@"
}

replay "$work/a" 2 > "$work/a.log" 2>&1 || fail "the replay exited with $?: $(tail -5 "$work/a.log")"
for n in 1 2 3 4 5 6 7; do
  [ -s "$work/a/net$n.nnue" ] || fail "no network $n"
  grep -q "generation $n of 7: data" "$work/a.log" || fail "generation $n's data stage was not announced"
done
grep -q "generation 7 of 7: training on gen3.bin gen4.bin gen5.bin gen6.bin gen7.bin" "$work/a.log" ||
  fail "generation 7 did not train on the five newest files"
grep -q "from scratch: generations 1 to 7 .* about [0-9]* h [0-9]* min" "$work/a.log" || fail "no estimate of the time"
# The eighth-bucket layout for generation 7 only (version 2 from byte 4).
[ "$(head -c 5 "$work/a/net7.nnue" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 2 ] || fail "network 7 has one output layer"
[ "$(head -c 5 "$work/a/net6.nnue" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 1 ] || fail "network 6 has eight output layers"

# Killed after a moment (in whichever stage), started again on 3 threads.
setsid bash -c "$(declare -f replay); script='$script' bin='$bin'; replay '$work/b' 1" > "$work/b1.log" 2>&1 &
pid=$!
sleep 2
kill -- -"$pid" 2> /dev/null
wait "$pid" 2> /dev/null
replay "$work/b" 3 > "$work/b2.log" 2>&1 || fail "the resumed replay exited with $?: $(tail -5 "$work/b2.log")"
for n in 1 2 3 4 5 6 7; do
  cmp -s "$work/a/gen$n.bin" "$work/b/gen$n.bin" || fail "generation $n's data differs after a kill"
  cmp -s "$work/a/net$n.nnue" "$work/b/net$n.nnue" || fail "network $n differs after a kill"
done

replay "$work/c" 2 --stop-after 2 > "$work/c.log" 2>&1 || fail "--stop-after 2 exited with $?"
cmp -s "$work/a/net2.nnue" "$work/c/net2.nnue" || fail "--stop-after 2 made another network 2"
cmp -s "$work/c/net2.nnue" "$work/c/quorvex.nnue" || fail "--stop-after 2 did not end with network 2"
[ ! -e "$work/c/gen3.bin" ] || fail "--stop-after 2 went on to generation 3"

[ "$failures" -eq 0 ] && echo "replay: all checks passed"
[ "$failures" -eq 0 ]
