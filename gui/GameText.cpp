/*
 * Tells a position from games by the first non-blank line of a text, and turns such a position
 * line into a FEN. kindOf decides first; fenOf does not check the board itself.
 */
#include "gui/GameText.hpp"

#include <QRegularExpression>
#include <QStringList>

namespace gui {

namespace {

// Trimming also removes the carriage return of Windows line ends. A wholly blank text gives an
// empty string, which kindOf reports as Empty.
QString firstLine(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

bool isCounter(const QString& field) {
    bool ok = false;
    field.toInt(&ok);
    return ok;
}

} // namespace

GameText::Kind GameText::kindOf(const QString& text) {
    const QString line = firstLine(text);
    if (line.isEmpty())
        return Kind::Empty;
    static const QRegularExpression board(QStringLiteral("^([pnbrqkPNBRQK1-8]+/){7}[pnbrqkPNBRQK1-8]+(\\s|$)"));
    return board.match(line).hasMatch() ? Kind::Fen : Kind::Pgn;
}

QString GameText::fenOf(const QString& text) {
    const QString line = firstLine(text);
    const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The two counters after the fourth field make a FEN; anything else
    // there is EPD operations, dropped.
    if (fields.size() >= 6 && isCounter(fields[4]) && isCounter(fields[5]))
        return QStringList(fields.mid(0, 6)).join(QLatin1Char(' '));
    if (fields.size() == 5 && isCounter(fields[4]))
        return fields.join(QLatin1Char(' '));
    if (fields.size() <= 4)
        return fields.join(QLatin1Char(' '));
    // "bm" is no counter, so "<board> w KQkq - bm e4;" becomes "<board> w KQkq - 0 1".
    return QStringList(fields.mid(0, 4)).join(QLatin1Char(' ')) + QStringLiteral(" 0 1");
}

} // namespace gui
