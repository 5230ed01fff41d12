// Network: the weights of the neural evaluation and the arithmetic that
// turns two accumulators into a score.
//
// Architecture: (768 -> 512) x 2 -> 1, with 8 output buckets. Each side has
// its own view of the board, 768 inputs of which one is set per piece: (own
// colour: 0..5, the other colour: 6..11, kinds in the order K Q R B N P) x 64
// + square, with Black's view mirrored top to bottom (square ^ 56), so both
// sides see the same features for mirrored positions. A king-bucketed
// network has those 768 inputs once per bucket of its view's own king
// square, mirrored to keep that king on files e-h (layout; InputLayout
// says which input a piece sets). The feature layer
// (weights shared by both views) gives one 512-wide accumulator per view; the
// output layer takes the side to move's accumulator, then the other side's,
// each through a squared clipped ReLU (clamp to 0..QA, squared). There is one
// output layer per band of material (OUTPUT_BUCKETS bands of four men, kings
// counted), so that an ending is weighed apart from a middlegame for the cost
// of an index; a network trained with a single output layer has it copied
// into every bucket and scores as it did.
//
// Quantisation: feature weights and biases are int16 scaled by QA, output
// weights int16 scaled by QB, the output bias int32 scaled by QA * QB. The
// output sum is divided by QA once (for the square) and the result scaled by
// SCALE / (QA * QB) to centipawns. Weights the loader accepts are bounded
// (FEATURE_LIMIT, OUTPUT_LIMIT) so that no accumulator or sum can overflow.
//
// Data layout: featureWeights is [feature][hidden], so that a piece's column
// of 512 weights is contiguous, with room for the most king buckets and the
// first layout.inputs() features in use; outputWeights is [bucket][side to move,
// other][hidden] and outputBias [bucket].
#pragma once

#include <algorithm>
#include <cstdint>

#include "chess/nnue/InputLayout.hpp"

namespace chess {

struct Network {
    static constexpr int INPUTS = 768;
    static constexpr int HIDDEN = 512;
    static constexpr int QA = 255;
    static constexpr int QB = 64;
    static constexpr int SCALE = 400;
    static constexpr int OUTPUT_BUCKETS = 8;
    // 32 features of this size plus a bias of this size still fit int16.
    static constexpr int FEATURE_LIMIT = 992;
    // With this, an output product (at most QA in the activation) fits int16.
    static constexpr int OUTPUT_LIMIT = 127;
    static constexpr int OUTPUT_BIAS_LIMIT = 1 << 24;
    // Scores stay within this, clear of the search's mate scores.
    static constexpr int MAX_SCORE = 15000;

    static constexpr int MAX_FEATURES = InputLayout::MAX_KING_BUCKETS * INPUTS;

    InputLayout layout; // the plain one unless the file says otherwise
    alignas(64) int16_t featureWeights[MAX_FEATURES * HIDDEN];
    alignas(64) int16_t featureBias[HIDDEN];
    alignas(64) int16_t outputWeights[OUTPUT_BUCKETS * 2 * HIDDEN];
    int32_t outputBias[OUTPUT_BUCKETS];

    // The input of piece (a Piece code, not EMPTY) on square for the view
    // of White (whiteView) or Black in the plain layout.
    static constexpr int featureIndex(bool whiteView, int piece, int square) {
        return InputLayout::plainIndex(whiteView, piece, square);
    }

    // The output bucket of a position with this many men (2..32) on the
    // board.
    static constexpr int outputBucket(int men) { return std::clamp((men - 2) / 4, 0, OUTPUT_BUCKETS - 1); }

    // Score in centipawns, through the output layer `bucket`, for the side
    // whose accumulator is `us`, within +-MAX_SCORE.
    int output(const int16_t* us, const int16_t* them, int bucket) const;
    // Gives every bucket bucket 0's output layer: what a network trained
    // with one output layer means.
    void shareFirstBucket();
    // Whether every weight in use lies within the limits above.
    bool withinLimits() const;
};

} // namespace chess
