/*
 * Turns a key, a nonce and a counter into a stream of 32-bit words. A draw takes the next word of
 * the buffer; once all 16 are spent, refill lays out the input, runs the block function into the
 * buffer and advances the counter. The constructors and reseed set used to 16, which marks the
 * buffer as spent, so the next draw computes a block under the current key.
 */
#include "chess/util/SecureRandom.hpp"

#include <random>

namespace chess {

namespace {

// n must stay within 1 to 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline void quarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    a += b;
    d ^= a;
    d = rotl(d, 16);
    c += d;
    b ^= c;
    b = rotl(b, 12);
    a += b;
    d ^= a;
    d = rotl(d, 8);
    c += d;
    b ^= c;
    b = rotl(b, 7);
}

} // namespace

SecureRandom::SecureRandom() : nonce(0), counter(0), used(16) {
    std::random_device rd;
    for (uint32_t& k : key)
        k = rd();
    nonce = (static_cast<uint64_t>(rd()) << 32) | rd();
}

SecureRandom::SecureRandom(const uint32_t key_[8], uint64_t nonce_, uint64_t counter_)
    : nonce(nonce_), counter(counter_), used(16) {
    for (int i = 0; i < 8; i++)
        key[i] = key_[i];
}

void SecureRandom::inputState(uint32_t in[16], uint64_t words12, uint64_t words14) const {
    // "expand 32-byte k", then the key, then two 64-bit words low half first.
    in[0] = 0x61707865;
    in[1] = 0x3320646e;
    in[2] = 0x79622d32;
    in[3] = 0x6b206574;
    for (int i = 0; i < 8; i++)
        in[4 + i] = key[i];
    in[12] = static_cast<uint32_t>(words12);
    in[13] = static_cast<uint32_t>(words12 >> 32);
    in[14] = static_cast<uint32_t>(words14);
    in[15] = static_cast<uint32_t>(words14 >> 32);
}

void SecureRandom::reseed(uint64_t value) {
    // Fold the value into the key through the block function, so that the
    // new key depends on all of the old one and on the value.
    uint32_t in[16], out[16];
    // The all ones stand where refill puts the nonce, which keeps this input apart from the
    // keystream's blocks for any other nonce.
    inputState(in, value, ~uint64_t(0));
    block(in, out);
    for (int i = 0; i < 8; i++)
        key[i] = out[i] ^ out[8 + i];
    // Counting can restart because the key has changed; marking the buffer spent drops words made
    // under the old key.
    counter = 0;
    used = 16;
}

void SecureRandom::block(const uint32_t in[16], uint32_t out[16]) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++)
        x[i] = in[i];
    for (int r = 0; r < 10; r++) {
        // Four columns, then four diagonals: each pass is two rounds, so ten passes make 20.
        quarterRound(x[0], x[4], x[8], x[12]);
        quarterRound(x[1], x[5], x[9], x[13]);
        quarterRound(x[2], x[6], x[10], x[14]);
        quarterRound(x[3], x[7], x[11], x[15]);
        quarterRound(x[0], x[5], x[10], x[15]);
        quarterRound(x[1], x[6], x[11], x[12]);
        quarterRound(x[2], x[7], x[8], x[13]);
        quarterRound(x[3], x[4], x[9], x[14]);
    }
    // Without adding the input back, the rounds could be run backwards from the output to the key.
    for (int i = 0; i < 16; i++)
        out[i] = x[i] + in[i];
}

void SecureRandom::refill() {
    uint32_t in[16];
    inputState(in, counter, nonce);
    block(in, buf);
    counter++;
    used = 0;
}

SecureRandom::result_type SecureRandom::operator()() {
    if (used >= 16)
        refill();
    return buf[used++];
}

} // namespace chess
