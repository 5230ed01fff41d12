// Fuzz target: network files. NetworkFile::parse must refuse what is not a
// whole, undamaged network of this architecture with a message, and what it
// accepts must write back to the same bytes, keep its weights within the
// limits and evaluate positions within the score bound. The first input
// byte chooses the input: the bytes as a file (odd), or edits to a valid
// file (even), as (offset, value) pairs of 3 + 1 bytes, with the checksum
// made right again when the second byte is odd, so that the checks behind
// the checksum are reached too; the second byte's next bits pick the file's
// version (single output, bucketed, or king-bucketed).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/nnue/NetworkFile.hpp"

using namespace chess;

namespace {

const Network& randomNetwork() {
    static const std::unique_ptr<Network> net = [] {
        auto net = std::make_unique<Network>();
        uint32_t x = 12345;
        auto next = [&x](int limit) {
            x = x * 1664525u + 1013904223u;
            return static_cast<int16_t>(static_cast<int>((x >> 8) % static_cast<uint32_t>(2 * limit + 1)) - limit);
        };
        for (int16_t& w : net->featureWeights)
            w = next(300);
        for (int16_t& b : net->featureBias)
            b = next(300);
        for (int16_t& w : net->outputWeights)
            w = next(Network::OUTPUT_LIMIT);
        for (int32_t& b : net->outputBias)
            b = next(10000);
        return net;
    }();
    return *net;
}

// A valid file of each version: the bucketed one, the single output layer
// that the engine shares out to every bucket, and the king-bucketed one.
const std::string& validFile(int kind) {
    static const std::string bucketed = NetworkFile::serialize(randomNetwork());
    static const std::string single = NetworkFile::serialize(randomNetwork(), NetworkFile::SINGLE_OUTPUT_VERSION);
    static const std::string kingBuckets = [] {
        auto net = std::make_unique<Network>(randomNetwork());
        InputLayout::standard(4, net->layout);
        return NetworkFile::serialize(*net);
    }();
    return kind == 1 ? single : kind == 2 ? kingBuckets : bucketed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::string bytes;
    if (data[0] & 1) {
        bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        bytes = validFile((data[1] >> 1) % 3);
        for (size_t i = 2; i + 4 <= size && i < 2 + 4 * 64; i += 4) {
            const size_t at =
                (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % (bytes.size() + 1);
            if (at == bytes.size())
                bytes.resize(bytes.size() - (data[i + 3] % 64 + 1) % bytes.size());
            else
                bytes[at] = static_cast<char>(data[i + 3]);
        }
        if ((data[1] & 1) && bytes.size() >= 8) {
            const uint64_t sum = NetworkFile::checksum(std::string_view(bytes).substr(0, bytes.size() - 8));
            for (int k = 0; k < 8; k++)
                bytes[bytes.size() - 8 + k] = static_cast<char>(sum >> (8 * k));
        }
    }
    std::string error;
    const std::unique_ptr<Network> net = NetworkFile::parse(bytes, error);
    if (!net) {
        FUZZ_CHECK(!error.empty(), "refused without a message");
        return 0;
    }
    const uint32_t version = static_cast<uint8_t>(bytes[4]);
    FUZZ_CHECK(bytes.size() == NetworkFile::fileBytes(version, net->layout.kingBuckets),
               "accepted a file of the wrong length");
    FUZZ_CHECK(net->withinLimits(), "accepted weights beyond the limits");
    FUZZ_CHECK(NetworkFile::serialize(*net, version) == bytes, "accepted bytes that do not write back the same");
    const char* fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"};
    Accumulators acc(*net);
    for (const char* fen : fens) {
        const Position pos = TextIO::readFEN(fen);
        acc.reset(pos);
        const int score = acc.evaluate(pos);
        FUZZ_CHECK(score >= -Network::MAX_SCORE && score <= Network::MAX_SCORE, std::string("score of ") + fen);
    }
    // A king move that changes its bucket and mirror side in the 4-bucket
    // map: the refresh gives what a full recompute gives.
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    acc.reset(pos);
    const Move castle = *TextIO::uciStringToMove("e1c1");
    acc.push(pos, castle);
    UndoInfo ui;
    pos.makeMove(castle, ui);
    FUZZ_CHECK(acc.evaluate(pos) == Accumulators::evaluateFromScratch(*net, pos), "refreshed view after a king move");
    return 0;
}
