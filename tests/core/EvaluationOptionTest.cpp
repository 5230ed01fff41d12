// The Evaluation and EvalFile options: which evaluation the search uses,
// and a network file that cannot be used leaves everything as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "chess/board/TextIO.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/EngineControl.hpp"

using namespace chess;
using uci::EngineControl;

namespace {

// A network that gives the side to move the same score everywhere.
std::unique_ptr<Network> constantNetwork(int bias) {
    auto net = std::make_unique<Network>();
    std::fill(std::begin(net->featureWeights), std::end(net->featureWeights), int16_t(0));
    std::fill(std::begin(net->featureBias), std::end(net->featureBias), int16_t(0));
    std::fill(std::begin(net->outputWeights), std::end(net->outputWeights), int16_t(0));
    std::fill(std::begin(net->outputBias), std::end(net->outputBias), bias);
    return net;
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string namedPipe(const std::string& name) {
    const std::string path = testing::TempDir() + name;
    std::remove(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// The score of the last "info depth 1 ... score cp N" line.
std::string depthOneScore(LineCapture& out, EngineControl& ec) {
    out.clear();
    uci::SearchParams p;
    p.depth = 1;
    ec.startSearch(TextIO::readFEN(TextIO::startPosFEN), {}, p);
    EXPECT_TRUE(out.waitFor("bestmove"));
    ec.stopSearch();
    std::string score;
    for (const std::string& l : out.matching("info depth 1 "))
        if (const size_t at = l.find(" score cp "); at != std::string::npos)
            score = l.substr(at + 10, l.find(' ', at + 10) - at - 10);
    return score;
}

} // namespace

TEST(EvaluationOption, NeuralSearchesWithTheLoadedNetwork) {
    LineCapture out;
    EngineControl ec(out);
    const std::string classic = depthOneScore(out, ec);
    ASSERT_FALSE(classic.empty());

    const auto net = constantNetwork(20000);
    int16_t zero[Network::HIDDEN] = {};
    const int constant = net->output(zero, zero, 0); // for the side to move: -constant at the root
    ASSERT_NE(std::to_string(-constant), classic);
    ec.setOption("evalfile", writeFile("constant.nnue", NetworkFile::serialize(*net)));
    EXPECT_EQ(depthOneScore(out, ec), classic) << "EvalFile alone changes nothing";
    ec.setOption("evaluation", "neural");
    EXPECT_EQ(depthOneScore(out, ec), std::to_string(-constant));

    // Files that cannot be used are refused with a reason; the network stays.
    std::string truncated = NetworkFile::serialize(*constantNetwork(0));
    truncated.resize(truncated.size() - 1);
    const std::pair<std::string, const char*> bad[] = {
        {writeFile("truncated.nnue", truncated), "truncated"},
        {testing::TempDir() + "missing.nnue", "cannot open"},
        {writeFile("text.nnue", "not a network"), "not a network file"},
        // Neither a pipe (opening it would wait for a writer for ever) nor
        // a directory or a device that never ends.
        {namedPipe("pipe.nnue"), "not a regular file"},
        {testing::TempDir(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& [path, reason] : bad) {
        out.clear();
        ec.setOption("evalfile", path);
        const auto info = out.matching("info string Cannot use network file " + path + ": ");
        ASSERT_EQ(info.size(), 1u) << path;
        EXPECT_NE(info[0].find(reason), std::string::npos) << info[0];
        EXPECT_EQ(depthOneScore(out, ec), std::to_string(-constant)) << path;
    }
    ec.setOption("evaluation", "classic");
    EXPECT_EQ(depthOneScore(out, ec), classic);
}
