// NetworkFile: the file format of the neural evaluation's weights.
//
// Layout, all little-endian:
//   0   magic "QVNN"
//   4   u32 format version (1, 2 or 3)
//   8   u32 inputs (768), u32 hidden (512), u32 activation (1: squared
//       clipped ReLU), u32 QA, u32 QB, u32 SCALE
//   32  versions 2 and 3: u32 output buckets (8)
//   36  version 3 only: u32 king buckets N (1..8), then 32 bytes, the king
//       bucket of each half-board square (index rank * 4 + file - 4, files
//       e-h, from the view's own side; InputLayout)
//   then int16 feature weights [inputs][hidden], int16 feature biases
//       [hidden], int16 output weights [buckets][2][hidden], int32 output
//       biases [buckets], where version 1 has a single output layer and
//       version 3 has N * 768 inputs, bucket by bucket
//   end u64 checksum: FNV-1a over every byte before it
// A version-1 network has its output layer in every bucket, so the files of
// networks trained with one output layer keep the layout they always had.
// Versions 1 and 2 have the plain input layout, version 3 the king-bucketed
// one (mirrored to files e-h), so every older file loads and scores as it
// did.
// A file is accepted only whole: the exact length, this architecture, a
// matching checksum and weights within the network's limits. Anything else
// is refused with a message that says what is wrong, and nothing changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chess/nnue/Network.hpp"

namespace chess {

class NetworkFile {
public:
    static constexpr uint32_t SINGLE_OUTPUT_VERSION = 1;
    static constexpr uint32_t VERSION = 2;
    static constexpr uint32_t KING_BUCKET_VERSION = 3;
    static constexpr uint32_t ACTIVATION_SCRELU = 1;
    static constexpr size_t headerBytes(uint32_t version) {
        return version == SINGLE_OUTPUT_VERSION ? 32 : version == VERSION ? 36 : 72;
    }
    // kingBuckets counts in version 3 only.
    static constexpr size_t fileBytes(uint32_t version, int kingBuckets = 1) {
        const size_t buckets = version == SINGLE_OUTPUT_VERSION ? 1 : Network::OUTPUT_BUCKETS;
        const size_t inputs = size_t(version == KING_BUCKET_VERSION ? kingBuckets : 1) * Network::INPUTS;
        return headerBytes(version) + 2 * (inputs * Network::HIDDEN + Network::HIDDEN) +
               buckets * (2 * 2 * Network::HIDDEN + 4) + 8;
    }

    // The network in bytes, or null with the reason in error.
    static std::unique_ptr<Network> parse(std::string_view bytes, std::string& error);
    // The same for a file, or null when it cannot be read.
    static std::unique_ptr<Network> load(const std::string& path, std::string& error);
    // The file's bytes for net in the given version; version 1 holds bucket
    // 0's output layer only, so it is for a network whose buckets share it.
    // A king-bucketed network is always written in version 3.
    static std::string serialize(const Network& net, uint32_t version = VERSION);

    static uint64_t checksum(std::string_view bytes);
};

} // namespace chess
