// TrainingSample: a TrainingRecord as the trainer sees it, the network's
// active inputs from both views and the target to fit.
//
// us[] holds the side to move's inputs, them[] the other side's (the
// input layout's featureIndex of each piece, for that view's own king),
// nFeatures of each. The target
// blends the search score and the game's result, both turned to the side
// to move:
//   target = (1 - lambda) * sigmoid(score / wdlScale) + lambda * result,
// result 0 for a loss, 0.5 a draw, 1 a win.
#pragma once

#include <cstdint>

#include "chess/nnue/InputLayout.hpp"
#include "tools/training/TrainingRecord.hpp"

namespace chess {

struct TrainingSample {
    // Beyond this the score is a mate score: such positions are left out.
    static constexpr int MAX_ABS_SCORE = 4000;

    struct Target {
        float lambda = 0.25f;
        float wdlScale = 250.0f;
        int outputBuckets = 1; // 1: every position uses output layer 0
        InputLayout inputs = InputLayout::plain();
    };

    uint8_t nFeatures = 0;
    uint8_t bucket = 0; // the output layer this position uses
    uint16_t us[32] = {}, them[32] = {};
    float target = 0;

    // Whether r is one to train on: not in check, no capture or promotion
    // as the best move, no mate score.
    static bool wanted(const TrainingRecord& r);
    // The sample of r (one that is wanted).
    static TrainingSample of(const TrainingRecord& r, const Target& t);
};

} // namespace chess
