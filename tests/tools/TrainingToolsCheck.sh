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
records() { echo $((($(size "$1") - 32) / 32)); }

# 1. A short run writes the header and whole 32-byte records and says how many.
"$datagen" --out "$data" --games 2 --threads 2 --nodes 300 --seed 7 > "$work/run1.txt" 2>&1 ||
  fail "datagen exited with $?: $(cat "$work/run1.txt")"
n1=$(records "$data")
[ "$(head -c 4 "$data")" = QVTD ] || fail "no header"
[ $(($(size "$data") % 32)) -eq 0 ] && [ "$n1" -gt 0 ] || fail "first run left $(size "$data") bytes"
grep -q "done, $n1 positions in the file" "$work/run1.txt" || fail "first run's count: $(tail -1 "$work/run1.txt")"

# 2. A record cut short (a killed run) is dropped, and the next run appends
# with the file's own seed.
printf 'abcde' >> "$data"
"$datagen" --out "$data" --games 1 --nodes 300 > "$work/run2.txt" 2>&1 || fail "resumed datagen exited with $?"
grep -q "holds $n1 positions in 2 games.*seed 7" "$work/run2.txt" ||
  fail "resume did not count $n1 positions: $(head -1 "$work/run2.txt")"
n2=$(records "$data")
[ $(($(size "$data") % 32)) -eq 0 ] && [ "$n2" -gt "$n1" ] || fail "resumed run left $(size "$data") bytes after $n1 records"

# 3. The bytes follow from the settings alone: one thread or three, in one
# run or two, or killed on the way and resumed.
"$datagen" --out "$work/one.bin" --games 3 --threads 1 --nodes 300 --seed 7 > /dev/null 2>&1
cmp -s "$data" "$work/one.bin" || fail "three games on one thread differ from 2 + 1 games on two"
"$datagen" --out "$work/target.bin" --target 700 --threads 3 --nodes 300 --seed 11 > /dev/null 2>&1
"$datagen" --out "$work/killed.bin" --target 700 --threads 2 --nodes 300 --seed 11 > /dev/null 2>&1 &
pid=$!
sleep 0.3
kill "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
"$datagen" --out "$work/killed.bin" --target 700 --threads 1 --nodes 300 > /dev/null 2>&1
[ "$(records "$work/target.bin")" -ge 700 ] || fail "--target 700 stopped at $(records "$work/target.bin")"
cmp -s "$work/target.bin" "$work/killed.bin" || fail "a run killed and resumed differs from one run"

# 4. A second run on a file that a run is writing is refused, and leaves it alone.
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

# 5. Files and numbers the tools cannot use are refused with a message,
# at once (a named pipe would otherwise block for ever).
mkfifo "$work/pipe"
mkdir "$work/dir"
head -c 3200 /dev/urandom > "$work/random.bin"
{ printf 'QVTD\1\0\0\0\40\0\0\0' && head -c 20 /dev/zero; } > "$work/version1.bin"
head -c 32 "$data" > "$work/damaged.bin"
printf 'K%.0s' $(seq 32) >> "$work/damaged.bin"
cp "$work/random.bin" "$work/random-kept.bin"
refused() { # tool, expected message, arguments...
  local tool=$1 message=$2
  shift 2
  local out status
  out=$(timeout 20 "$tool" "$@" 2>&1 < /dev/null)
  status=$?
  if [ "$status" -eq 124 ]; then
    fail "$(basename "$tool") $* hangs"
  elif [ "$status" -eq 0 ] || ! grep -qF -- "$message" <<< "$out"; then
    fail "$(basename "$tool") $* exited with $status: $out"
  fi
}
g=(--games 1 --nodes 300)
refused "$datagen" "--threads wants a number from 1 to 256, not '0'" --out "$work/x.bin" --threads 0 "${g[@]}"
refused "$datagen" "--threads wants" --out "$work/x.bin" --threads 257 "${g[@]}"
refused "$datagen" "--nodes wants" --out "$work/x.bin" --games 1 --nodes -5
refused "$datagen" "--nodes wants" --out "$work/x.bin" --games 1 --nodes 1e3
refused "$datagen" "--nodes wants" --out "$work/x.bin" --games 1 --nodes 99999999999999999999
refused "$datagen" "--target wants" --out "$work/x.bin" --target abc
refused "$datagen" "--games wants" --out "$work/x.bin" --games 0
refused "$datagen" "--seed wants" --out "$work/x.bin" --seed 0 "${g[@]}"
refused "$datagen" "usage" --out "$work/x.bin" --search fast "${g[@]}"
refused "$datagen" "pipe: not a regular file" --out "$work/pipe" "${g[@]}"
refused "$datagen" "dir: not a regular file" --out "$work/dir" "${g[@]}"
refused "$datagen" "pipe: not a regular file" --out "$work/x.bin" --network "$work/pipe" "${g[@]}"
refused "$datagen" "dir: not a regular file" --out "$work/x.bin" --network "$work/dir" "${g[@]}"
refused "$datagen" "not a training data file" --out "$work/random-kept.bin" "${g[@]}"
refused "$datagen" "played with classic search, classic evaluation, 300 nodes" --out "$data" --games 1 --nodes 400
refused "$datagen" "played with" --out "$data" --games 1 --nodes 300 --seed 8
refused "$datagen" "not a position" --out "$work/damaged.bin" "${g[@]}"
cmp -s "$work/random.bin" "$work/random-kept.bin" || fail "datagen changed a file that is not its own"
[ ! -e "$work/x.bin" ] || fail "a refused datagen run left $work/x.bin"
t=(--out "$work/x.nnue" --epochs 1)
for bad in nan inf -inf 0 -1 2 1e-9 1e-3x ""; do
  refused "$train" "--lr wants a number from 1e-07 to 1, not '$bad'" "${t[@]}" --lr "$bad" "$data"
done
for bad in -0.1 1.5 nan; do
  refused "$train" "--lambda wants a number from 0 to 1" "${t[@]}" --lambda "$bad" "$data"
done
refused "$train" "--wdl-scale wants" "${t[@]}" --wdl-scale 0 "$data"
refused "$train" "--epochs wants" "${t[@]}" --epochs 0 "$data"
refused "$train" "--epochs wants" --out "$work/x.nnue" --epochs 1.5 "$data"
refused "$train" "--batch wants" "${t[@]}" --batch 0 "$data"
refused "$train" "--threads wants" "${t[@]}" --threads 0 "$data"
refused "$train" "--drop-epoch wants" "${t[@]}" --drop-epoch -3 "$data"
refused "$train" "--max-positions wants" "${t[@]}" --max-positions 0 "$data"
refused "$train" "--output-buckets wants 1 or 8" "${t[@]}" --output-buckets 4 "$data"
refused "$train" "--king-buckets wants 1, 2, 4 or 8" "${t[@]}" --king-buckets 3 "$data"
refused "$train" "--king-buckets wants" "${t[@]}" --king-buckets 9 "$data"
refused "$train" "dir: not a regular file" "${t[@]}" "$work/dir"
refused "$train" "pipe: not a regular file" "${t[@]}" "$work/pipe"
refused "$train" "random.bin: not a training data file" "${t[@]}" "$work/random.bin"
refused "$train" "version 1 is not supported" "${t[@]}" "$work/version1.bin"
refused "$train" "record 1 is not a position" "${t[@]}" "$work/damaged.bin"
refused "$train" "dir: not a regular file" --out "$work/dir" --epochs 1 "$data"
refused "$train" "pipe: not a regular file" --out "$work/pipe" --epochs 1 "$data"
[ ! -e "$work/x.nnue" ] || fail "a refused train run wrote $work/x.nnue"
# A write that fails is an error, the best epoch's too (its .tmp is a
# directory here, the epoch's own file is not).
mkdir "$work/best.nnue.tmp"
refused "$train" "cannot write $work/best.nnue.tmp" --out "$work/best.nnue" --epochs 1 "$data"

# 6. train reads them and writes a network that the program takes, the
# same bytes with one thread or three; --lambda 0 (scores only) is taken.
"$train" --out "$work/net.nnue" --threads 2 --epochs 2 --drop-epoch 1 "$data" > "$work/train.txt" 2>&1 ||
  fail "train exited with $?: $(tail -3 "$work/train.txt")"
"$train" --out "$work/net1.nnue" --threads 1 --epochs 2 --drop-epoch 1 "$data" > /dev/null 2>&1
"$train" --out "$work/net3.nnue" --threads 3 --epochs 2 --drop-epoch 1 "$data" > /dev/null 2>&1
cmp -s "$work/net.nnue" "$work/net1.nnue" && cmp -s "$work/net.nnue" "$work/net3.nnue" ||
  fail "the thread count changed the network's bytes"
"$train" --out "$work/lambda0.nnue" --lambda 0 --epochs 1 "$data" > "$work/lambda0.txt" 2>&1 ||
  fail "train --lambda 0 exited with $?: $(tail -3 "$work/lambda0.txt")"
reply=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name Evaluation value Neural\nisready\ngo depth 3\nisready\nquit\n' \
  "$work/net.nnue" | timeout 60 "$chess" uci 2>&1)
grep -q "info string Network file $work/net.nnue loaded" <<< "$reply" || fail "the program did not load the network: $reply"
grep -q "^bestmove [a-h][1-8][a-h][1-8]" <<< "$reply" || fail "no bestmove with the trained network: $reply"

# 7. One output layer is written in the single-output layout, eight output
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
# King buckets: the version-3 layout, four times the feature weights, the
# same bytes whatever the thread count, and the program takes it.
"$train" --out "$work/king4.nnue" --threads 2 --epochs 1 --king-buckets 4 "$data" > "$work/trainkb.txt" 2>&1 ||
  fail "train --king-buckets 4 exited with $?: $(tail -3 "$work/trainkb.txt")"
"$train" --out "$work/king4b.nnue" --threads 3 --epochs 1 --king-buckets 4 "$data" > /dev/null 2>&1
cmp -s "$work/king4.nnue" "$work/king4b.nnue" || fail "2 and 3 threads trained different king-bucket networks"
[ "$(head -c 5 "$work/king4.nnue" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 3 ] ||
  fail "a king-bucket network is not in the version-3 layout"
[ "$(size "$work/king4.nnue")" -gt "$((3 * $(size "$work/bucketed.nnue")))" ] || fail "the king-bucket network is not larger"
reply=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name Evaluation value Neural\nisready\ngo depth 3\nisready\nquit\n' \
  "$work/king4.nnue" | timeout 60 "$chess" uci 2>&1)
grep -q "info string Network file $work/king4.nnue loaded" <<< "$reply" && grep -q "^bestmove [a-h][1-8][a-h][1-8]" <<< "$reply" ||
  fail "the program did not search with the king-bucket network: $reply"

# 8. The program itself refuses a network that is not a regular file and
# stays responsive.
reply=$(printf 'uci\nsetoption name EvalFile value %s\nisready\nquit\n' "$work/pipe" | timeout 20 "$chess" uci 2>&1)
grep -q "Cannot use network file $work/pipe: not a regular file" <<< "$reply" && grep -q "^readyok" <<< "$reply" ||
  fail "EvalFile on a named pipe: $reply"

[ "$failures" -eq 0 ] && echo "training tools: all checks passed"
[ "$failures" -eq 0 ]
