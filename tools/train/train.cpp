// train: fits the neural evaluation's network to datagen's positions.
//
//   train --out NET [--threads N] [--epochs N] [--batch N] [--lr X]
//         [--drop-epoch N] [--lambda X] [--wdl-scale X] [--max-positions N]
//         [--seed S] [--no-mirror] [--output-buckets 1|8]
//         [--king-buckets 1|2|4|8] DATA...
//
// The network and its arithmetic are FloatNetwork's; the targets are
// TrainingSample's. The default scale, 250, is near how quickly Quorvex's
// own scores turn into results (its piece values are high: a knight is
// 400); 400 and 180 both played worse in the first trials
// (docs/training.md). One block of 1024 positions in 50 is held out for
// validation (whole blocks, so that the positions of one game rarely sit on
// both sides). Every epoch the training positions are shuffled, each seen
// as it is or mirrored from the a-file to the h-file (half of them each
// way, changing from epoch to epoch; --no-mirror: as they are), and run in
// batches. A batch is cut into SLICES fixed slices whose gradients are
// summed one by one and then added in slice order, whichever thread summed
// them: the same data, settings and seed give the same network bytes
// whatever the thread count (on the same build and processor). AdamW steps
// every weight; feature and output weights are clipped to +-1.98 after each
// step so that the int16 network cannot overflow. The learning rate drops
// tenfold after --drop-epoch. After each epoch the losses are printed and
// the quantised network written to NET.epochN, and to NET when its
// validation loss is the best so far.
//
// --king-buckets N (2, 4 or 8) trains the king-bucketed input layout with
// InputLayout's standard map of N buckets and writes a version-3 network
// file; 1, the default, is the plain layout. Features are computed from
// each record's board as it is read for a batch, so the data is the same
// for both. A king-bucketed view is already mirrored to keep its king on
// files e-h, so there the a-to-h mirroring of the data changes nothing and
// is not done.
//
// Memory: the wanted positions are kept as their 32-byte records (and a
// 4-byte index each), about 36 bytes a position; a set that does not fit
// in the memory available is refused before it is read (use
// --max-positions).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chess/nnue/NetworkFile.hpp"
#include "chess/util/RegularFile.hpp"
#include "tools/training/AdamW.hpp"
#include "tools/training/FloatNetwork.hpp"
#include "tools/training/NumberArgument.hpp"
#include "tools/training/TrainingFile.hpp"
#include "tools/training/TrainingSample.hpp"

using namespace chess;

namespace {

constexpr float CLIP = 1.98f;
constexpr int BLOCK = 1024; // validation split granularity
constexpr int VALIDATION_EVERY = 50;
constexpr int SLICES = 16; // of a batch; more threads than this do not help
constexpr int64_t BYTES_PER_POSITION = sizeof(TrainingRecord) + sizeof(uint32_t);

struct Options {
    std::string out;
    std::vector<std::string> data;
    int64_t threads = 4;
    int64_t epochs = 30;
    int64_t batch = 16384;
    double lr = 1e-3;
    int64_t dropEpoch = 20;
    double lambda = 0.25;
    double wdlScale = 250.0;
    float weightDecay = 0.01f;
    int64_t maxPositions = -1;
    int64_t seed = 1;
    bool mirror = true;
    int64_t outputBuckets = 1;
    int64_t kingBuckets = 1;
};

// Writes bytes to path through path.tmp and a rename, so that NET is
// always a whole network; false with the reason.
bool writeFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string tmp = path + ".tmp";
    {
        RegularFile f = RegularFile::open(tmp, O_WRONLY | O_CREAT | O_TRUNC, error);
        if (!f.isOpen()) {
            error = tmp + ": " + error;
            return false;
        }
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(f.descriptor(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = tmp + ": " + std::strerror(errno);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        if (fsync(f.descriptor()) != 0) {
            error = tmp + ": " + std::strerror(errno);
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool writeNet(const std::vector<float>& w, int buckets, const InputLayout& layout, const std::string& path,
              std::string& error) {
    const std::string bytes = NetworkFile::serialize(
        *quantise(w, buckets, layout), buckets == 1 ? NetworkFile::SINGLE_OUTPUT_VERSION : NetworkFile::VERSION);
    return writeFile(path, bytes, error);
}

// The memory the system could give this process now (MemAvailable), or -1.
int64_t availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    int64_t kb = 0;
    while (in >> key >> kb >> unit)
        if (key == "MemAvailable:")
            return kb * 1024;
    return -1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: train --out NET [--threads N] [--epochs N] [--batch N] [--lr X] [--drop-epoch N] "
                 "[--lambda X] [--wdl-scale X] [--max-positions N] [--seed S] [--no-mirror] "
                 "[--output-buckets 1|8] [--king-buckets 1|2|4|8] DATA...\n");
    return 2;
}

// Steps 3 and 4 for the network type Net (its king buckets).
template <class Net>
int fit(const Options& opt, const TrainingSample::Target& target, const std::vector<TrainingRecord>& train,
        const std::vector<TrainingRecord>& valid, std::chrono::steady_clock::time_point t0) {
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    // Step 3. Initial weights.
    std::mt19937_64 rng(static_cast<uint64_t>(opt.seed));
    std::vector<float> w;
    Net::initialise(w, rng);
    AdamW adam(Net::PARAMS, opt.weightDecay);
    const int T = static_cast<int>(std::min<int64_t>(opt.threads, SLICES));
    std::vector<std::vector<float>> grads(SLICES, std::vector<float>(Net::PARAMS, 0.0f));
    std::vector<double> losses(SLICES);

    // Runs f(slice) for every slice over the threads.
    auto overSlices = [&](auto&& f) {
        std::vector<std::thread> th;
        for (int t = 0; t < T; t++)
            th.emplace_back([&, t] {
                for (int s = t; s < SLICES; s += T)
                    f(s);
            });
        for (auto& x : th)
            x.join();
    };
    auto validationLoss = [&] {
        std::vector<double> part(SLICES, 0.0);
        overSlices([&](int s) {
            for (size_t i = valid.size() * s / SLICES; i < valid.size() * (s + 1) / SLICES; i++)
                part[s] +=
                    Net::forwardBackward(w.data(), TrainingSample::of(valid[i], target), target.wdlScale, nullptr);
        });
        return valid.empty() ? 0.0 : std::accumulate(part.begin(), part.end(), 0.0) / double(valid.size());
    };

    // Step 4. Epochs of shuffled batches with AdamW.
    double bestValid = 1e30;
    std::vector<uint32_t> order(train.size());
    std::iota(order.begin(), order.end(), 0u);
    for (int epoch = 1; epoch <= opt.epochs; epoch++) {
        const float lr = static_cast<float>(epoch > opt.dropEpoch ? opt.lr * 0.1 : opt.lr);
        std::shuffle(order.begin(), order.end(), rng);
        double epochLoss = 0;
        const double te = elapsed();
        for (size_t start = 0; start < order.size(); start += size_t(opt.batch)) {
            const size_t n = std::min(order.size() - start, size_t(opt.batch));
            overSlices([&](int s) {
                std::fill(grads[s].begin(), grads[s].end(), 0.0f);
                double l = 0;
                for (size_t i = n * s / SLICES; i < n * (s + 1) / SLICES; i++) {
                    const uint32_t k = order[start + i];
                    const int mirror =
                        opt.mirror && Net::FACTORS == 0 && ((k * 2654435761u) >> 7 ^ uint32_t(epoch)) & 1 ? 7 : 0;
                    l += Net::forwardBackward(w.data(), TrainingSample::of(train[k], target), target.wdlScale,
                                              grads[s].data(), mirror);
                }
                losses[s] = l;
            });
            for (int s = 0; s < SLICES; s++)
                epochLoss += losses[s];
            adam.begin();
            const float invN = 1.0f / float(n);
            // The update, split over the threads by weight ranges.
            std::vector<std::thread> th;
            for (int t = 0; t < T; t++)
                th.emplace_back([&, t] {
                    const size_t lo = Net::PARAMS * t / T, hi = Net::PARAMS * (t + 1) / T;
                    for (size_t i = lo; i < hi; i++) {
                        float g = 0;
                        for (int s = 0; s < SLICES; s++)
                            g += grads[s][i];
                        float x = adam.apply(i, w[i], g * invN, lr);
                        if (i < Net::OFF_B2)
                            x = std::clamp(x, -CLIP, CLIP);
                        w[i] = x;
                    }
                });
            for (auto& x : th)
                x.join();
        }
        const double trainLoss = epochLoss / double(order.size());
        const double validLoss = validationLoss();
        if (!std::isfinite(trainLoss) || !std::isfinite(validLoss) ||
            !std::all_of(w.begin(), w.end(), [](float x) { return std::isfinite(x); })) {
            std::fprintf(stderr,
                         "train: the training diverged in epoch %d (the loss is not a number); nothing written\n",
                         epoch);
            return 1;
        }
        // Without validation positions (a set of fewer than 50 blocks) the
        // training loss chooses.
        const double judged = valid.empty() ? trainLoss : validLoss;
        const bool best = judged < bestValid;
        std::string error;
        const std::string epochPath = opt.out + ".epoch" + std::to_string(epoch);
        if (!writeNet(w, static_cast<int>(opt.outputBuckets), target.inputs, epochPath, error) ||
            (best && !writeNet(w, static_cast<int>(opt.outputBuckets), target.inputs, opt.out, error))) {
            std::fprintf(stderr, "train: cannot write %s\n", error.c_str());
            return 1;
        }
        if (best)
            bestValid = judged;
        const double epochTime = elapsed() - te;
        std::printf("epoch %3d  lr %.2g  train loss %.6f  validation loss %.6f  %.1f s%s  ETA %.0f s\n", epoch, lr,
                    trainLoss, validLoss, epochTime, best ? "  (best)" : "",
                    elapsed() / epoch * double(opt.epochs - epoch));
        std::fflush(stdout);
    }
    std::printf("train: done in %.1f s, best %s loss %.6f, network %s\n", elapsed(),
                valid.empty() ? "training" : "validation", bestValid, opt.out.c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    Options opt;
    struct Whole {
        const char* name;
        int64_t lo, hi;
        int64_t* value;
    };
    struct Decimal {
        const char* name;
        double lo, hi;
        double* value;
    };
    const Whole wholes[] = {
        {"--threads", 1, 256, &opt.threads},
        {"--epochs", 1, 100000, &opt.epochs},
        {"--batch", 1, 1 << 20, &opt.batch},
        {"--drop-epoch", 1, 100000, &opt.dropEpoch},
        {"--max-positions", 1, int64_t(1) << 40, &opt.maxPositions},
        {"--seed", 0, INT64_MAX, &opt.seed},
        {"--output-buckets", 1, Network::OUTPUT_BUCKETS, &opt.outputBuckets},
        {"--king-buckets", 1, InputLayout::MAX_KING_BUCKETS, &opt.kingBuckets},
    };
    const Decimal decimals[] = {
        {"--lr", 1e-7, 1, &opt.lr},
        {"--lambda", 0, 1, &opt.lambda},
        {"--wdl-scale", 1, 100000, &opt.wdlScale},
    };
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            opt.data.push_back(a);
            continue;
        }
        if (a == "--no-mirror") {
            opt.mirror = false;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        if (a == "--out") {
            opt.out = v;
            continue;
        }
        const auto* w = std::find_if(std::begin(wholes), std::end(wholes), [&](const Whole& x) { return a == x.name; });
        const auto* d =
            std::find_if(std::begin(decimals), std::end(decimals), [&](const Decimal& x) { return a == x.name; });
        if (w != std::end(wholes)) {
            if (!NumberArgument::integer(v, w->lo, w->hi, *w->value)) {
                std::fprintf(stderr, "%s\n",
                             NumberArgument::refusal("train", a, v, double(w->lo), double(w->hi)).c_str());
                return 2;
            }
        } else if (d != std::end(decimals)) {
            if (!NumberArgument::decimal(v, d->lo, d->hi, *d->value)) {
                std::fprintf(stderr, "%s\n", NumberArgument::refusal("train", a, v, d->lo, d->hi).c_str());
                return 2;
            }
        } else {
            return usage();
        }
    }
    if (opt.out.empty() || opt.data.empty())
        return usage();
    if (opt.outputBuckets != 1 && opt.outputBuckets != Network::OUTPUT_BUCKETS) {
        std::fprintf(stderr, "train: --output-buckets wants 1 or %d\n", Network::OUTPUT_BUCKETS);
        return 2;
    }
    InputLayout layout = InputLayout::plain();
    if (opt.kingBuckets != 1 && !InputLayout::standard(static_cast<int>(opt.kingBuckets), layout)) {
        std::fprintf(stderr, "train: --king-buckets wants 1, 2, 4 or 8\n");
        return 2;
    }
    // Refused now rather than after hours of training: NET is replaced by
    // a rename, which a directory or a pipe there would defeat.
    struct stat outStat {};
    if (stat(opt.out.c_str(), &outStat) == 0 && !S_ISREG(outStat.st_mode)) {
        std::fprintf(stderr, "train: %s: not a regular file\n", opt.out.c_str());
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };

    // Step 1. Check the files' headers and sizes against the memory
    // available, before reading a record.
    int64_t onDisk = 0;
    for (const std::string& path : opt.data) {
        std::string error;
        RegularFile f = RegularFile::open(path, O_RDONLY, error);
        if (!f.isOpen()) {
            std::fprintf(stderr, "train: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        onDisk += std::max<int64_t>(0, f.size() - TrainingFile::HEADER_BYTES) / TrainingRecord::SIZE;
    }
    const int64_t planned = opt.maxPositions > 0 ? std::min(onDisk, opt.maxPositions) : onDisk;
    const int64_t available = availableMemory();
    const int64_t params = static_cast<int64_t>(floatLayout(Network::HIDDEN, layout.kingBuckets).params);
    const int64_t needed = planned * BYTES_PER_POSITION + int64_t(SLICES + 4) * params * 4;
    if (available > 0 && needed > available) {
        std::fprintf(stderr,
                     "train: %lld positions need about %.1f GB, more than the %.1f GB of memory available; "
                     "train on fewer (--max-positions)\n",
                     static_cast<long long>(planned), double(needed) / 1e9, double(available) / 1e9);
        return 1;
    }

    // Step 2. Read the positions, keep the wanted ones, split off the
    // validation blocks.
    TrainingSample::Target target;
    target.lambda = static_cast<float>(opt.lambda);
    target.wdlScale = static_cast<float>(opt.wdlScale);
    target.outputBuckets = static_cast<int>(opt.outputBuckets);
    target.inputs = layout;
    std::vector<TrainingRecord> train, valid;
    int64_t nRecords = 0;
    try {
        train.reserve(static_cast<size_t>(planned));
        for (const std::string& path : opt.data) {
            const int64_t before = nRecords;
            TrainingFile::Settings settings;
            std::string error;
            const bool ok = TrainingFile::readAll(
                path,
                [&](const TrainingRecord& r) {
                    if (opt.maxPositions > 0 && nRecords >= opt.maxPositions)
                        return;
                    const int64_t i = nRecords++;
                    if (TrainingSample::wanted(r))
                        ((i / BLOCK) % VALIDATION_EVERY == VALIDATION_EVERY - 1 ? valid : train).push_back(r);
                },
                settings, error);
            if (!ok) {
                std::fprintf(stderr, "train: %s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
            std::printf("train: %s: %lld positions (%s)\n", path.c_str(), static_cast<long long>(nRecords - before),
                        settings.describe().c_str());
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "train: out of memory after %lld positions; train on fewer (--max-positions)\n",
                     static_cast<long long>(nRecords));
        return 1;
    }
    std::printf("train: %zu training and %zu validation positions (of %lld), read in %.1f s\n", train.size(),
                valid.size(), static_cast<long long>(nRecords), elapsed());
    if (train.empty()) {
        std::fprintf(stderr, "train: no positions to train on\n");
        return 1;
    }
    std::fflush(stdout);

    switch (layout.kingBuckets) {
    case 2: return fit<FloatNetwork<Network::HIDDEN, 2>>(opt, target, train, valid, t0);
    case 4: return fit<FloatNetwork<Network::HIDDEN, 4>>(opt, target, train, valid, t0);
    case 8: return fit<FloatNetwork<Network::HIDDEN, 8>>(opt, target, train, valid, t0);
    default: return fit<FloatNetwork<Network::HIDDEN>>(opt, target, train, valid, t0);
    }
}
