/*
 * Builds a form with one text field per entry of names and converts between those fields and a tag
 * list. The index in names ties everything together: labels, hints, fields and the list that tags
 * returns all follow it. The owner fills the form with setTags, and accepting the dialog sends the
 * result of tags out through tagsChosen.
 */
#include "gui/HeaderDialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace gui {

const std::vector<std::string> HeaderDialog::names = {"Event",  "Site",     "Date",     "Round", "White",      "Black",
                                                      "Result", "WhiteElo", "BlackElo", "ECO",   "TimeControl"};

HeaderDialog::HeaderDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Game header"));
    auto* form = new QFormLayout;
    // Matched to names by position and read without a bounds check, so a new name needs its hint
    // at the same place.
    const std::vector<QString> hints = {
        QStringLiteral("Name of the tournament or match"),
        QStringLiteral("City, region and country, or a website"),
        QStringLiteral("yyyy.mm.dd, ?? for an unknown part"),
        QStringLiteral("1, 2.3, or - where it does not apply"),
        QStringLiteral("Last name, first name"),
        QStringLiteral("Last name, first name"),
        QStringLiteral("From the game's moves or its end"),
        QStringLiteral("White's rating"),
        QStringLiteral("Black's rating"),
        QStringLiteral("Opening code, A00 to E99"),
        QStringLiteral("Seconds per game + increment, e.g. 300+3"),
    };
    for (size_t i = 0; i < names.size(); i++) {
        auto* f = new QLineEdit(this);
        f->setPlaceholderText(hints[i]);
        f->setMinimumWidth(260);
        fields.push_back(f);
        form->addRow(QString::fromStdString(names[i]) + QStringLiteral(":"), f);
    }
    // Has to follow the loop, since field finds nothing until the fields exist.
    field("Result")->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tied to the dialog's accepted signal, not to the button, so accepting it in any way emits
    // the tags.
    connect(this, &QDialog::accepted, this, [this] { emit tagsChosen(tags()); });
}

// Tags not in names are ignored, and the last of several with the same name wins. A missing tag
// leaves value empty, which clears text from an earlier game.
void HeaderDialog::setTags(const Tags& tags) {
    for (size_t i = 0; i < names.size(); i++) {
        QString value;
        for (const auto& [name, v] : tags)
            if (name == names[i])
                value = QString::fromStdString(v);
        fields[i]->setText(value);
    }
}

HeaderDialog::Tags HeaderDialog::tags() const {
    Tags out;
    for (size_t i = 0; i < names.size(); i++)
        out.emplace_back(names[i], fields[i]->text().trimmed().toStdString());
    return out;
}

// The match is exact, including case; an unknown name gives nullptr.
QLineEdit* HeaderDialog::field(const std::string& name) const {
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name)
            return fields[i];
    return nullptr;
}

} // namespace gui
