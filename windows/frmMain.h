// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's start-up window, open for the whole run.
//
// Who owns what: frmMain owns the catalogue store (`m_store`: the catalogue,
// its view and the address prefix) and the About counter `showabout` for the
// whole run. Module1 owns the skin record, which only the site window writes;
// the picture viewer owns the slot of the picture it shows.
//
// A keystroke, end to end: the search box changes → txtFindString_Change →
// SearchFiles narrows the store's view (search text and "Search Descriptions
// Too" read here, the scan done by the catalogue) → UpdateFiles hands the
// view's lines to the list. Selecting a line → lstFile_Click shows the entry's
// description and download address; clicking the address, or Enter or Space
// once Tab has reached it → lblDLFile_Click hands it to the download control
// WebBrowser1.

#include "catalogue/Catalogue.h"
#include "toolkit/CatalogueLocation.h"

#include <QMainWindow>

#include <future>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class Label;
class ListBox;
class WebBrowser;

class frmMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMain)

public:
    // `catalogue` is the file the store is loaded from, with its pins beside it.
    explicit frmMain(const CatalogueLocation& catalogue, QWidget* parent = nullptr);
    ~frmMain() override;

    // Fills the store and the list; throws when the catalogue cannot be read,
    // and the window must then not be shown.
    void Form_Load();
    // Once the window is up: offers the downloads an earlier run kept.
    void offerKeptDownloads();

    const Catalogue& store() const { return m_store; }

    // Handlers, named after the control and the event that raises them.
    void txtFindString_Change();
    void lstFile_Click();
    void lblDLFile_Click();
    void lblDLFile_MouseMove();
    void lblLinktoOrvek_MouseMove();
    void Form_MouseMove();
    void lblLinktoOrvek_Click();
    void mnuFileNewSearch_Click();
    void mnuFileExit_Click();
    void mnuToolsAutoUpdate_Click();
    void mnuHelpAbout_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Closing the window quits, so it asks first what becomes of the
    // downloads not yet over, as Exit does.
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPimbro();
    void UpdateFiles();
    void SearchFiles();

    void createControls();
    void createMenus();
    void copyAddress();
    // Navy, or a colour that reads on the window's background when navy does not.
    void updateLinkColours();

    const CatalogueLocation m_catalogue;
    // A large catalogue as read on a thread of its own while the controls
    // are made; LoadPimbro takes it.
    std::future<Catalogue> m_reading;
    bool m_iconSet = false;
    Catalogue m_store;
    qint16 showabout = 0;

    QWidget* m_surface = nullptr;
    Label* Label1 = nullptr;
    QLineEdit* txtFindString = nullptr;
    QCheckBox* chkSearch = nullptr;
    ListBox* lstFile = nullptr;
    Label* Label2 = nullptr;
    Label* lblDescription = nullptr;
    Label* lblLinktoOrvek = nullptr;
    Label* lblDL = nullptr;
    Label* lblDLFile = nullptr;
    WebBrowser* WebBrowser1 = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileNewSearch = nullptr;
    QAction* mnuFileBar1 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuTools = nullptr;
    QAction* mnuToolsAutoUpdate = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;
};
