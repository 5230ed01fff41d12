// RecentFiles: the files opened or saved last, newest first, for the File
// menu's Recent files.
//
// A plain list of absolute, cleaned paths, at most `limit` long: adding a
// path moves it to the front (a path is never listed twice, and the same
// file reached by another spelling of its path is the same entry), and the
// oldest drop off the end. It knows nothing of menus; load and save keep it
// as a list of texts under one QSettings key. Event thread only.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace gui {

class RecentFiles {
public:
    static constexpr int defaultLimit = 8;

    explicit RecentFiles(int limit = defaultLimit);

    // To the front; an empty path is not added.
    void add(const QString& path);
    void remove(const QString& path);
    void clear() { list.clear(); }
    const QStringList& paths() const { return list; }
    int limit() const { return max; }

    // The list as kept under key, cut to the limit (duplicates and empty
    // entries written by hand dropped), and back.
    void load(const QSettings& settings, const QString& key);
    void save(QSettings& settings, const QString& key) const;

    // The form a path is kept in.
    static QString normalised(const QString& path);

private:
    QStringList list;
    int max;
};

} // namespace gui
