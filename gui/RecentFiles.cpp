/*
 * Keeps a bounded list of file paths, newest first, and stores it in the settings; add, remove and
 * load all pass paths through normalised, so entries compare as equal text.
 */
#include "gui/RecentFiles.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace gui {

RecentFiles::RecentFiles(int limit) : max(std::max(1, limit)) {}

QString RecentFiles::normalised(const QString& path) {
    // An empty path must stay empty, or it would resolve to the current directory.
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void RecentFiles::add(const QString& path) {
    const QString p = normalised(path);
    if (p.isEmpty())
        return;
    // Removing before prepending moves a known path instead of duplicating it.
    list.removeAll(p);
    list.prepend(p);
    while (list.size() > max)
        list.removeLast();
}

void RecentFiles::remove(const QString& path) { list.removeAll(normalised(path)); }

void RecentFiles::load(const QSettings& settings, const QString& key) {
    const QStringList stored = settings.value(key).toStringList();
    list.clear();
    // Oldest first, so that each add puts the newer one before it.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        add(*it);
}

void RecentFiles::save(QSettings& settings, const QString& key) const { settings.setValue(key, list); }

} // namespace gui
