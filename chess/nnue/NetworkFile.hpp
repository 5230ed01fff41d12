// NetworkFile: the file format of the neural evaluation's weights.
//
// Layout, all little-endian:
//   0   magic "QVNN"
//   4   u32 format version (1)
//   8   u32 inputs (768), u32 hidden (512), u32 activation (1: squared
//       clipped ReLU), u32 QA, u32 QB, u32 SCALE
//   32  int16 feature weights [inputs][hidden], int16 feature biases
//       [hidden], int16 output weights [2][hidden], int32 output bias
//   end u64 checksum: FNV-1a over every byte before it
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
    static constexpr uint32_t VERSION = 1;
    static constexpr uint32_t ACTIVATION_SCRELU = 1;
    static constexpr size_t HEADER_BYTES = 32;
    static constexpr size_t PAYLOAD_BYTES =
        2 * (Network::INPUTS * Network::HIDDEN + Network::HIDDEN + 2 * Network::HIDDEN) + 4;
    static constexpr size_t FILE_BYTES = HEADER_BYTES + PAYLOAD_BYTES + 8;

    // The network in bytes, or null with the reason in error.
    static std::unique_ptr<Network> parse(std::string_view bytes, std::string& error);
    // The same for a file, or null when it cannot be read.
    static std::unique_ptr<Network> load(const std::string& path, std::string& error);
    // The file's bytes for net.
    static std::string serialize(const Network& net);

    static uint64_t checksum(std::string_view bytes);
};

} // namespace chess
