// train: fits the neural evaluation's network to datagen's positions.
//
//   train --out NET [--threads N] [--epochs N] [--batch N] [--lr X]
//         [--drop-epoch N] [--lambda X] [--wdl-scale X] [--max-positions N]
//         [--seed S] [--no-mirror] [--output-buckets 1|8] DATA...
//
// The network is Network's (768 -> 512) x 2 -> 1 with the squared clipped
// ReLU, held in floats: activations clamp to 0..1, the output times SCALE
// is the score in centipawns. With --output-buckets 8 each band of material
// has its own output layer, as the engine chooses them (all starting as one
// copy); with 1 (the default) there is one, written in the single-output
// file layout. Each position's target blends the search
// score and the game result from the side to move's view,
//   target = (1 - lambda) * sigmoid(score / wdl-scale) + lambda * result,
// and the loss is the squared error of sigmoid(output * SCALE / wdl-scale).
// The default scale, 250, is near how quickly Quorvex's own scores turn
// into results (its piece values are high: a knight is 400); 400 and 180
// both played worse in the first trials (docs/training.md).
// Positions in check, with a capture or promotion as the best move, or with
// a mate-sized score are left out. One block of 1024 positions in 50 is held
// out for validation (whole blocks, so that the positions of one game
// rarely sit on both sides). Every epoch the training positions are
// shuffled, each seen as it is or mirrored from the a-file to the h-file
// (half of them each way, changing from epoch to epoch; --no-mirror: as
// they are), and run in batches: each thread takes a slice of the batch and
// sums its gradients, the sums are added, and AdamW (decoupled weight
// decay) steps every weight. Feature weights and output weights are clipped
// to +-1.98 after each step so that the int16 network cannot overflow. The
// learning rate drops tenfold at --drop-epoch. After each epoch the losses
// are printed and the quantised network written to NET (the best
// validation loss so far: NET, each epoch also NET.epochN).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chess/nnue/Network.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "tools/datagen/TrainingRecord.hpp"

using namespace chess;

namespace {

constexpr int IN = Network::INPUTS;
constexpr int H = Network::HIDDEN;
constexpr int B = Network::OUTPUT_BUCKETS;
constexpr float CLIP = 1.98f;
constexpr int MAX_ABS_SCORE = 4000; // beyond: mate scores, left out
constexpr int BLOCK = 1024;         // validation split granularity
constexpr int VALIDATION_EVERY = 50;

struct Options {
    std::string out;
    std::vector<std::string> data;
    int threads = 4;
    int epochs = 30;
    int batch = 16384;
    float lr = 1e-3f;
    int dropEpoch = 20;
    float lambda = 0.25f;
    float wdlScale = 250.0f;
    float weightDecay = 0.01f;
    int64_t maxPositions = -1;
    uint64_t seed = 1;
    bool mirror = true;
    int outputBuckets = 1;
};

// The weights as one flat array: W1 [IN][H], b1 [H], W2 [B][2H], b2 [B].
// With one output bucket only bucket 0 of W2 and b2 is used.
constexpr size_t OFF_W1 = 0, OFF_B1 = size_t(IN) * H, OFF_W2 = OFF_B1 + H, OFF_B2 = OFF_W2 + size_t(B) * 2 * H,
                 N_PARAMS = OFF_B2 + B;

struct Sample {
    uint8_t nFeatures;
    uint8_t bucket; // the output layer this position uses
    uint16_t us[32], them[32];
    float target;
};

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

bool decode(const TrainingRecord& r, const Options& opt, Sample& s) {
    if (r.flags & (TrainingRecord::IN_CHECK | TrainingRecord::NOISY_BEST))
        return false;
    if (std::abs(r.score) > MAX_ABS_SCORE)
        return false;
    const bool white = r.whiteToMove();
    s.nFeatures = 0;
    r.forEachPiece([&](int sq, int piece) {
        if (piece < 1 || piece > 12 || s.nFeatures == 32)
            return;
        s.us[s.nFeatures] = static_cast<uint16_t>(Network::featureIndex(white, piece, sq));
        s.them[s.nFeatures] = static_cast<uint16_t>(Network::featureIndex(!white, piece, sq));
        s.nFeatures++;
    });
    s.bucket = static_cast<uint8_t>(opt.outputBuckets == 1 ? 0 : Network::outputBucket(s.nFeatures));
    const float score = static_cast<float>(white ? r.score : -r.score);
    const float result = (white ? r.result : 2 - r.result) / 2.0f;
    s.target = (1 - opt.lambda) * sigmoid(score / opt.wdlScale) + opt.lambda * result;
    return true;
}

// Forward pass of one sample; with grad, adds the loss gradient. mirror
// (0 or 7) flips the board from the a-file to the h-file: chess is the same
// game mirrored that way (castling rights aside, which the network does not
// see), so each position counts twice.
float forwardBackward(const float* w, const Sample& s, const Options& opt, float* grad, int mirror = 0) {
    alignas(64) float acc[2][H];
    for (int v = 0; v < 2; v++) {
        std::copy(w + OFF_B1, w + OFF_B1 + H, acc[v]);
        const uint16_t* f = v == 0 ? s.us : s.them;
        for (int k = 0; k < s.nFeatures; k++) {
            const float* col = w + OFF_W1 + size_t(f[k] ^ mirror) * H;
            for (int i = 0; i < H; i++)
                acc[v][i] += col[i];
        }
    }
    const size_t outW = OFF_W2 + size_t(s.bucket) * 2 * H, outB = OFF_B2 + s.bucket;
    float out = w[outB];
    for (int v = 0; v < 2; v++) {
        const float* w2 = w + outW + v * H;
        for (int i = 0; i < H; i++) {
            const float a = std::clamp(acc[v][i], 0.0f, 1.0f);
            out += a * a * w2[i];
        }
    }
    const float k = Network::SCALE / opt.wdlScale;
    const float p = sigmoid(out * k);
    const float err = p - s.target;
    if (grad) {
        const float dOut = 2 * err * p * (1 - p) * k;
        grad[outB] += dOut;
        for (int v = 0; v < 2; v++) {
            const float* w2 = w + outW + v * H;
            float* g2 = grad + outW + v * H;
            alignas(64) float dAcc[H];
            for (int i = 0; i < H; i++) {
                const float x = acc[v][i];
                const float a = std::clamp(x, 0.0f, 1.0f);
                g2[i] += dOut * a * a;
                dAcc[i] = (x > 0 && x < 1) ? dOut * w2[i] * 2 * a : 0.0f;
            }
            float* gb1 = grad + OFF_B1;
            for (int i = 0; i < H; i++)
                gb1[i] += dAcc[i];
            const uint16_t* f = v == 0 ? s.us : s.them;
            for (int kf = 0; kf < s.nFeatures; kf++) {
                float* gcol = grad + OFF_W1 + size_t(f[kf] ^ mirror) * H;
                for (int i = 0; i < H; i++)
                    gcol[i] += dAcc[i];
            }
        }
    }
    return err * err;
}

std::unique_ptr<Network> quantise(const std::vector<float>& w, int buckets) {
    auto net = std::make_unique<Network>();
    auto q = [](float x, float scale, int limit) {
        return static_cast<int16_t>(std::clamp(static_cast<int>(std::lround(x * scale)), -limit, limit));
    };
    for (size_t i = 0; i < size_t(IN) * H; i++)
        net->featureWeights[i] = q(w[OFF_W1 + i], Network::QA, Network::FEATURE_LIMIT);
    for (int i = 0; i < H; i++)
        net->featureBias[i] = q(w[OFF_B1 + i], Network::QA, Network::FEATURE_LIMIT);
    for (int i = 0; i < buckets * 2 * H; i++)
        net->outputWeights[i] = q(w[OFF_W2 + i], Network::QB, Network::OUTPUT_LIMIT);
    for (int b = 0; b < buckets; b++)
        net->outputBias[b] =
            static_cast<int32_t>(std::clamp<long>(std::lround(w[OFF_B2 + b] * Network::QA * Network::QB),
                                                  -Network::OUTPUT_BIAS_LIMIT, Network::OUTPUT_BIAS_LIMIT));
    if (buckets == 1)
        net->shareFirstBucket();
    return net;
}

bool writeNet(const std::vector<float>& w, int buckets, const std::string& path) {
    const std::string bytes = NetworkFile::serialize(
        *quantise(w, buckets), buckets == 1 ? NetworkFile::SINGLE_OUTPUT_VERSION : NetworkFile::VERSION);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!f)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: train --out NET [--threads N] [--epochs N] [--batch N] [--lr X] [--drop-epoch N] "
                 "[--lambda X] [--wdl-scale X] [--max-positions N] [--seed S] [--no-mirror] "
                 "[--output-buckets 1|8] DATA...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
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
        char* end = nullptr;
        const double x = std::strtod(v, &end);
        if (a == "--out") {
            opt.out = v;
            continue;
        }
        if (*end != 0 || x <= 0 || (a != "--lr" && a != "--lambda" && a != "--wdl-scale" && x != std::floor(x)))
            return usage();
        if (a == "--threads")
            opt.threads = static_cast<int>(std::min(x, 256.0));
        else if (a == "--epochs")
            opt.epochs = static_cast<int>(x);
        else if (a == "--batch")
            opt.batch = static_cast<int>(x);
        else if (a == "--lr")
            opt.lr = static_cast<float>(x);
        else if (a == "--drop-epoch")
            opt.dropEpoch = static_cast<int>(x);
        else if (a == "--lambda" && x <= 1)
            opt.lambda = static_cast<float>(x);
        else if (a == "--wdl-scale")
            opt.wdlScale = static_cast<float>(x);
        else if (a == "--max-positions")
            opt.maxPositions = static_cast<int64_t>(x);
        else if (a == "--seed")
            opt.seed = static_cast<uint64_t>(x);
        else if (a == "--output-buckets" && (x == 1 || x == B))
            opt.outputBuckets = static_cast<int>(x);
        else
            return usage();
    }
    if (opt.out.empty() || opt.data.empty())
        return usage();

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };

    // Step 1. Read the positions, whole records only.
    std::vector<uint8_t> raw;
    for (const std::string& path : opt.data) {
        std::ifstream f(path, std::ios::binary | std::ios::ate);
        if (!f) {
            std::fprintf(stderr, "train: cannot open %s\n", path.c_str());
            return 1;
        }
        const auto size = static_cast<size_t>(f.tellg());
        const size_t whole = size - size % TrainingRecord::SIZE;
        const size_t at = raw.size();
        raw.resize(at + whole);
        f.seekg(0);
        f.read(reinterpret_cast<char*>(raw.data() + at), static_cast<std::streamsize>(whole));
        std::printf("train: %s: %zu positions\n", path.c_str(), whole / TrainingRecord::SIZE);
    }
    int64_t nRecords = static_cast<int64_t>(raw.size() / TrainingRecord::SIZE);
    if (opt.maxPositions > 0)
        nRecords = std::min(nRecords, opt.maxPositions);

    // Step 2. Keep the quiet positions; split off the validation blocks.
    std::vector<Sample> train, valid;
    train.reserve(static_cast<size_t>(nRecords));
    for (int64_t i = 0; i < nRecords; i++) {
        Sample s;
        if (!decode(TrainingRecord::read(&raw[size_t(i) * TrainingRecord::SIZE]), opt, s))
            continue;
        ((i / BLOCK) % VALIDATION_EVERY == VALIDATION_EVERY - 1 ? valid : train).push_back(s);
    }
    raw.clear();
    raw.shrink_to_fit();
    std::printf("train: %zu training and %zu validation positions (of %lld), read in %.1f s\n", train.size(),
                valid.size(), static_cast<long long>(nRecords), elapsed());
    if (train.empty()) {
        std::fprintf(stderr, "train: no positions to train on\n");
        return 1;
    }
    std::fflush(stdout);

    // Step 3. Initial weights.
    std::mt19937_64 rng(opt.seed);
    std::vector<float> w(N_PARAMS, 0.0f);
    {
        std::uniform_real_distribution<float> ft(-0.1f, 0.1f), out(-0.05f, 0.05f);
        for (size_t i = 0; i < size_t(IN) * H; i++)
            w[OFF_W1 + i] = ft(rng);
        for (int i = 0; i < 2 * H; i++)
            w[OFF_W2 + i] = out(rng);
        // Every bucket starts as the same layer, so the random draws (and
        // with them the run) are those of a single output layer.
        for (int b = 1; b < B; b++) {
            std::copy(w.begin() + OFF_W2, w.begin() + OFF_W2 + 2 * H, w.begin() + OFF_W2 + size_t(b) * 2 * H);
            w[OFF_B2 + b] = w[OFF_B2];
        }
    }
    std::vector<float> m(N_PARAMS, 0.0f), v(N_PARAMS, 0.0f);
    const int T = std::max(1, opt.threads);
    std::vector<std::vector<float>> grads(T, std::vector<float>(N_PARAMS, 0.0f));
    std::vector<double> losses(T);

    auto validationLoss = [&] {
        std::vector<double> part(T, 0.0);
        std::vector<std::thread> th;
        for (int t = 0; t < T; t++)
            th.emplace_back([&, t] {
                for (size_t i = t; i < valid.size(); i += T)
                    part[t] += forwardBackward(w.data(), valid[i], opt, nullptr);
            });
        for (auto& x : th)
            x.join();
        return valid.empty() ? 0.0 : std::accumulate(part.begin(), part.end(), 0.0) / double(valid.size());
    };

    // Step 4. Epochs of shuffled batches with AdamW.
    constexpr float beta1 = 0.9f, beta2 = 0.999f, eps = 1e-8f;
    int64_t step = 0;
    double bestValid = 1e30;
    std::vector<uint32_t> order(train.size());
    std::iota(order.begin(), order.end(), 0u);
    for (int epoch = 1; epoch <= opt.epochs; epoch++) {
        const float lr = epoch > opt.dropEpoch ? opt.lr * 0.1f : opt.lr;
        std::shuffle(order.begin(), order.end(), rng);
        double epochLoss = 0;
        const double te = elapsed();
        for (size_t start = 0; start < order.size(); start += opt.batch) {
            const size_t n = std::min(order.size() - start, size_t(opt.batch));
            std::vector<std::thread> th;
            for (int t = 0; t < T; t++)
                th.emplace_back([&, t] {
                    std::fill(grads[t].begin(), grads[t].end(), 0.0f);
                    double l = 0;
                    for (size_t i = t; i < n; i += T) {
                        const uint32_t k = order[start + i];
                        const int mirror = opt.mirror && ((k * 2654435761u) >> 7 ^ uint32_t(epoch)) & 1 ? 7 : 0;
                        l += forwardBackward(w.data(), train[k], opt, grads[t].data(), mirror);
                    }
                    losses[t] = l;
                });
            for (auto& x : th)
                x.join();
            for (int t = 0; t < T; t++)
                epochLoss += losses[t];
            step++;
            const float c1 = 1 - std::pow(beta1, float(step)), c2 = 1 - std::pow(beta2, float(step));
            const float invN = 1.0f / float(n);
            // The update, split over the threads by weight ranges.
            th.clear();
            for (int t = 0; t < T; t++)
                th.emplace_back([&, t] {
                    const size_t lo = N_PARAMS * t / T, hi = N_PARAMS * (t + 1) / T;
                    for (size_t i = lo; i < hi; i++) {
                        float g = 0;
                        for (int u = 0; u < T; u++)
                            g += grads[u][i];
                        g *= invN;
                        m[i] = beta1 * m[i] + (1 - beta1) * g;
                        v[i] = beta2 * v[i] + (1 - beta2) * g * g;
                        float x = w[i] * (1 - lr * opt.weightDecay);
                        x -= lr * (m[i] / c1) / (std::sqrt(v[i] / c2) + eps);
                        if (i < OFF_B2)
                            x = std::clamp(x, -CLIP, CLIP);
                        w[i] = x;
                    }
                });
            for (auto& x : th)
                x.join();
        }
        const double trainLoss = epochLoss / double(order.size());
        const double validLoss = validationLoss();
        const std::string epochPath = opt.out + ".epoch" + std::to_string(epoch);
        const bool ok = writeNet(w, opt.outputBuckets, epochPath);
        if (ok && validLoss < bestValid) {
            bestValid = validLoss;
            writeNet(w, opt.outputBuckets, opt.out);
        }
        std::printf("epoch %3d  lr %.2g  train loss %.6f  validation loss %.6f  %.1f s%s\n", epoch, lr, trainLoss,
                    validLoss, elapsed() - te, validLoss <= bestValid ? "  (best)" : "");
        std::fflush(stdout);
        if (!ok) {
            std::fprintf(stderr, "train: cannot write %s\n", epochPath.c_str());
            return 1;
        }
    }
    std::printf("train: done in %.1f s, best validation loss %.6f, network %s\n", elapsed(), bestValid,
                opt.out.c_str());
    return 0;
}
