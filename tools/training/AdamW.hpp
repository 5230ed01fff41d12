// AdamW: the optimiser's step, Adam with decoupled weight decay.
//
// Holds the first and second moment of each weight's gradient (m, v) and
// the step count for the bias correction. A step is begun once (begin) and
// then applied to each weight, in any order and from several threads for
// disjoint weights.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace chess {

class AdamW {
public:
    static constexpr float BETA1 = 0.9f, BETA2 = 0.999f, EPS = 1e-8f;

    AdamW(size_t weights, float weightDecay) : m(weights, 0.0f), v(weights, 0.0f), decay(weightDecay) {}

    void begin() {
        step++;
        c1 = 1 - std::pow(BETA1, float(step));
        c2 = 1 - std::pow(BETA2, float(step));
    }

    // Weight i after a step down the mean gradient g at rate lr.
    float apply(size_t i, float w, float g, float lr) {
        m[i] = BETA1 * m[i] + (1 - BETA1) * g;
        v[i] = BETA2 * v[i] + (1 - BETA2) * g * g;
        const float x = w * (1 - lr * decay);
        return x - lr * (m[i] / c1) / (std::sqrt(v[i] / c2) + EPS);
    }

private:
    std::vector<float> m, v;
    float decay;
    long step = 0;
    float c1 = 1, c2 = 1;
};

} // namespace chess
