/*
 * Turns a game's tag list into two lines of text and shows them beside an edit button. setTags()
 * passes the list through playersOf() and eventOf(), which are static and need no widget; both
 * look tags up with known(), so placeholders are dropped in one place. The button and a double
 * click end in the same signal, editRequested.
 */
#include "gui/GameHeaderBar.hpp"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/ElidedLabel.hpp"

namespace gui {

namespace {

// A tag's value, empty when missing or only a placeholder ("?" unknown,
// "-" not applicable, and the "????.??.??" dates).
QString known(const GameHeaderBar::Tags& tags, const char* name) {
    // The first tag of that name decides, even if its value is a placeholder and a later duplicate
    // holds a real one.
    for (const auto& [tag, value] : tags) {
        if (tag != name)
            continue;
        QString v = QString::fromStdString(value).trimmed();
        if (v == QStringLiteral("-") || v.remove(QLatin1Char('?')).remove(QLatin1Char('.')).isEmpty())
            return {};
        return QString::fromStdString(value).trimmed();
    }
    return {};
}

} // namespace

GameHeaderBar::GameHeaderBar(QWidget* parent) : QWidget(parent) {
    players = new ElidedLabel(1, this);
    QFont bold = players->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    players->setFont(bold);
    // The label's constructor took its height from the normal font; the larger bold one needs it
    // set again.
    players->setFixedHeight(players->fontMetrics().lineSpacing() + 2);
    event = new ElidedLabel(1, this);
    event->setStyleSheet(QStringLiteral("color: #555;"));
    event->setFixedHeight(event->fontMetrics().lineSpacing() + 2);
    for (ElidedLabel* l : {players, event})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    edit = new QToolButton(this);
    edit->setText(QStringLiteral("Edit…"));
    edit->setToolTip(QStringLiteral("Edit the players, the event and the other tags of the game"));
    edit->setAutoRaise(true);
    // Reached by Tab only, so a click leaves the keyboard focus where it was.
    edit->setFocusPolicy(Qt::TabFocus);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(players);
    texts->addWidget(event);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    // The labels ignore their width hints, so the stretch is what gives them the room beside the
    // button.
    row->addLayout(texts, 1);
    row->addWidget(edit, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(edit, &QToolButton::clicked, this, &GameHeaderBar::editRequested);
}

QString GameHeaderBar::playersOf(const Tags& tags) {
    // A missing name falls back to the colour, and a missing rating drops its brackets: "White –
    // Caruana (2805)".
    const auto player = [&](const char* name, const char* elo, const char* otherwise) {
        QString p = known(tags, name);
        if (p.isEmpty())
            p = QString::fromLatin1(otherwise);
        const QString rating = known(tags, elo);
        return rating.isEmpty() ? p : QStringLiteral("%1 (%2)").arg(p, rating);
    };
    return player("White", "WhiteElo", "White") + QStringLiteral(" – ") + player("Black", "BlackElo", "Black");
}

QString GameHeaderBar::eventOf(const Tags& tags) {
    QStringList parts;
    for (const char* name : {"Event", "Site"}) {
        const QString v = known(tags, name);
        if (!v.isEmpty())
            parts << v;
    }
    const QString round = known(tags, "Round");
    if (!round.isEmpty())
        parts << QStringLiteral("round %1").arg(round);
    // A date with unknown parts ("2024.??.??") shows what is known of it.
    QString date = known(tags, "Date");
    while (date.endsWith(QStringLiteral(".??")))
        date.chop(3);
    if (!date.isEmpty())
        parts << date;
    return parts.join(QStringLiteral(", "));
}

void GameHeaderBar::setTags(const Tags& tags) {
    players->setText(playersOf(tags));
    event->setText(eventOf(tags));
}

QString GameHeaderBar::playersText() const { return players->text(); }

QString GameHeaderBar::eventText() const { return event->text(); }

void GameHeaderBar::mouseDoubleClickEvent(QMouseEvent*) { emit editRequested(); }

} // namespace gui
