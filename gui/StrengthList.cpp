/*
 * Presents the engine levels as list rows and converts between an Elo, its row and the engine that
 * plays it. The Elo is the common key: the constructor takes the levels once, rows index that
 * vector, and engineOf, playedElo and text build a Strength from the Elo to ask about it.
 */
#include "gui/StrengthList.hpp"

#include <cstdlib>

#include "chess/search/Strength.hpp"

namespace gui {

using chess::SearchMode;
using chess::Strength;

StrengthList::StrengthList(QObject* parent) : QAbstractListModel(parent), elos(Strength::levels()) {}

int StrengthList::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent gives 0, as Qt expects of a flat list.
    return parent.isValid() ? 0 : static_cast<int>(elos.size());
}

QVariant StrengthList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int elo = elos[index.row()];
    const Strength level(elo);
    switch (role) {
    case Qt::DisplayRole: return text(elo);
    case EloRole: return elo;
    case Qt::ToolTipRole:
        if (level.fullStrength())
            return QStringLiteral("As strong as this engine plays, on the threads chosen");
        // Below full strength the tooltip names what holds the engine back: a node cap for the
        // strong engine, a depth cap for the classic one.
        if (level.engine() == SearchMode::STRONG)
            return QStringLiteral("The strong engine held to about %L1 nodes a move, on one thread")
                .arg(level.nodeCap());
        return QStringLiteral(
                   "The classic engine searching a few moves %1 plies deep and playing one "
                   "of them at random, on one thread")
            .arg(level.depthCap());
    default: return {};
    }
}

int StrengthList::rowOf(int elo) const {
    for (size_t i = 0; i < elos.size(); i++)
        if (elos[i] == elo)
            return static_cast<int>(i);
    return -1;
}

int StrengthList::defaultElo() { return fullStrengthElo(SearchMode::CLASSIC); }

int StrengthList::fullStrengthElo(SearchMode engine) {
    return engine == SearchMode::STRONG ? Strength::MAX_ELO : Strength::CLASSIC_TOP_ELO;
}

SearchMode StrengthList::engineOf(int elo) { return Strength(elo).engine(); }

int StrengthList::playedElo(int elo) { return Strength(elo).fullStrength() ? 0 : elo; }

QString StrengthList::text(int elo) {
    const Strength level(elo);
    const QString engine =
        level.engine() == SearchMode::STRONG ? QStringLiteral("Strong engine") : QStringLiteral("Classic engine");
    if (level.fullStrength())
        return QStringLiteral("%1, full strength (about %2)").arg(engine).arg(level.getElo());
    return QStringLiteral("%1, Elo %2").arg(engine).arg(level.getElo());
}

int StrengthList::keptFor(SearchMode engine, int elo) const {
    if (engineOf(elo) == engine)
        return elo;
    if (Strength(elo).fullStrength())
        return fullStrengthElo(engine);
    // The search starts from the engine's full strength, so there is a result even if no listed
    // level matches. The strict comparison keeps the earlier candidate on a tie.
    int best = fullStrengthElo(engine);
    for (int e : elos)
        if (engineOf(e) == engine && std::abs(e - elo) < std::abs(best - elo))
            best = e;
    return best;
}

} // namespace gui
