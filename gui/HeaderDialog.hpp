// HeaderDialog: edits the header of the game: the seven standard tags
// (Event, Site, Date, Round, White, Black, Result) and WhiteElo, BlackElo,
// ECO and TimeControl, one line each. Opened without blocking (open());
// OK emits tagsChosen with the eleven tags in that order, each trimmed
// (an empty value: the tag is to be left out). The result is shown but not
// edited: it is the game's, from its moves or its end.
//
// Data: one QLineEdit per tag, in the order of `names`. Event thread only.
#pragma once

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QLineEdit;

namespace gui {

class HeaderDialog : public QDialog {
    Q_OBJECT

public:
    using Tags = std::vector<std::pair<std::string, std::string>>;

    explicit HeaderDialog(QWidget* parent = nullptr);

    // Fills the fields from a tag list (fields of tags it lacks are emptied).
    void setTags(const Tags& tags);
    // The fields as a tag list, in the order of names.
    Tags tags() const;
    QLineEdit* field(const std::string& name) const;

    static const std::vector<std::string> names;

signals:
    void tagsChosen(const gui::HeaderDialog::Tags& tags);

private:
    std::vector<QLineEdit*> fields;
};

} // namespace gui
