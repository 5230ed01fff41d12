#!/usr/bin/env bash
# Trains the neural evaluation's network from nothing: self-play data, then
# training, then the network built into the program (docs/training.md).
#
#   scripts/train.sh [options]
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
#     --skip-datagen    train on the data already in DIR
#     --recent N        train on the N newest data files only (default: all)
#     --no-embed        leave data/quorvex.nnue as it is
#     --output-buckets N  1 (default) or 8 output layers, one per band of
#                       material
# Data generation resumes where a stopped run left off; training reads
# every DIR/*.bin, or the --recent newest of them. The chosen network is
# DIR/quorvex.nnue, copied to data/quorvex.nnue (the next build embeds it).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUORVEX_TRAIN_DIR:-$HOME/quorvex-training}
positions=50000000 threads=$(nproc) nodes=5000 epochs=30 drop=20
network="" name="" datagen=1 embed=1 search=strong recent=0 buckets=1
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift ;;
    --positions) positions=$2; shift ;;
    --threads) threads=$2; shift ;;
    --nodes) nodes=$2; shift ;;
    --epochs) epochs=$2; shift ;;
    --drop-epoch) drop=$2; shift ;;
    --network) network=$2; shift ;;
    --search) search=$2; shift ;;
    --name) name=$2; shift ;;
    --skip-datagen) datagen=0 ;;
    --recent) recent=$2; shift
      [[ $recent =~ ^[0-9]+$ ]] || { echo "train.sh: --recent wants a count of files" >&2; exit 2; } ;;
    --no-embed) embed=0 ;;
    --output-buckets) buckets=$2; shift ;;
    *) sed -n '2,23p' "$0" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$name" ] || name=$([ -n "$network" ] && echo gen-neural || echo gen-classic)
mkdir -p "$dir"
build=build/train
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=OFF -DQUORVEX_TESTS=OFF > /dev/null
cmake --build "$build" -j4 --target datagen train > /dev/null

stamp() { date -u +%H:%M:%S; }
if [ "$datagen" = 1 ]; then
  echo "$(stamp) data generation: $dir/$name.bin, $positions positions, $threads threads"
  args=(--out "$dir/$name.bin" --threads "$threads" --nodes "$nodes" --target "$positions" --search "$search")
  [ -n "$network" ] && args+=(--network "$network")
  "$build/tools/datagen" "${args[@]}" | tee -a "$dir/$name.log"
fi
# Oldest first by modification time: each generation's file is written
# after the one before, whatever the names and the locale's sort order.
mapfile -t data < <(ls -tr "$dir"/*.bin)
[ "$recent" -gt 0 ] && [ "$recent" -lt "${#data[@]}" ] && data=("${data[@]: -recent}")
echo "$(stamp) training on ${data[*]}"
"$build/tools/train" --out "$dir/quorvex.nnue" --threads "$threads" --epochs "$epochs" --drop-epoch "$drop" \
  --output-buckets "$buckets" "${data[@]}" | tee "$dir/train.log"
if [ "$embed" = 1 ]; then
  cp "$dir/quorvex.nnue" data/quorvex.nnue
  echo "$(stamp) data/quorvex.nnue replaced; the next build embeds it"
fi
echo "$(stamp) done"
