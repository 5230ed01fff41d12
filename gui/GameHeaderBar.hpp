// GameHeaderBar: the strip above the board that names the game: the two
// players with their ratings on one line ("Carlsen (2830) – Caruana
// (2805)"), the event, site, round and date below it. It shows the tags the
// controller writes the game with, so a game against the computer names its
// players as its PGN does. A double click, or its Edit button, asks for the
// header dialog (editRequested); the bar itself edits nothing.
//
// Data: the two texts shown, made from the tag list on each setTags; both
// labels end in "…" when too long for the width, the whole in the tooltip.
// Event thread only.
#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QToolButton;

namespace gui {

class ElidedLabel;

class GameHeaderBar : public QWidget {
    Q_OBJECT

public:
    using Tags = std::vector<std::pair<std::string, std::string>>;

    explicit GameHeaderBar(QWidget* parent = nullptr);

    void setTags(const Tags& tags);
    // "White (Elo) – Black (Elo)", and "Event, Site, round R, Date" without
    // the parts that are unknown ("?", "-" or empty).
    QString playersText() const;
    QString eventText() const;
    QToolButton* editButton() const { return edit; }

    static QString playersOf(const Tags& tags);
    static QString eventOf(const Tags& tags);

signals:
    void editRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ElidedLabel* players = nullptr;
    ElidedLabel* event = nullptr;
    QToolButton* edit = nullptr;
};

} // namespace gui
