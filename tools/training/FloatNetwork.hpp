// FloatNetwork: the trainer's network in floats, its forward pass, the
// gradient of the loss, and the int16 network the engine runs.
//
// The architecture is Network's, (768 -> H) x 2 -> 1 with the squared
// clipped ReLU and Network::OUTPUT_BUCKETS output layers; H is a parameter
// so that tests can check the arithmetic on a small network, and the engine
// takes H = Network::HIDDEN. Activations clamp to 0..1; the output times
// Network::SCALE is the score in centipawns. The loss of a sample is the
// squared error of sigmoid(output * SCALE / wdlScale) against its target.
//
// Weights are one flat array: W1 [768][H] (a feature's column contiguous),
// b1 [H], W2 [bucket][side to move, other][H], b2 [bucket].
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

template <int H>
struct FloatNetwork {
    static constexpr int IN = Network::INPUTS;
    static constexpr int B = Network::OUTPUT_BUCKETS;
    static constexpr size_t OFF_W1 = 0, OFF_B1 = size_t(IN) * H, OFF_W2 = OFF_B1 + H,
                            OFF_B2 = OFF_W2 + size_t(B) * 2 * H, PARAMS = OFF_B2 + B;

    // Random feature and output weights, zero biases; every bucket starts as
    // the same output layer, so that the random draws (and with them a
    // run) are those of a single output layer.
    static void initialise(std::vector<float>& w, std::mt19937_64& rng) {
        w.assign(PARAMS, 0.0f);
        std::uniform_real_distribution<float> ft(-0.1f, 0.1f), out(-0.05f, 0.05f);
        for (size_t i = 0; i < size_t(IN) * H; i++)
            w[OFF_W1 + i] = ft(rng);
        for (int i = 0; i < 2 * H; i++)
            w[OFF_W2 + i] = out(rng);
        for (int b = 1; b < B; b++) {
            std::copy(w.begin() + OFF_W2, w.begin() + OFF_W2 + 2 * H, w.begin() + OFF_W2 + size_t(b) * 2 * H);
            w[OFF_B2 + b] = w[OFF_B2];
        }
    }

    // The output of sample s (times SCALE: centipawns for the side to
    // move). mirror (0 or 7) flips the board from the a-file to the h-file.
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
                }
            }
        }
        return err * err;
    }

private:
    static void accumulate(const float* w, const TrainingSample& s, int mirror, float (&acc)[2][H]) {
        for (int v = 0; v < 2; v++) {
            std::copy(w + OFF_B1, w + OFF_B1 + H, acc[v]);
            const uint16_t* f = v == 0 ? s.us : s.them;
            for (int k = 0; k < s.nFeatures; k++) {
                const float* col = w + OFF_W1 + size_t(f[k] ^ mirror) * H;
                for (int i = 0; i < H; i++)
                    acc[v][i] += col[i];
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

// The engine's int16 network of float weights w (of the engine's width):
// feature weights and biases scaled by QA, output weights by QB, output
// biases by QA * QB, each clamped to the loader's limits. With one output
// bucket, bucket 0 is shared out as the engine reads a one-layer file.
std::unique_ptr<Network> quantise(const std::vector<float>& w, int buckets);

} // namespace chess
