/*
 * Turns the trainer's flat float array into the engine's integer network, finding each part
 * through floatLayout; the array must be laid out as that gives it for the same king buckets.
 */
#include "tools/training/FloatNetwork.hpp"

namespace chess {

std::unique_ptr<Network> quantise(const std::vector<float>& w, int buckets, const InputLayout& layout) {
    constexpr int H = Network::HIDDEN;
    const FloatLayout f = floatLayout(H, layout.kingBuckets);
    auto net = std::make_unique<Network>();
    net->layout = layout;
    auto q = [](float x, float scale, int limit) {
        return static_cast<int16_t>(std::clamp(static_cast<int>(std::lround(x * scale)), -limit, limit));
    };
    for (size_t i = 0; i < f.inputs * H; i++) {
        // The remainder drops the king bucket, so weight 5 of bucket 1 and weight 5 of bucket 0
        // take the same factor. The sum is formed before rounding, so it is rounded and clamped
        // only once.
        const float factor = f.factors > 0 ? w[f.offF + i % (size_t(Network::INPUTS) * H)] : 0.0f;
        net->featureWeights[i] = q(w[f.offW1 + i] + factor, Network::QA, Network::FEATURE_LIMIT);
    }
    for (int i = 0; i < H; i++)
        net->featureBias[i] = q(w[f.offB1 + i], Network::QA, Network::FEATURE_LIMIT);
    for (int i = 0; i < buckets * 2 * H; i++)
        net->outputWeights[i] = q(w[f.offW2 + i], Network::QB, Network::OUTPUT_LIMIT);
    for (int b = 0; b < buckets; b++)
        net->outputBias[b] =
            static_cast<int32_t>(std::clamp<long>(std::lround(w[f.offB2 + b] * Network::QA * Network::QB),
                                                  -Network::OUTPUT_BIAS_LIMIT, Network::OUTPUT_BIAS_LIMIT));
    if (buckets == 1)
        net->shareFirstBucket();
    return net;
}

} // namespace chess
