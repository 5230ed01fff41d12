/*
 * Draws the board through one routine, paintDiagram, onto either a pixel image or an SVG
 * generator. Copying hands the image to the clipboard; saving first builds the whole file as bytes
 * in memory, then writes them to disk. Both take the size from diagramSize, and an empty size ends
 * the work before a painter is made.
 */
#include "gui/BoardImage.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>

#include "gui/ChessBoardPainter.hpp"

namespace gui {

QImage BoardImage::image(ChessBoardPainter& board) {
    const QSize size = board.diagramSize();
    if (size.isEmpty())
        return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so whatever the diagram leaves unpainted would show
    // garbage without this.
    img.fill(Qt::transparent);
    QPainter p(&img);
    board.paintDiagram(p);
    return img;
}

QString BoardImage::save(ChessBoardPainter& board, const QString& path) {
    const QSize size = board.diagramSize();
    if (size.isEmpty())
        return QStringLiteral("%1: the board is not shown, there is nothing to draw").arg(path);
    const bool svg = QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0;
    // Drawn into memory first: a failing write leaves any old file whole,
    // and the generator's own write errors would otherwise go unreported.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (svg) {
        QSvgGenerator gen;
        gen.setOutputDevice(&buffer);
        gen.setSize(size);
        gen.setViewBox(QRect(QPoint(0, 0), size));
        gen.setTitle(QStringLiteral("Chess position"));
        QPainter p;
        if (!p.begin(&gen))
            return QStringLiteral("%1: cannot draw the SVG picture").arg(path);
        board.paintDiagram(p);
        // The generator writes its document to the buffer when painting ends, so data can only be
        // searched and edited after this.
        p.end();
        // The generator states the size in millimetres of its resolution,
        // which every reader turns into pixels of its own: in pixels it is
        // the board's size everywhere.
        static const QRegularExpression mm(QStringLiteral("<svg width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
        // The match's offsets count characters but are used as byte offsets in data; the two agree
        // while everything before the tag is ASCII.
        const QString head = QString::fromUtf8(data.left(512));
        const QRegularExpressionMatch m = mm.match(head);
        if (m.hasMatch())
            data.replace(
                m.capturedStart(), m.capturedLength(),
                QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height()).toUtf8());
    } else if (!image(board).save(&buffer, "PNG")) {
        return QStringLiteral("%1: cannot make the PNG picture").arg(path);
    }
    buffer.close();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    if (f.write(data) != data.size()) {
        // Read before cancelWriting, which sets an error of its own.
        const QString err = f.errorString();
        f.cancelWriting();
        return QStringLiteral("%1: %2").arg(path, err);
    }
    // Only here does the temporary file take the place of path.
    if (!f.commit())
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    return {};
}

bool BoardImage::copy(ChessBoardPainter& board) {
    const QImage img = image(board);
    if (img.isNull())
        return false;
    QApplication::clipboard()->setImage(img);
    return true;
}

} // namespace gui
