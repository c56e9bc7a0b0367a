// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/EntryTexts.h"
#include "catalogue/FileEntry.h"
#include "catalogue/ResultLines.h"
#include "catalogue/SearchText.h"

#include <QString>

#include <memory>
#include <vector>

// What the main window shows for a selected line of the result list.
struct SelectionTexts
{
    QString description;
    QString address; // the address prefix followed by the entry's file name
};

// The archive's catalogue as read from the product definition file, and the
// view of it that the result list shows.
//
// `Files` holds the catalogue in file order in slots 1 to `TotFiles`;
// `tmpFiles` holds the view in list order in slots 1 to `tmpTotFiles`, so list
// line k shows `tmpFiles(k + 1)`. Slot 0 of both exists and is always empty.
// The catalogue never changes after it is loaded, so the view records which
// catalogue slot each of its slots shows instead of copying the entry, and
// the entries' texts stay as the file's bytes until one is asked for.
class Catalogue final
{
public:
    static constexpr int kCapacity = 10000;
    static constexpr int kSlots = kCapacity + 1;

    Catalogue();

    // Replaces the store with the catalogue in "Pimbro.dat" in `programFolder`.
    // Throws Failure naming the file, the line and what was wrong; the
    // store is unchanged then.
    void LoadPimbro(const QString& programFolder);
    // LoadPimbro's work for a catalogue file of any name and folder.
    void loadFile(const QString& path);

    // The result list's lines for the view: heading, " - ", subheading.
    ResultLines UpdateFiles() const;

    // Narrows the view to the entries that contain `searchText`, ignoring
    // letter case; descriptions are searched too unless `descriptionsToo` is 0.
    void SearchFiles(const QString& searchText, int descriptionsToo);

    // Makes the view the whole catalogue again.
    void resetView();

    // The texts for the list's 0-based selected index; -1 (no selection) is
    // slot 0, which is empty.
    SelectionTexts selectionTexts(int listIndex) const;

    const QString& Extension() const { return m_extension; }
    qint16 TotFiles() const { return m_totFiles; }
    qint16 tmpTotFiles() const { return m_tmpTotFiles; }
    // The entry in a slot, its texts made afresh.
    FileEntry Files(int slot) const;
    FileEntry tmpFiles(int slot) const;

private:
    int checkedSlot(int slot) const;
    // What a slot of the view holds; 0 for one never written.
    int viewSlot(int slot) const;

    QString m_extension;
    qint16 m_totFiles = 0;
    qint16 m_tmpTotFiles = 0;
    // Entry i lives in slot i + 1; shared with the ResultLines handed out,
    // which may outlive a reload.
    std::shared_ptr<const EntryTexts> m_texts;
    // Each the catalogue slot it shows, from slot 0 (never written) to the
    // catalogue's last: a view never holds more than the catalogue.
    std::vector<qint16> m_view;
    // Lower-cased at the first search, not at load: a window that opens on
    // the whole catalogue shows it without them.
    SearchText m_search;
    bool m_searchBuilt = false;
};
