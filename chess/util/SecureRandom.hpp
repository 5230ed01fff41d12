// SecureRandom: a random bit generator of cryptographic quality.
//
// The ChaCha20 block function (20 rounds) run in counter mode: the state is a
// 256-bit key, a 64-bit block counter and a 64-bit nonce; each block yields 16
// output words, handed out in order. The default constructor keys it from
// std::random_device; reseed mixes further entropy (for example the time) into
// the key. It satisfies UniformRandomBitGenerator, so the standard
// distributions draw from it without bias. Not thread-safe: callers that share
// one generator serialise their draws.
#pragma once

#include <cstdint>
#include <limits>

namespace chess {

class SecureRandom {
public:
    using result_type = uint32_t;

    SecureRandom();
    SecureRandom(const uint32_t key[8], uint64_t nonce, uint64_t counter = 0);

    // Mixes value into the key and restarts the keystream.
    void reseed(uint64_t value);

    result_type operator()();
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    // One ChaCha20 block of the given input state (exposed for tests).
    static void block(const uint32_t in[16], uint32_t out[16]);

private:
    uint32_t key[8];
    uint64_t nonce;
    uint64_t counter;
    uint32_t buf[16];
    int used; // words of buf already handed out

    void refill();
    // The block function's input: the constants, the key, and words 12-13
    // and 14-15 (the block counter and the nonce, or a reseed's value and
    // all ones).
    void inputState(uint32_t in[16], uint64_t words12, uint64_t words14) const;
};

} // namespace chess
