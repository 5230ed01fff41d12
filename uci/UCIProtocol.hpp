// UCIProtocol: the UCI command loop.
//
// Reads one command per line, keeps the position the interface has set up
// (the base position of the last accepted "position" command and its moves,
// stored unplayed) and answers through a LineWriter. Everything about
// searching belongs to EngineControl, created on the first "isready",
// "setoption" or "go". A malformed command (bad FEN, a missing token, a bad
// number) is dropped without a reply; what it had already done stays done.
// So is one that finds no memory, except that a "go" always gets its
// "bestmove" and "isready" its "readyok", and "stop", "ponderhit" and
// "quit" need no memory at all.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/nnue/Network.hpp"
#include "uci/BestMoveLine.hpp"
#include "uci/EngineControl.hpp"
#include "uci/LineWriter.hpp"
#include "uci/SearchParams.hpp"

namespace uci {

class UCIProtocol {
public:
    using Defaults = EngineDefaults;

    // Runs the loop on standard input and output. With an empty argument list
    // (entry from the text console) the loop behaves as if "uci" had been
    // received first. defaults: the engine's option defaults.
    static void main(const std::vector<std::string>& args, const Defaults& defaults = Defaults());
    // The same on any streams.
    static void run(std::istream& in, std::ostream& os, bool sendUciFirst, const Defaults& defaults = Defaults());

    explicit UCIProtocol(std::ostream& os, const Defaults& defaults = Defaults());
    // out must outlive the protocol
    explicit UCIProtocol(LineWriter& out, const Defaults& defaults = Defaults());
    ~UCIProtocol(); // a search still running at the end is stopped
    UCIProtocol(const UCIProtocol&) = delete;
    UCIProtocol& operator=(const UCIProtocol&) = delete;

    // Reads lines until end of input, a read error or "quit".
    void mainLoop(std::istream& in);
    // Processes one command line; never throws for malformed commands.
    void handleCommand(const std::string& cmdLine);

    // The line without surrounding white space, split at runs of white space.
    // An empty line gives one empty token.
    static std::vector<std::string> tokenize(const std::string& line);
    // The "go" sub-commands after tokens[0]; nothing when malformed. ponder
    // tells whether "ponder" was among them.
    static std::optional<SearchParams> parseGo(const std::vector<std::string>& tokens, bool& ponder);
    // Option name and value of "setoption", lower case; nothing when a token
    // is missing or the second token does not end in "name".
    static std::optional<std::pair<std::string, std::string>> parseSetOption(const std::vector<std::string>& tokens);

    // The value of "setoption" in its own letter case (a file name).
    static std::string setOptionRawValue(const std::vector<std::string>& tokens);
    // What "d" prints: the board diagram, then "Fen: ", "Key: " (the hash
    // key), "Polyglot key: " and "Checkers:" with the checking pieces'
    // squares.
    static std::vector<std::string> boardLines(const chess::Position& pos);
    // What "eval" prints: the evaluation's terms for each side and the
    // total, then, given a network, "Neural: " with its score for the side
    // to move and the network's name.
    static std::vector<std::string> evalLines(const chess::Position& pos, const chess::Network* net = nullptr,
                                              const std::string& netName = "");
    // The base position with the stored moves played, up to the first
    // illegal one, as the next search would start from it.
    chess::Position currentPosition() const;

    // Read access for tests.
    const chess::Position& position() const { return pos; }
    const std::vector<chess::Move>& moveList() const { return moves; }
    bool quitRequested() const { return quit; }
    bool chess960() const { return chess960Mode; }
    EngineControl* engineControl() { return engine.get(); }

    // The reply to "uci": identity, the options with their defaults, "uciok".
    // Without an argument that of the classic engine.
    static const std::vector<std::string>& uciReply();
    static std::vector<std::string> uciReply(const Defaults& defaults);

private:
    void setChess960(bool on);
    void initEngine();
    void handlePosition(const std::vector<std::string>& tokens);
    // "go": handed to the engine, which answers it; a "go" that finds no
    // memory before that is answered here.
    void handleGo(const std::string& cmdLine);
    // "bestmove" with the first legal move of the position, for a "go" the
    // engine never got.
    void answerWithoutEngine();

    std::unique_ptr<LineWriter> ownOut;
    LineWriter& out;
    chess::Position pos;
    std::vector<chess::Move> moves;
    // UCI_Chess960: positions are read as Chess960 ones, castling goes over
    // the wire as the king taking its rook. The last position's FEN is kept
    // so that turning the option over reads it again in the new mode.
    bool chess960Mode = false;
    std::string posFEN;
    Defaults defaults;
    std::unique_ptr<EngineControl> engine;
    BestMoveLine answerText; // command thread only
    bool quit = false;
};

} // namespace uci
