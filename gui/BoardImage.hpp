// BoardImage: pictures of the board for other programs, a PNG on the
// clipboard or in a file, or an SVG file.
//
// The picture is the board's diagram (ChessBoardPainter::paintDiagram) at
// the size of the squares on the screen: the position shown, seen from the
// side the board is turned to, with its last move and marks, without the
// selection. The file's kind follows its name: ".svg" is SVG, anything else
// PNG. Event thread only; stateless.
#pragma once

#include <QImage>
#include <QString>

namespace gui {

class ChessBoardPainter;

class BoardImage {
public:
    // The diagram as an image (a null image while the board has no room).
    static QImage image(ChessBoardPainter& board);
    // Writes the picture to path; the error text, or empty.
    static QString save(ChessBoardPainter& board, const QString& path);
    // The image to the clipboard; false when there is none.
    static bool copy(ChessBoardPainter& board);
};

} // namespace gui
