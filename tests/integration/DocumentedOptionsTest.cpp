// The option list the README and the manual page show, each against what the
// program itself answers to "uci": an option added, renamed, moved or given
// another default fails here until both texts say so too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/ChildProcess.hpp"

using namespace std::chrono_literals;

namespace {

// The web address the texts show; a build may set another one.
const std::string documentedAbout = "https://www.example.org/quorvex";

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The program's answer to "uci", "id" lines to "uciok", with the build's web
// address put back to the one the texts show.
std::vector<std::string> uciReply() {
    ChildProcess chess(CHESS_BINARY, {"uci"});
    chess.send("uci");
    auto lines = chess.readUntil("uciok", 120s);
    chess.send("quit");
    EXPECT_EQ(chess.wait(120s), 0);
    if (!lines) {
        ADD_FAILURE() << "no uciok";
        return {};
    }
    const std::string about = QUORVEX_ENGINE_ABOUT;
    for (std::string& l : *lines)
        if (const size_t at = l.find(about); at != std::string::npos && about != documentedAbout)
            l.replace(at, about.size(), documentedAbout);
    return *lines;
}

std::vector<std::string> optionLines(const std::vector<std::string>& reply) {
    std::vector<std::string> options;
    for (const std::string& l : reply)
        if (l.rfind("option name ", 0) == 0)
            options.push_back(l);
    return options;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// The README's fenced block that ends with "uciok".
std::vector<std::string> readmeBlock(const std::vector<std::string>& readme) {
    std::vector<std::string> block;
    bool inBlock = false;
    for (const std::string& l : readme) {
        if (l.rfind("```", 0) == 0) {
            if (inBlock && !block.empty() && block.back() == "uciok")
                return block;
            inBlock = !inBlock;
            block.clear();
        } else if (inBlock) {
            block.push_back(l);
        }
    }
    return {};
}

// A roff line's text: the request (".B ") off and the escapes this page uses
// resolved.
std::string roffText(std::string line) {
    if (line.rfind(".B ", 0) == 0)
        line = line.substr(3);
    std::string out;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            if (e == '-' || e == '\\')
                out += e;
            else if (e == 'e')
                out += '\\';
            continue; // \% and \& only mark places
        }
        out += line[i];
    }
    return out;
}

// The options section of the manual page as "option name ..." lines: each
// entry is ".TP", ".B name", ".B type ...".
std::vector<std::string> manOptions(const std::vector<std::string>& page) {
    std::vector<std::string> options;
    size_t i = 0;
    while (i < page.size() && page[i] != ".SS Options")
        i++;
    for (; i < page.size() && page[i].rfind(".SH", 0) != 0; i++)
        if (page[i] == ".TP" && i + 2 < page.size())
            options.push_back("option name " + roffText(page[i + 1]) + " " + roffText(page[i + 2]));
    return options;
}

} // namespace

TEST(DocumentedOptions, ReadmeAndManualPageShowTheUciReply) {
    const std::vector<std::string> reply = uciReply();
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply.front().rfind("id name ", 0), 0u) << reply.front();

    const std::vector<std::string> readme = readmeBlock(fileLines(QUORVEX_SOURCE_DIR "/README.md"));
    EXPECT_EQ(joined(readme), joined(reply)) << "README.md's block of the uci reply";

    const std::vector<std::string> options = optionLines(reply);
    EXPECT_GE(options.size(), 10u);
    EXPECT_EQ(joined(manOptions(fileLines(QUORVEX_SOURCE_DIR "/man/chess.6"))), joined(options))
        << "man/chess.6's options";
}
