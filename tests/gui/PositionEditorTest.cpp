// The position editor: which positions it refuses and why, and setting a
// position up with the palette, drags and the side controls, into the game.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

#include <gtest/gtest.h>

#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/TextIO.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessController.hpp"
#include "gui/PositionEditor.hpp"
#include "gui/PositionRules.hpp"

using chess::Piece;
using chess::Position;
using chess::TextIO;
using gui::PositionRules;

namespace {

int sq(const char* name) { return TextIO::getSquare(name); }

// A position from a piece list, without the FEN reader's own checks.
Position build(std::initializer_list<std::pair<const char*, int>> pieces, bool whiteToMove = true, int castleMask = 0,
               int ep = -1) {
    Position p;
    for (const auto& [square, piece] : pieces)
        p.setPiece(sq(square), piece);
    p.setWhiteMove(whiteToMove);
    // The mask holds one bit for each castling right, shifted by the Position constant, so 1 <<
    // Position::H1_CASTLE grants White's short castling alone. The defaults, 0 and -1, mean no
    // castling right and no en passant square.
    p.setCastleMask(castleMask);
    p.setEpSquare(ep);
    return p;
}

} // namespace

// The texts are compared whole, so rewording a refusal in PositionRules means changing it here
// too.
TEST(PositionRulesTest, RefusesWhatCannotBePlayedAndSaysWhy) {
    // The kings stand on their first squares because the castling rows need them there. Sharing
    // the open e-file also lets a rook on e4 check e8 with nothing in between.
    const std::pair<const char*, int> wk{"e1", Piece::WKING}, bk{"e8", Piece::BKING};
    struct Case {
        const char* name;
        Position pos;
        const char* problem; // empty: playable
    };
    // The e4 rook appears twice: with White to move Black's king could be taken, so it is refused;
    // with Black to move it is an ordinary check. For en passant the side to move fixes the rank.
    // White taking on d6 needs a black pawn on d5 with d6 and d7 empty; Black taking on e3 needs a
    // white pawn on e4 with e3 and e2 empty.
    const Case cases[] = {
        {"two kings", build({wk, bk}), ""},
        {"no white king", build({bk}), "White has no king"},
        {"no black king", build({wk}), "Black has no king"},
        {"two white kings", build({wk, bk, {"a1", Piece::WKING}}), "White has more than one king"},
        {"pawn on the first rank", build({wk, bk, {"c1", Piece::WPAWN}}),
         "A pawn cannot stand on the first or last rank (c1)"},
        {"pawn on the last rank", build({wk, bk, {"h8", Piece::BPAWN}}),
         "A pawn cannot stand on the first or last rank (h8)"},
        {"side not to move in check", build({wk, bk, {"e4", Piece::WROOK}}),
         "Black is in check, but it is White's move"},
        {"side to move in check is fine", build({wk, bk, {"e4", Piece::WROOK}}, false), ""},
        {"castling with the king and rook home", build({wk, bk, {"h1", Piece::WROOK}}, true, 1 << Position::H1_CASTLE),
         ""},
        {"castling without the rook", build({wk, bk}, true, 1 << Position::H1_CASTLE),
         "White's short castling needs the king and the rook on their first squares"},
        {"black long castling, king moved",
         build({{"d8", Piece::BKING}, wk, {"a8", Piece::BROOK}}, true, 1 << Position::A8_CASTLE),
         "Black's long castling needs the king and the rook on their first squares"},
        {"en passant after a double step",
         build({wk, bk, {"d5", Piece::BPAWN}, {"e5", Piece::WPAWN}}, true, 0, sq("d6")), ""},
        {"en passant without the pawn", build({wk, bk, {"e5", Piece::WPAWN}}, true, 0, sq("d6")),
         "No pawn can be taken en passant on d6"},
        {"en passant on the wrong rank", build({wk, bk, {"d4", Piece::BPAWN}}, true, 0, sq("d5")),
         "No pawn can be taken en passant on d5"},
        {"en passant for black after a double step",
         build({wk, bk, {"e4", Piece::WPAWN}, {"d4", Piece::BPAWN}}, false, 0, sq("e3")), ""},
        // The pawn cannot have come from a square that is taken, nor passed
        // over one.
        {"en passant, the pawn's first square taken",
         build({wk, bk, {"d5", Piece::BPAWN}, {"e5", Piece::WPAWN}, {"d7", Piece::BKNIGHT}}, true, 0, sq("d6")),
         "No pawn can be taken en passant on d6"},
        {"en passant for black, the pawn's first square taken",
         build({wk, bk, {"e4", Piece::WPAWN}, {"d4", Piece::BPAWN}, {"e2", Piece::WBISHOP}}, false, 0, sq("e3")),
         "No pawn can be taken en passant on e3"},
        {"en passant onto a taken square",
         build({wk, bk, {"d5", Piece::BPAWN}, {"e5", Piece::WPAWN}, {"d6", Piece::BKNIGHT}}, true, 0, sq("d6")),
         "No pawn can be taken en passant on d6"},
    };
    // EXPECT lets the remaining rows run after a failure, and the row's name tells which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(PositionRules::problem(c.pos), c.problem) << c.name;
}

// Two sessions in one window: the first is accepted and checked in the game, the second is
// cancelled. Each step builds on the board left by the one before, so the order matters.
TEST(PositionEditorTest, SetsUpAPositionAndRefusesABadOne) {
    // The window reads its saved settings when it starts, so they are emptied first, and again at
    // the end to leave nothing for other tests.
    QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).clear();
    gui::AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    w.thinkingTimeSlider()->setValue(60);
    w.openPositionEditor();
    // This pointer is used for both sessions, so the dialog must outlive accept() and be the same
    // object when reopened.
    gui::PositionEditor* e = w.positionEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(TextIO::toFEN(e->position()), TextIO::startPosFEN); // it starts from the game's position

    // Both kings are missing now, but a single problem is shown, White's first.
    e->clear();
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "White has no king");
    e->accept();
    EXPECT_TRUE(e->isVisible()) << "a position without kings is not taken";
    // The chosen piece stays in hand until another is chosen, and each click applies it to a
    // square.
    e->choosePiece(Piece::WKING);
    e->clickSquare(sq("g1"));
    e->choosePiece(Piece::BKING);
    e->clickSquare(sq("g8"));
    e->choosePiece(Piece::WROOK);
    e->clickSquare(sq("a2"));
    e->dragPiece(sq("a2"), sq("a7")); // moved on the board
    e->choosePiece(Piece::WPAWN);
    e->clickSquare(sq("h8"));
    EXPECT_TRUE(e->problemLabel()->text().contains("first or last rank"));
    // The white pawn is still the chosen piece, so this click clears h8 and the problem goes with
    // it.
    e->clickSquare(sq("h8")); // the same piece again takes it away
    e->choosePiece(Piece::BKNIGHT);
    e->clickSquare(sq("c6"));
    // A target of -1 stands for anywhere outside the board, and the knight is removed, not put
    // back on c6.
    e->dragPiece(sq("c6"), -1); // dragged off the board
    e->blackToMoveButton()->setChecked(true);
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "");
    e->accept();
    EXPECT_FALSE(e->isVisible());
    // Read from the controller's game, not the editor, to prove that accept() handed the position
    // over. R7 is the rook dragged to a7; the pawn and the knight have left no trace.
    EXPECT_EQ(TextIO::toFEN(w.controller().getGame().pos), "6k1/R7/8/8/8/8/8/6K1 b - - 0 1");

    // Castling and en passant from the side controls, and the start position.
    w.openPositionEditor();
    e->startPosition();
    EXPECT_EQ(TextIO::toFEN(e->position()), TextIO::startPosFEN);
    // This is Black's long castling, so KQkq becomes KQk in the FEN below.
    e->castleBox(Position::A8_CASTLE)->setChecked(false);
    // A drag edits the board and plays no move: the turn does not pass and no en passant square
    // appears, so both are set by hand next.
    e->dragPiece(sq("e2"), sq("e4"));
    e->blackToMoveButton()->setChecked(true);
    // Entries follow the files with a at 1, so e is 5 and d is 4. The box names just the file;
    // with Black to move the square is on the third rank, here e3.
    e->enPassantBox()->setCurrentIndex(5); // the e-file
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "");
    EXPECT_EQ(TextIO::toFEN(e->position()), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQk e3 0 1");
    // The d-pawn is still on d2 and d4 is empty, so d3 is refused.
    e->enPassantBox()->setCurrentIndex(4); // d3: no pawn went past it
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "No pawn can be taken en passant on d3");
    // The position is a refused one at this point, and accept() would leave the editor open.
    e->reject();
    QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).clear();
}
