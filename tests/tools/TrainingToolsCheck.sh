#!/usr/bin/env bash
# TrainingToolsCheck.sh DATAGEN TRAIN CHESS WORKDIR
# Checks the steps scripts/train.sh chains, on data small enough for a test.
set -u
datagen=$1 train=$2 chess=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
data=$work/games.bin
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
size() { stat -c %s "$1"; }

# 1. A short run writes whole 32-byte records and says how many.
"$datagen" --out "$data" --games 2 --threads 2 --nodes 300 --seed 7 > "$work/run1.txt" 2>&1 ||
  fail "datagen exited with $?: $(cat "$work/run1.txt")"
n1=$(($(size "$data") / 32))
[ $(($(size "$data") % 32)) -eq 0 ] && [ "$n1" -gt 0 ] || fail "first run left $(size "$data") bytes"
grep -q "done, $n1 positions in the file" "$work/run1.txt" || fail "first run's count: $(tail -1 "$work/run1.txt")"

# 2. A record cut short (a killed run) is dropped, and the next run appends.
printf 'abcde' >> "$data"
"$datagen" --out "$data" --games 1 --nodes 300 --seed 8 > "$work/run2.txt" 2>&1 || fail "resumed datagen exited with $?"
grep -q "holds $n1 positions" "$work/run2.txt" || fail "resume did not count $n1 positions: $(head -1 "$work/run2.txt")"
n2=$(($(size "$data") / 32))
[ $(($(size "$data") % 32)) -eq 0 ] && [ "$n2" -gt "$n1" ] || fail "resumed run left $(size "$data") bytes after $n1 records"

# 3. A second run on a file that a run is writing is refused, and leaves it alone.
"$datagen" --out "$data" --games 100000 --nodes 300 > "$work/run3.txt" 2>&1 &
first=$!
for _ in $(seq 600); do
  grep -q holds "$work/run3.txt" && break
  sleep 0.1
done
before=$(size "$data")
"$datagen" --out "$data" --games 1 --nodes 300 > "$work/run4.txt" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "second run on a busy file exited with $status"
grep -q "being written by another run" "$work/run4.txt" || fail "second run said: $(cat "$work/run4.txt")"
[ "$(size "$data")" -ge "$before" ] || fail "second run trimmed the busy file"
kill "$first" && wait "$first" 2> /dev/null
"$datagen" --out "$data" --games 1 --nodes 300 > "$work/run5.txt" 2>&1 || fail "datagen after the first run ended: $?"

# 4. train reads them and writes a network that the program takes.
"$train" --out "$work/net.nnue" --threads 2 --epochs 2 --drop-epoch 1 "$data" > "$work/train.txt" 2>&1 ||
  fail "train exited with $?: $(tail -3 "$work/train.txt")"
reply=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name Evaluation value Neural\nisready\ngo depth 3\nisready\nquit\n' \
  "$work/net.nnue" | timeout 60 "$chess" uci 2>&1)
grep -q "info string Network file $work/net.nnue loaded" <<< "$reply" || fail "the program did not load the network: $reply"
grep -q "^bestmove [a-h][1-8][a-h][1-8]" <<< "$reply" || fail "no bestmove with the trained network: $reply"

# 5. One output layer is written in the single-output layout, eight output
# buckets in the bucketed one, and the program takes both.
[ "$(head -c 5 "$work/net.nnue" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 1 ] ||
  fail "a one-output network is not in the version-1 layout"
"$train" --out "$work/bucketed.nnue" --threads 2 --epochs 1 --output-buckets 8 "$data" > "$work/train8.txt" 2>&1 ||
  fail "train --output-buckets 8 exited with $?: $(tail -3 "$work/train8.txt")"
[ "$(head -c 5 "$work/bucketed.nnue" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 2 ] ||
  fail "an eight-bucket network is not in the version-2 layout"
[ "$(size "$work/bucketed.nnue")" -gt "$(size "$work/net.nnue")" ] || fail "the bucketed network is no larger"
reply=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name Evaluation value Neural\nisready\ngo depth 3\nisready\nquit\n' \
  "$work/bucketed.nnue" | timeout 60 "$chess" uci 2>&1)
grep -q "info string Network file $work/bucketed.nnue loaded" <<< "$reply" || fail "the program did not load the bucketed network: $reply"
"$train" --out "$work/x.nnue" --output-buckets 4 "$data" > /dev/null 2>&1
[ $? -eq 2 ] || fail "train took --output-buckets 4"

[ "$failures" -eq 0 ] && echo "training tools: all checks passed"
[ "$failures" -eq 0 ]
