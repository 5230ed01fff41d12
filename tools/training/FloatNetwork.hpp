// FloatNetwork: the trainer's network in floats, its forward pass, the
// gradient of the loss, and the int16 network the engine runs.
//
// The architecture is Network's, (768 * KB -> H) x 2 -> 1 with the squared
// clipped ReLU and Network::OUTPUT_BUCKETS output layers; H is a parameter
// so that tests can check the arithmetic on a small network, and the engine
// takes H = Network::HIDDEN. KB is the count of king buckets (InputLayout;
// 1: the plain layout). Activations clamp to 0..1; the output times
// Network::SCALE is the score in centipawns. The loss of a sample is the
// squared error of sigmoid(output * SCALE / wdlScale) against its target.
//
// With king buckets a feature's weights are its bucket's own plus a factor
// column shared by the same piece on the same square in every bucket (the
// "factoriser" of published trainers): what all buckets have in common is
// learnt from every position, each bucket only its difference, so that a
// bucket that sees few positions still starts from a sound column. The
// factor is folded into each bucket when the network is quantised. The
// buckets' own weights start at zero, the factors as the plain layout's
// feature weights, so that a king-bucketed run starts as the plain run of
// the same seed would.
//
// Weights are one flat array: W1 [768 * KB][H] (a feature's column
// contiguous), with king buckets the factors F [768][H], b1 [H], W2
// [bucket][side to move, other][H], b2 [bucket].
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "chess/nnue/Network.hpp"
#include "tools/training/TrainingSample.hpp"

namespace chess {

// Where each part of the flat array starts, for H hidden units and kb king
// buckets.
struct FloatLayout {
    size_t inputs, factors, offW1, offF, offB1, offW2, offB2, params;
};
constexpr FloatLayout floatLayout(int h, int kb) {
    const size_t in = size_t(Network::INPUTS) * kb, factors = kb > 1 ? Network::INPUTS : 0;
    const size_t offF = in * h, offB1 = offF + factors * h, offW2 = offB1 + h;
    const size_t offB2 = offW2 + size_t(Network::OUTPUT_BUCKETS) * 2 * h;
    return {in, factors, 0, offF, offB1, offW2, offB2, offB2 + Network::OUTPUT_BUCKETS};
}

template <int H, int KB = 1>
struct FloatNetwork {
    static constexpr FloatLayout L = floatLayout(H, KB);
    static constexpr int IN = static_cast<int>(L.inputs);
    static constexpr int FACTORS = static_cast<int>(L.factors);
    static constexpr int B = Network::OUTPUT_BUCKETS;
    static constexpr size_t OFF_W1 = L.offW1, OFF_F = L.offF, OFF_B1 = L.offB1, OFF_W2 = L.offW2, OFF_B2 = L.offB2,
                            PARAMS = L.params;

    // Random feature and output weights, zero biases; every bucket starts as
    // the same output layer, so that the random draws (and with them a
    // run) are those of a single output layer. With king buckets the
    // factors take the feature weights' draws and the buckets start at 0.
    static void initialise(std::vector<float>& w, std::mt19937_64& rng) {
        w.assign(PARAMS, 0.0f);
        std::uniform_real_distribution<float> ft(-0.1f, 0.1f), out(-0.05f, 0.05f);
        const size_t drawn = FACTORS > 0 ? OFF_F : OFF_W1;
        for (size_t i = 0; i < size_t(Network::INPUTS) * H; i++)
            w[drawn + i] = ft(rng);
        for (int i = 0; i < 2 * H; i++)
            w[OFF_W2 + i] = out(rng);
        for (int b = 1; b < B; b++) {
            std::copy(w.begin() + OFF_W2, w.begin() + OFF_W2 + 2 * H, w.begin() + OFF_W2 + size_t(b) * 2 * H);
            w[OFF_B2 + b] = w[OFF_B2];
        }
    }

    // The output of sample s (times SCALE: centipawns for the side to
    // move). mirror (0 or 7) flips the board from the a-file to the h-file;
    // king-bucketed inputs are the same for both boards, and ignore it.
    static float output(const float* w, const TrainingSample& s, int mirror = 0) {
        alignas(64) float acc[2][H];
        accumulate(w, s, mirror, acc);
        return outputOf(w, s, acc);
    }

    // The loss of sample s; with grad, adds its gradient there. mirror as
    // for output: chess is the same game mirrored that way (castling
    // rights aside, which the network does not see), so each position
    // counts twice.
    static float forwardBackward(const float* w, const TrainingSample& s, float wdlScale, float* grad, int mirror = 0) {
        if constexpr (KB > 1)
            mirror = 0;
        alignas(64) float acc[2][H];
        accumulate(w, s, mirror, acc);
        const float out = outputOf(w, s, acc);
        const float k = Network::SCALE / wdlScale;
        const float p = 1.0f / (1.0f + std::exp(-out * k));
        const float err = p - s.target;
        if (grad) {
            const size_t outW = OFF_W2 + size_t(s.bucket) * 2 * H, outB = OFF_B2 + s.bucket;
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
                    if constexpr (FACTORS > 0) {
                        float* gf = grad + OFF_F + size_t(f[kf] % Network::INPUTS) * H;
                        for (int i = 0; i < H; i++)
                            gf[i] += dAcc[i];
                    }
                }
            }
        }
        return err * err;
    }

private:
    static void accumulate(const float* w, const TrainingSample& s, int mirror, float (&acc)[2][H]) {
        if constexpr (KB > 1)
            mirror = 0;
        for (int v = 0; v < 2; v++) {
            std::copy(w + OFF_B1, w + OFF_B1 + H, acc[v]);
            const uint16_t* f = v == 0 ? s.us : s.them;
            for (int k = 0; k < s.nFeatures; k++) {
                const float* col = w + OFF_W1 + size_t(f[k] ^ mirror) * H;
                for (int i = 0; i < H; i++)
                    acc[v][i] += col[i];
                if constexpr (FACTORS > 0) {
                    const float* fc = w + OFF_F + size_t(f[k] % Network::INPUTS) * H;
                    for (int i = 0; i < H; i++)
                        acc[v][i] += fc[i];
                }
            }
        }
    }

    static float outputOf(const float* w, const TrainingSample& s, const float (&acc)[2][H]) {
        const size_t outW = OFF_W2 + size_t(s.bucket) * 2 * H;
        float out = w[OFF_B2 + s.bucket];
        for (int v = 0; v < 2; v++) {
            const float* w2 = w + outW + v * H;
            for (int i = 0; i < H; i++) {
                const float a = std::clamp(acc[v][i], 0.0f, 1.0f);
                out += a * a * w2[i];
            }
        }
        return out;
    }
};

// The engine's int16 network of float weights w (of the engine's width and
// layout's king buckets): feature weights (with their factors) and biases
// scaled by QA, output weights by QB, output biases by QA * QB, each clamped
// to the loader's limits. With one output bucket, bucket 0 is shared out as
// the engine reads a one-layer file.
std::unique_ptr<Network> quantise(const std::vector<float>& w, int buckets,
                                  const InputLayout& layout = InputLayout::plain());

} // namespace chess
