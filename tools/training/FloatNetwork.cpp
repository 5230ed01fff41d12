#include "tools/training/FloatNetwork.hpp"

namespace chess {

std::unique_ptr<Network> quantise(const std::vector<float>& w, int buckets) {
    using F = FloatNetwork<Network::HIDDEN>;
    constexpr int H = Network::HIDDEN;
    auto net = std::make_unique<Network>();
    auto q = [](float x, float scale, int limit) {
        return static_cast<int16_t>(std::clamp(static_cast<int>(std::lround(x * scale)), -limit, limit));
    };
    for (size_t i = 0; i < size_t(F::IN) * H; i++)
        net->featureWeights[i] = q(w[F::OFF_W1 + i], Network::QA, Network::FEATURE_LIMIT);
    for (int i = 0; i < H; i++)
        net->featureBias[i] = q(w[F::OFF_B1 + i], Network::QA, Network::FEATURE_LIMIT);
    for (int i = 0; i < buckets * 2 * H; i++)
        net->outputWeights[i] = q(w[F::OFF_W2 + i], Network::QB, Network::OUTPUT_LIMIT);
    for (int b = 0; b < buckets; b++)
        net->outputBias[b] =
            static_cast<int32_t>(std::clamp<long>(std::lround(w[F::OFF_B2 + b] * Network::QA * Network::QB),
                                                  -Network::OUTPUT_BIAS_LIMIT, Network::OUTPUT_BIAS_LIMIT));
    if (buckets == 1)
        net->shareFirstBucket();
    return net;
}

} // namespace chess
