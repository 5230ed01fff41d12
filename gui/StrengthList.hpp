// StrengthList: the computer's strengths a player chooses from, as one list
// model that every view of it shares (the window's strength box, each
// side's box in the new-game dialog).
//
// One row per level of chess::Strength::levels(), strongest first. A row
// shows its Elo on the scale of UCI_Elo and the engine it plays; the two
// tops of the scale are an engine at full strength and say so with the
// Elo that measured ("Classic engine, full strength (about 1900)"). The
// row's Elo is its data under EloRole (Qt::UserRole, which QComboBox's
// findData and currentData read). What a level plays, and which level an
// engine chosen on its own keeps, are decided here and in chess::Strength
// alone, so the list and the Engine menu cannot disagree.
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "chess/search/SearchMode.hpp"

namespace gui {

class StrengthList : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int EloRole = Qt::UserRole;

    explicit StrengthList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int eloAt(int row) const { return elos[row]; }
    // The row of a level, -1 when the list has none at that Elo.
    int rowOf(int elo) const;

    // A first run's level: the classic engine at full strength, the
    // program's own default.
    static int defaultElo();
    // The level that is an engine at full strength.
    static int fullStrengthElo(chess::SearchMode engine);
    // The engine a level plays, and the Elo to give the computer player
    // for it (0: that engine at full strength, on the threads chosen).
    static chess::SearchMode engineOf(int elo);
    static int playedElo(int elo);
    static QString text(int elo);
    // The level to move to when the engine is chosen on its own while
    // level elo is selected: elo itself when that engine plays it, else
    // the engine's full strength for a full strength, or the engine's level
    // nearest to elo.
    int keptFor(chess::SearchMode engine, int elo) const;

private:
    std::vector<int> elos;
};

} // namespace gui
