/*
 * Parses the built-in network bytes once and hands the same shared, read-only object to each
 * caller.
 */
#include "chess/nnue/EmbeddedNetwork.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "chess/nnue/NetworkFile.hpp"

namespace chess {

#ifdef QUORVEX_EMBEDDED_NETWORK
std::string_view resource_network();
#endif

std::shared_ptr<const Network> embeddedNetwork() {
    // A static local is initialised once even with concurrent first calls. A null result is kept
    // too, so a failed parse is reported once and not retried.
    static const std::shared_ptr<const Network> net = []() -> std::shared_ptr<const Network> {
#ifdef QUORVEX_EMBEDDED_NETWORK
        std::string error;
        std::shared_ptr<const Network> n = NetworkFile::parse(resource_network(), error);
        if (!n)
            std::fprintf(stderr, "built-in network: %s\n", error.c_str());
        return n;
#else
        return nullptr;
#endif
    }();
    return net;
}

} // namespace chess
