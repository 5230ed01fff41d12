/*
 * Keeps at most one mark per from and to pair when marks are toggled, and picks a mark's colour
 * from the modifier keys.
 */
#include "gui/BoardMarks.hpp"

#include <algorithm>

namespace gui {

void BoardMarks::toggle(const Mark& m) {
    std::vector<Mark>& list = m.from == m.to ? squares : arrows;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const Mark& o) { return o.from == m.from && o.to == m.to; });
    // Drawing G twice removes the mark; G then R leaves one R.
    if (it == list.end())
        list.push_back(m);
    else if (it->colour == m.colour)
        list.erase(it);
    else
        it->colour = m.colour;
}

char BoardMarks::colourFor(Qt::KeyboardModifiers modifiers) {
    // Tested in order: Shift with Control gives R.
    if (modifiers & Qt::ShiftModifier)
        return 'R';
    if (modifiers & Qt::ControlModifier)
        return 'Y';
    if (modifiers & Qt::AltModifier)
        return 'B';
    return 'G';
}

} // namespace gui
