#include "chess/nnue/Network.hpp"

#include <algorithm>
#include <cstdlib>

#include "chess/nnue/Simd.hpp"

namespace chess {

namespace {

// One view's part of the output sum. Partial sums over 64 inputs stay far
// inside int32 (64 * 255 * 255 * 127); their total is taken in int64.
NNUE_ENTRY int64_t activatedDot(const int16_t* __restrict acc, const int16_t* __restrict w) {
    int64_t total = 0;
    for (int chunk = 0; chunk < Network::HIDDEN; chunk += 64) {
        int32_t sum = 0;
        for (int i = chunk; i < chunk + 64; i++) {
            const int16_t v = static_cast<int16_t>(std::clamp<int>(acc[i], 0, Network::QA));
            // v * w fits int16 because |w| <= OUTPUT_LIMIT; the second
            // product widens, as the multiply-add instructions do.
            const int16_t vw = static_cast<int16_t>(v * w[i]);
            sum += static_cast<int32_t>(vw) * v;
        }
        total += sum;
    }
    return total;
}

} // namespace

int Network::output(const int16_t* us, const int16_t* them, int bucket) const {
    const int16_t* w = outputWeights + bucket * 2 * HIDDEN;
    const int64_t sum = activatedDot(us, w) + activatedDot(them, w + HIDDEN);
    const int64_t raw = sum / QA + outputBias[bucket];
    return static_cast<int>(std::clamp<int64_t>(raw * SCALE / (QA * QB), -MAX_SCORE, MAX_SCORE));
}

void Network::shareFirstBucket() {
    for (int b = 1; b < OUTPUT_BUCKETS; b++) {
        std::copy(outputWeights, outputWeights + 2 * HIDDEN, outputWeights + b * 2 * HIDDEN);
        outputBias[b] = outputBias[0];
    }
}

bool Network::withinLimits() const {
    auto within = [](const int16_t* w, int n, int limit) {
        return std::all_of(w, w + n, [limit](int16_t x) { return std::abs(static_cast<int>(x)) <= limit; });
    };
    return within(featureWeights, layout.inputs() * HIDDEN, FEATURE_LIMIT) &&
           within(featureBias, HIDDEN, FEATURE_LIMIT) &&
           within(outputWeights, OUTPUT_BUCKETS * 2 * HIDDEN, OUTPUT_LIMIT) &&
           std::all_of(outputBias, outputBias + OUTPUT_BUCKETS,
                       [](int32_t b) { return std::abs(b) <= OUTPUT_BIAS_LIMIT; });
}

} // namespace chess
