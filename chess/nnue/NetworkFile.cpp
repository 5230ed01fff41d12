/*
 * Reads and writes network files as a header, the weights and a trailing checksum, with numbers in
 * little-endian order. load reads a file into memory up to a size cap and hands it to parse, which
 * checks the bytes before building a Network and reports a refusal as null with a message in
 * error. serialize writes the same layout that parse reads, so a change to the order or width of a
 * field has to be made in both, along with the offsets parse uses.
 */
#include "chess/nnue/NetworkFile.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "chess/util/RegularFile.hpp"

namespace chess {

namespace {

constexpr char MAGIC[4] = {'Q', 'V', 'N', 'N'};

// Putting the bytes together by shifts gives the same number on a host of either byte order and
// needs no alignment of p.
uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void putI16s(std::string& out, const int16_t* v, int n) {
    for (int i = 0; i < n; i++) {
        const uint16_t u = static_cast<uint16_t>(v[i]);
        out.push_back(static_cast<char>(u));
        out.push_back(static_cast<char>(u >> 8));
    }
}

// Returns the position after the last value read, so that parse can read one section after
// another.
const unsigned char* readI16s(const unsigned char* p, int16_t* v, int n) {
    for (int i = 0; i < n; i++, p += 2)
        v[i] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    return p;
}

// The architecture as the loader's messages spell it, from a file's header
// fields or the engine's own constants.
std::string architectureText(uint32_t inputs, uint32_t hidden, uint32_t buckets, uint32_t activation, uint32_t qa,
                             uint32_t qb, uint32_t scale) {
    std::string text = "(";
    text += std::to_string(inputs) + " -> " + std::to_string(hidden) + ") x 2 -> 1, ";
    text += std::to_string(buckets) + (buckets == 1 ? " output bucket" : " output buckets") + ", activation ";
    text += std::to_string(activation) + ", QA " + std::to_string(qa) + ", QB " + std::to_string(qb);
    text += ", scale " + std::to_string(scale);
    return text;
}

} // namespace

// This is 64-bit FNV-1a. The cast to unsigned char matters where char is signed, since a byte such
// as 0x80 would otherwise change the upper bits of h too.
uint64_t NetworkFile::checksum(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// The layout overrules the requested version: a mirrored layout needs the version that carries a
// map, and a plain one asked for in that version is written as VERSION. SINGLE_OUTPUT_VERSION
// stores only bucket 0's output layer, so the others are lost unless they are copies of it.
std::string NetworkFile::serialize(const Network& net, uint32_t version) {
    if (net.layout.mirrored)
        version = KING_BUCKET_VERSION;
    else if (version == KING_BUCKET_VERSION)
        version = VERSION;
    const int buckets = version == SINGLE_OUTPUT_VERSION ? 1 : Network::OUTPUT_BUCKETS;
    std::string out(MAGIC, 4);
    out.reserve(fileBytes(version, net.layout.kingBuckets));
    putU32(out, version);
    putU32(out, Network::INPUTS);
    putU32(out, Network::HIDDEN);
    putU32(out, ACTIVATION_SCRELU);
    putU32(out, Network::QA);
    putU32(out, Network::QB);
    putU32(out, Network::SCALE);
    if (version != SINGLE_OUTPUT_VERSION)
        putU32(out, static_cast<uint32_t>(buckets));
    // The count lands at offset 36 and the map at 40, where parse looks for them.
    if (version == KING_BUCKET_VERSION) {
        putU32(out, static_cast<uint32_t>(net.layout.kingBuckets));
        out.append(reinterpret_cast<const char*>(net.layout.halfBoard), sizeof(net.layout.halfBoard));
    }
    putI16s(out, net.featureWeights, net.layout.inputs() * Network::HIDDEN);
    putI16s(out, net.featureBias, Network::HIDDEN);
    putI16s(out, net.outputWeights, buckets * 2 * Network::HIDDEN);
    for (int b = 0; b < buckets; b++)
        putU32(out, static_cast<uint32_t>(net.outputBias[b]));
    // The sum covers the header and the weights, and is taken before its own eight bytes are
    // appended, low half first.
    const uint64_t sum = checksum(out);
    putU32(out, static_cast<uint32_t>(sum));
    putU32(out, static_cast<uint32_t>(sum >> 32));
    return out;
}

// Each check prepares the next: the version gives the header's length, the header gives the
// layout, and the layout gives the expected file size.
std::unique_ptr<Network> NetworkFile::parse(std::string_view bytes, std::string& error) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < headerBytes(SINGLE_OUTPUT_VERSION) || bytes.substr(0, 4) != std::string_view(MAGIC, 4)) {
        error = "not a network file (no QVNN header)";
        return nullptr;
    }
    const uint32_t version = readU32(p + 4);
    if (version != SINGLE_OUTPUT_VERSION && version != VERSION && version != KING_BUCKET_VERSION) {
        error = "network file version " + std::to_string(version) + " is not supported (this engine reads versions " +
                std::to_string(SINGLE_OUTPUT_VERSION) + " to " + std::to_string(KING_BUCKET_VERSION) + ")";
        return nullptr;
    }
    // Later versions have longer headers, so the size is checked again before the fields from
    // offset 32 on are read.
    const size_t header = headerBytes(version);
    if (bytes.size() < header) {
        error = "truncated network file: " + std::to_string(bytes.size()) + " bytes, the header alone is " +
                std::to_string(header);
        return nullptr;
    }
    InputLayout layout = InputLayout::plain();
    if (version == KING_BUCKET_VERSION) {
        const uint32_t kingBuckets = readU32(p + 36);
        uint8_t map[32];
        std::memcpy(map, p + 40, sizeof(map));
        // The range is tested while the count is still unsigned; a huge value could turn negative
        // in the cast to int.
        if (kingBuckets < 1 || kingBuckets > uint32_t(InputLayout::MAX_KING_BUCKETS) ||
            !InputLayout::fromMap(static_cast<int>(kingBuckets), map, layout)) {
            error = "network file with " + std::to_string(kingBuckets) +
                    " king buckets or a king square outside them; this engine reads 1 to " +
                    std::to_string(InputLayout::MAX_KING_BUCKETS);
            return nullptr;
        }
    }
    const size_t expected = fileBytes(version, layout.kingBuckets);
    const uint32_t inputs = readU32(p + 8), hidden = readU32(p + 12), activation = readU32(p + 16);
    const uint32_t qa = readU32(p + 20), qb = readU32(p + 24), scale = readU32(p + 28);
    // A version-1 file has one output layer, which the engine shares out.
    const uint32_t buckets = version == SINGLE_OUTPUT_VERSION ? 1 : readU32(p + 32);
    const uint32_t needBuckets = version == SINGLE_OUTPUT_VERSION ? 1 : Network::OUTPUT_BUCKETS;
    // Compared before the file's size, so that a network of another shape is reported as such and
    // not as truncated or oversized.
    if (inputs != Network::INPUTS || hidden != Network::HIDDEN || buckets != needBuckets ||
        activation != ACTIVATION_SCRELU || qa != Network::QA || qb != Network::QB || scale != Network::SCALE) {
        error = "wrong network architecture: " + architectureText(inputs, hidden, buckets, activation, qa, qb, scale) +
                "; this engine needs " +
                architectureText(Network::INPUTS, Network::HIDDEN, needBuckets, ACTIVATION_SCRELU, Network::QA,
                                 Network::QB, Network::SCALE);
        return nullptr;
    }
    // The size must match exactly, which is why the section reads below need no bounds checks of
    // their own.
    if (bytes.size() != expected) {
        error = std::string(bytes.size() < expected ? "truncated" : "oversized") +
                " network file: " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(expected);
        return nullptr;
    }
    const uint64_t stored = uint64_t(readU32(p + expected - 8)) | uint64_t(readU32(p + expected - 4)) << 32;
    if (stored != checksum(bytes.substr(0, expected - 8))) {
        error = "network file checksum mismatch (the file is damaged)";
        return nullptr;
    }
    // Network holds room for 6144 * 512 feature weights, over 6 MB, so it belongs on the heap.
    auto net = std::make_unique<Network>();
    net->layout = layout;
    const unsigned char* q = p + header;
    // The sections follow each other without gaps, so these reads must keep the order in which
    // serialize writes them.
    q = readI16s(q, net->featureWeights, layout.inputs() * Network::HIDDEN);
    q = readI16s(q, net->featureBias, Network::HIDDEN);
    q = readI16s(q, net->outputWeights, static_cast<int>(buckets) * 2 * Network::HIDDEN);
    for (uint32_t b = 0; b < buckets; b++, q += 4)
        net->outputBias[b] = static_cast<int32_t>(readU32(q));
    // The other seven output layers are still zero here, and without the copy would score every
    // position in their buckets as 0.
    if (version == SINGLE_OUTPUT_VERSION)
        net->shareFirstBucket();
    // A matching checksum says only that the bytes are as they were written; weights that are too
    // large could still overflow the int16 accumulators.
    if (!net->withinLimits()) {
        error = "network weights out of range (they could overflow)";
        return nullptr;
    }
    return net;
}

std::unique_ptr<Network> NetworkFile::load(const std::string& path, std::string& error) {
    // A pipe or a device is refused before anything is read from it: a
    // pipe would wait for a writer and /dev/zero would never end.
    std::string why;
    RegularFile file = RegularFile::open(path, O_RDONLY, why);
    if (!file.isOpen()) {
        // This one reason is passed on as it stands; any other becomes the general message.
        error = why == "not a regular file" ? why : "cannot open the file";
        return nullptr;
    }
    // Read at most one byte beyond the largest whole file (one with the
    // most king buckets): a longer one is refused.
    std::string bytes(fileBytes(KING_BUCKET_VERSION, InputLayout::MAX_KING_BUCKETS) + 1, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        // read may return fewer bytes than asked for, so the loop goes on until the end of the
        // file or a full buffer.
        const ssize_t n = ::read(file.descriptor(), bytes.data() + got, bytes.size() - got);
        // A signal interrupted the call before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read the file";
            return nullptr;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Cuts off the unused zero bytes so that parse sees the length actually read. A full buffer is
    // longer than any valid file and fails the size check there.
    bytes.resize(got);
    return parse(bytes, error);
}

} // namespace chess
