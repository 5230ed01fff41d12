#!/usr/bin/env bash
# Trains the neural evaluation's network: self-play data, then training,
# then the network built into the program (docs/training.md).
#
#   scripts/train.sh [options]              one generation
#     --dir DIR         data and networks (default $QUORVEX_TRAIN_DIR or
#                       ~/quorvex-training); kept out of the work tree
#     --positions N     positions to generate in this generation (50000000)
#     --threads N       threads for data generation and training (nproc)
#     --nodes N         soft node limit per move (5000)
#     --epochs N        training epochs (30); --drop-epoch N (20)
#     --network NET     label with this network (the generation before)
#                       instead of the hand-written evaluation
#     --search S        classic or strong (default: strong)
#     --name NAME       data file DIR/NAME.bin (gen-classic, or gen-neural)
#     --seed S          the data's seed (a new file: from the clock)
#     --skip-datagen    train on the data already in DIR
#     --recent N        train on the N newest data files only (default: all)
#     --no-embed        leave data/quorvex.nnue as it is
#     --output-buckets N  1 (default) or 8 output layers, one per band of
#                       material
#     --king-buckets N  1 (default: the plain inputs), 2, 4 or 8 king buckets
#                       (docs/training.md, "King buckets")
#
#   scripts/train.sh --from-scratch [options]   every generation, replayed
#     --stop-after N    stop after generation N (1 to 7)
#     --dir DIR         default $QUORVEX_TRAIN_DIR/from-scratch (or
#                       ~/quorvex-training/from-scratch)
#     --threads N, --no-embed as above
#     --scale-down D    every generation's positions divided by D: a check
#                       of the machinery, not the network of the docs
#     --nodes N         the node limit instead of 5000 (with --scale-down)
#     --bin DIR         datagen and train from DIR instead of building them
#
# Data generation resumes where a stopped run left off; training reads
# every DIR/*.bin, or the --recent newest of them. The chosen network is
# DIR/quorvex.nnue, copied to data/quorvex.nnue (the next build embeds it).
# --from-scratch writes DIR/genN.bin and DIR/netN.nnue for each generation
# and can be killed and started again at any point: it goes on from there
# and makes the same bytes as a run never stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="" positions=50000000 threads=$(nproc) nodes=5000 epochs=30 drop=20
network="" name="" datagen=1 embed=1 search=strong recent=0 buckets=1 kingBuckets=1 seed=""
scratch=0 stopAfter=7 scaleDown=1 bin=""
count() { [[ $2 =~ ^[0-9]+$ ]] && [ "$2" -ge "${3:-1}" ] || { echo "train.sh: $1 wants a count, not '$2'" >&2; exit 2; }; }
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift ;;
    --positions) count "$1" "$2"; positions=$2; shift ;;
    --threads) count "$1" "$2"; threads=$2; shift ;;
    --nodes) count "$1" "$2"; nodes=$2; shift ;;
    --epochs) count "$1" "$2"; epochs=$2; shift ;;
    --drop-epoch) count "$1" "$2"; drop=$2; shift ;;
    --network) network=$2; shift ;;
    --search) search=$2; shift ;;
    --name) name=$2; shift ;;
    --seed) count "$1" "$2"; seed=$2; shift ;;
    --skip-datagen) datagen=0 ;;
    --recent) count "$1" "$2" 0; recent=$2; shift ;;
    --no-embed) embed=0 ;;
    --output-buckets) buckets=$2; shift ;;
    --king-buckets) kingBuckets=$2; shift ;;
    --from-scratch) scratch=1 ;;
    --stop-after) count "$1" "$2"; stopAfter=$2; shift
      [ "$stopAfter" -le 7 ] || { echo "train.sh: there are 7 generations" >&2; exit 2; } ;;
    --scale-down) count "$1" "$2"; scaleDown=$2; shift ;;
    --bin) bin=$2; shift ;;
    *) awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" >&2; exit 2 ;;
  esac
  shift
done
base=${QUORVEX_TRAIN_DIR:-$HOME/quorvex-training}
[ -n "$dir" ] || dir=$([ "$scratch" = 1 ] && echo "$base/from-scratch" || echo "$base")
mkdir -p "$dir"
if [ -z "$bin" ]; then
  bin=build/train/tools
  cmake -S . -B build/train -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=OFF -DQUORVEX_TESTS=OFF > /dev/null
  cmake --build build/train -j4 --target datagen train > /dev/null
fi

stamp() { date -u +%H:%M:%S; }
# A duration in seconds as hours and minutes.
hm() { printf '%d h %02d min' $(($1 / 3600)) $(($1 % 3600 / 60)); }

if [ "$scratch" = 1 ]; then
  # The generations as docs/training.md records them: the search that
  # labelled the data (the classic search and evaluation first, then the
  # strong search with the network before), the positions made, the
  # positions network 1 was trained on (the first 2.9 M of its 3.7 M), the
  # epochs and the drop, the newest files trained on (0: all), and the
  # output layers.
  #   gen search  positions  trained epochs drop recent buckets
  generations=(
    "1 classic  3671542 2932338 10  6 0 1"
    "2 strong   4909687       0 16 11 0 1"
    "3 strong  13345038       0 16 11 0 1"
    "4 strong  12398068       0 16 11 0 1"
    "5 strong  12134340       0 16 11 0 1"
    "6 strong   9796003       0 16 11 4 1"
    "7 strong  17549141       0 16 11 5 8"
  )
  # Rates measured here (docs/training.md), for the estimates: positions
  # per thread-hour of each search, position-epochs per thread-second.
  rateClassic=800000 rateStrong=780000 rateTrain=50000
  trainThreads=$((threads < 16 ? threads : 16))
  estimate() { # positions, search, trained, epochs -> seconds for the two stages
    local rate=$([ "$2" = classic ] && echo $rateClassic || echo $rateStrong)
    echo $(($1 * 3600 / (rate * threads))) $(($3 * $4 / (rateTrain * trainThreads) + 1))
  }
  total=0 all=()
  for g in "${generations[@]:0:stopAfter}"; do
    read -r n s p t e d r b <<< "$g"
    all+=($((p / scaleDown)))
    k=${#all[@]} on=0
    [ "$r" -gt 0 ] && [ "$r" -lt "$k" ] && k=$r
    for ((i = ${#all[@]} - k; i < ${#all[@]}; i++)); do on=$((on + all[i])); done
    [ "$t" -gt 0 ] && on=$((t / scaleDown))
    read -r ds ts <<< "$(estimate $((p / scaleDown)) "$s" "$on" "$e")"
    total=$((total + ds + ts))
  done
  echo "$(stamp) from scratch: generations 1 to $stopAfter in $dir, $threads threads;" \
    "about $(hm "$total") at the rates of docs/training.md (less for what is already done)"
  files=() sizes=()
  for g in "${generations[@]:0:stopAfter}"; do
    read -r n search p trained epochs drop recent buckets <<< "$g"
    p=$((p / scaleDown)) trained=$((trained / scaleDown))
    [ "$p" -gt 0 ] || p=1
    files+=("$dir/gen$n.bin")
    args=(--out "$dir/gen$n.bin" --threads "$threads" --nodes "$nodes" --target "$p" --seed "$n" --search "$search")
    [ "$n" -gt 1 ] && args+=(--network "$dir/net$((n - 1)).nnue")
    use=("${files[@]}")
    [ "$recent" -gt 0 ] && [ "$recent" -lt "${#use[@]}" ] && use=("${use[@]: -recent}")
    sizes+=("$p")
    onFiles=0
    for ((i = ${#sizes[@]} - ${#use[@]}; i < ${#sizes[@]}; i++)); do onFiles=$((onFiles + sizes[i])); done
    [ "$trained" -gt 0 ] && onFiles=$trained
    read -r ds ts <<< "$(estimate "$p" "$search" "$onFiles" "$epochs")"
    echo "$(stamp) generation $n of $stopAfter: data, $p positions ($search search," \
      "$([ "$n" -gt 1 ] && echo "network $((n - 1))" || echo "classic evaluation")), about $(hm "$ds")"
    "$bin/datagen" "${args[@]}" | tee -a "$dir/gen$n.log"
    if [ -f "$dir/net$n.done" ] && [ -f "$dir/net$n.nnue" ] && cmp -s "$dir/net$n.done" <(sha256sum < "$dir/net$n.nnue"); then
      echo "$(stamp) generation $n: network $n already trained"
      continue
    fi
    targs=(--out "$dir/net$n.nnue" --threads "$trainThreads" --epochs "$epochs" --drop-epoch "$drop"
      --output-buckets "$buckets")
    [ "$trained" -gt 0 ] && targs+=(--max-positions "$trained")
    echo "$(stamp) generation $n of $stopAfter: training on ${use[*]##*/}, $epochs epochs, about $(hm "$ts")"
    "$bin/train" "${targs[@]}" "${use[@]}" | tee "$dir/net$n.log"
    rm -f "$dir/net$n.nnue".epoch*
    sha256sum < "$dir/net$n.nnue" > "$dir/net$n.done"
    echo "$(stamp) generation $n: network $n is $dir/net$n.nnue ($(sha256sum < "$dir/net$n.nnue" | cut -c1-16))"
  done
  cp "$dir/net$stopAfter.nnue" "$dir/quorvex.nnue"
  if [ "$embed" = 1 ]; then
    cp "$dir/quorvex.nnue" data/quorvex.nnue
    echo "$(stamp) data/quorvex.nnue replaced by network $stopAfter; the next build embeds it"
  fi
  echo "$(stamp) done"
  exit 0
fi

[ -n "$name" ] || name=$([ -n "$network" ] && echo gen-neural || echo gen-classic)
if [ "$datagen" = 1 ]; then
  echo "$(stamp) data generation: $dir/$name.bin, $positions positions, $threads threads"
  args=(--out "$dir/$name.bin" --threads "$threads" --nodes "$nodes" --target "$positions" --search "$search")
  [ -n "$network" ] && args+=(--network "$network")
  [ -n "$seed" ] && args+=(--seed "$seed")
  "$bin/datagen" "${args[@]}" | tee -a "$dir/$name.log"
fi
# Oldest first by modification time: each generation's file is written
# after the one before, whatever the names and the locale's sort order.
mapfile -t data < <(ls -tr "$dir"/*.bin)
[ "$recent" -gt 0 ] && [ "$recent" -lt "${#data[@]}" ] && data=("${data[@]: -recent}")
echo "$(stamp) training on ${data[*]}"
"$bin/train" --out "$dir/quorvex.nnue" --threads "$threads" --epochs "$epochs" --drop-epoch "$drop" \
  --output-buckets "$buckets" --king-buckets "$kingBuckets" "${data[@]}" | tee "$dir/train.log"
if [ "$embed" = 1 ]; then
  cp "$dir/quorvex.nnue" data/quorvex.nnue
  echo "$(stamp) data/quorvex.nnue replaced; the next build embeds it"
fi
echo "$(stamp) done"
