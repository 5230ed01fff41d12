/*
 * Turns stored game records into training samples. wanted filters on flags and score alone; of
 * then converts a record in two walks over its pieces, because a feature index needs the king
 * square of its view, known only once the first walk is done.
 */
#include "tools/training/TrainingSample.hpp"

#include <cmath>
#include <cstdlib>

#include "chess/board/Piece.hpp"
#include "chess/nnue/Network.hpp"

namespace chess {

bool TrainingSample::wanted(const TrainingRecord& r) {
    return (r.flags & (TrainingRecord::IN_CHECK | TrainingRecord::NOISY_BEST)) == 0 &&
           std::abs(static_cast<int>(r.score)) <= MAX_ABS_SCORE;
}

TrainingSample TrainingSample::of(const TrainingRecord& r, const Target& t) {
    TrainingSample s;
    const bool white = r.whiteToMove();
    int king[2] = {0, 0}; // White's, Black's
    r.forEachPiece([&](int sq, int piece) {
        if (piece == Piece::WKING || piece == Piece::BKING)
            king[piece == Piece::WKING ? 0 : 1] = sq;
    });
    const int ourKing = king[white ? 0 : 1], theirKing = king[white ? 1 : 0];
    r.forEachPiece([&](int sq, int piece) {
        if (piece < 1 || piece > 12 || s.nFeatures == 32)
            return;
        s.us[s.nFeatures] = static_cast<uint16_t>(t.inputs.featureIndex(white, piece, sq, ourKing));
        s.them[s.nFeatures] = static_cast<uint16_t>(t.inputs.featureIndex(!white, piece, sq, theirKing));
        s.nFeatures++;
    });
    s.bucket = static_cast<uint8_t>(t.outputBuckets == 1 ? 0 : Network::outputBucket(s.nFeatures));
    // The record is from White's side; the network scores for the side to move.
    const float score = static_cast<float>(white ? r.score : -r.score);
    const float result = (white ? r.result : 2 - r.result) / 2.0f;
    // With the default Target, Black to move, score 250 and result 2 (White won): score becomes
    // -250, its sigmoid about 0.269 and result 0, so target is 0.75 * 0.269, about 0.202.
    s.target = (1 - t.lambda) / (1 + std::exp(-score / t.wdlScale)) + t.lambda * result;
    return s;
}

} // namespace chess
