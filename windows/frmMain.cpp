// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/frmMain.h"

#include "toolkit/Application.h"
#include "toolkit/Contrast.h"
#include "toolkit/Label.h"
#include "toolkit/ListBox.h"
#include "toolkit/MessagePresenter.h"
#include "toolkit/Twips.h"
#include "toolkit/WebBrowser.h"
#include "toolkit/WindowPlacement.h"
#include "windows/Appearance.h"
#include "windows/Site.h"
#include "windows/frmBrowser.h"
#include "windows/frmGirls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <limits>

namespace {

const QString kCaption = QStringLiteral("Orvek File Searcher");

// The link labels' text colour: navy, where the window behind is light enough
// for it to read.
const QColor kNavy(0, 0, 128);

// A tooltip is laid out whole every time it shows, which for an address of a
// megabyte costs seconds; its two ends still say which file it is.
constexpr qsizetype kToolTipLength = 2000;

QString toolTipFor(const QString& text)
{
    if (text.size() <= kToolTipLength)
        return text;
    qsizetype head = kToolTipLength / 2;
    qsizetype tail = kToolTipLength - head - 1;
    // A character outside the basic plane is two code units: never half of one.
    if (text[head - 1].isHighSurrogate())
        --head;
    if (text[text.size() - tail].isLowSurrogate())
        --tail;
    return text.first(head) + QChar(0x2026) + text.last(tail);
}

Label* addLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    // Texts from the catalogue are shown exactly as they stand: no markup, and
    // an ampersand stays an ampersand instead of underlining the next letter.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// An auto-sized label keeps its top-left corner and takes the size of its text.
void placeAutoSized(QLabel* label, int left, int top)
{
    label->move(twips::toPixels(left), twips::toPixels(top));
    label->adjustSize();
}

// The store reads its file by itself, with nothing of the window: a large
// catalogue is read on a thread of its own while the controls are made (at
// ten thousand entries that takes milliseconds). A small one is read when
// it is needed: starting the thread would take longer.
std::future<Catalogue> readCatalogue(const QString& file)
{
    constexpr qint64 kReadBesideBytes = 256 * 1024;
    if (QFileInfo(file).size() < kReadBesideBytes)
        return {};
    return std::async(std::launch::async, [file] {
        Catalogue read;
        read.loadFile(file);
        return read;
    });
}

void makeLink(Label* label)
{
    label->setLink(true);
    label->setFont(linkFont());
}

} // namespace

frmMain::frmMain(const CatalogueLocation& catalogue, QWidget* parent)
    : QMainWindow(parent)
    , m_catalogue(catalogue)
    , m_reading(readCatalogue(catalogue.file()))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kCaption);
    // The icon waits for the first frame (see eventFilter): decoding its
    // three sizes for the window manager would only delay it.
    // A fixed single border: minimise, no maximise, and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(programFont());

    createControls();
    createMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    updateLinkColours();
}

frmMain::~frmMain() = default;

void frmMain::createControls()
{
    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("surface"));
    m_surface->setFixedSize(twips::size(7170, 3975));
    m_surface->setMouseTracking(true);
    m_surface->installEventFilter(this);
    setCentralWidget(m_surface);

    Label1 = addLabel(m_surface, QStringLiteral("Label1"), QStringLiteral("Find:"));
    placeAutoSized(Label1, 75, 150);

    txtFindString = new QLineEdit(m_surface);
    txtFindString->setObjectName(QStringLiteral("txtFindString"));
    txtFindString->setGeometry(twips::rect(495, 60, 6630, 330));
    txtFindString->setAccessibleName(QStringLiteral("Find"));
    // A search text has no length limit of its own; the line edit's is 32,767.
    txtFindString->setMaxLength(std::numeric_limits<int>::max());
    connect(txtFindString, &QLineEdit::textChanged, this, &frmMain::txtFindString_Change);

    chkSearch = new QCheckBox(QStringLiteral("Search Descriptions Too"), m_surface);
    chkSearch->setObjectName(QStringLiteral("chkSearch"));
    chkSearch->setGeometry(twips::rect(150, 420, 2115, 285));
    chkSearch->setChecked(true);

    lstFile = new ListBox(m_surface);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setGeometry(twips::rect(105, 765, 4320, 2595));
    lstFile->setAccessibleName(QStringLiteral("Files"));
    lstFile->installEventFilter(this);
    connect(lstFile, &ListBox::Click, this, &frmMain::lstFile_Click);

    Label2 = addLabel(m_surface, QStringLiteral("Label2"), QStringLiteral("Description:"));
    placeAutoSized(Label2, 4605, 525);

    lblDescription = addLabel(m_surface, QStringLiteral("lblDescription"), QString());
    lblDescription->setGeometry(twips::rect(4500, 735, 2625, 2610));
    lblDescription->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblDescription->setWordWrap(true);
    // Empty until a line is selected, so it says what it will hold.
    lblDescription->setAccessibleDescription(QStringLiteral("Description of the selected file"));

    lblLinktoOrvek = addLabel(m_surface, QStringLiteral("lblLinktoOrvek"), siteDomainName());
    makeLink(lblLinktoOrvek);
    // A pointer picture is loaded when the mouse first comes over its link.
    lblLinktoOrvek->setPointerOnFirstVisit(handshakePointer);
    connect(lblLinktoOrvek, &Label::Click, this, &frmMain::lblLinktoOrvek_Click);
    connect(lblLinktoOrvek, &Label::MouseMove, this, &frmMain::lblLinktoOrvek_MouseMove);
    placeAutoSized(lblLinktoOrvek, 135, 3420);

    lblDL = addLabel(m_surface, QStringLiteral("lblDL"), QStringLiteral("Click to Download:"));
    placeAutoSized(lblDL, 120, 3750);

    // One line high and not auto-sized: a long address is cut off at the
    // right edge, so it is in the tooltip too and can be copied whole.
    lblDLFile = addLabel(m_surface, QStringLiteral("lblDLFile"), QStringLiteral("blargle"));
    lblDLFile->setGeometry(twips::rect(1575, 3735, 5550, 225));
    lblDLFile->setWordWrap(false);
    lblDLFile->setToolTip(lblDLFile->text());
    makeLink(lblDLFile);
    lblDLFile->setPointerOnFirstVisit(documentHandPointer);
    connect(lblDLFile, &Label::Click, this, &frmMain::lblDLFile_Click);
    connect(lblDLFile, &Label::MouseMove, this, &frmMain::lblDLFile_MouseMove);
    lblDLFile->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyAddressAction = new QAction(QStringLiteral("Copy Address"), lblDLFile);
    copyAddressAction->setObjectName(QStringLiteral("copyAddress"));
    // Ctrl+C while the link has the focus, and shown beside the menu item.
    copyAddressAction->setShortcut(QKeySequence::Copy);
    copyAddressAction->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAddressAction, &QAction::triggered, this, &frmMain::copyAddress);
    lblDLFile->addAction(copyAddressAction);

    // Below the bottom of the window, so it is never seen: it only downloads.
    WebBrowser1 = new WebBrowser(m_surface);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setGeometry(twips::rect(2460, 4065, 1035, 375));
    WebBrowser1->setAccessibleName(QStringLiteral("Download control"));
    // Out of sight, it has nothing to show the focus on: Tab passes it by.
    WebBrowser1->setFocusPolicy(Qt::NoFocus);
    // Hidden as well, or a screen reader would report it as showing; the
    // windows it opens are windows of their own and show all the same.
    WebBrowser1->hide();

    // Top to bottom, the two links last in the order they are shown.
    setTabOrder(txtFindString, lstFile);
    setTabOrder(lstFile, chkSearch);
    setTabOrder(chkSearch, lblLinktoOrvek);
    setTabOrder(lblLinktoOrvek, lblDLFile);
    txtFindString->setFocus();
}

void frmMain::createMenus()
{
    const auto addItem = [this](QMenu* menu, const QString& name, const QString& caption, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileNewSearch = addItem(mnuFile, QStringLiteral("mnuFileNewSearch"), QStringLiteral("&New Search"),
                               &frmMain::mnuFileNewSearch_Click);
    mnuFileBar1 = mnuFile->addSeparator();
    mnuFileBar1->setObjectName(QStringLiteral("mnuFileBar1"));
    mnuFileExit = addItem(mnuFile, QStringLiteral("mnuFileExit"), QStringLiteral("E&xit"), &frmMain::mnuFileExit_Click);

    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuToolsAutoUpdate =
        addItem(mnuTools, QStringLiteral("mnuToolsAutoUpdate"), QStringLiteral("&Auto-update Product Definition Files"),
                &frmMain::mnuToolsAutoUpdate_Click);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout =
        addItem(mnuHelp, QStringLiteral("mnuHelpAbout"), QStringLiteral("&About..."), &frmMain::mnuHelpAbout_Click);
}

void frmMain::offerKeptDownloads()
{
    WebBrowser1->offerKeptDownloads();
}

void frmMain::Form_Load()
{
    LoadPimbro();
    UpdateFiles();
    adjustSize();
    centreOnScreen(this);
}

void frmMain::LoadPimbro()
{
    // What the read threw is thrown here; the store is unchanged then.
    if (m_reading.valid())
        m_store = m_reading.get();
    else
        m_store.loadFile(m_catalogue.file());
    WebBrowser1->verifyCatalogueReleases(m_catalogue.folder(), m_store.Extension());
}

void frmMain::UpdateFiles()
{
    ResultLines lines = m_store.UpdateFiles();
    const int count = lines.size();
    lstFile->setItems(count, [lines = std::move(lines)](int row) { return lines.at(row); });
}

void frmMain::SearchFiles()
{
    m_store.SearchFiles(txtFindString->text(), chkSearch->isChecked() ? 1 : 0);
    UpdateFiles();
}

void frmMain::txtFindString_Change()
{
    SearchFiles();
}

void frmMain::lstFile_Click()
{
    const SelectionTexts texts = m_store.selectionTexts(lstFile->ListIndex());
    lblDescription->setText(texts.description);
    lblDLFile->setText(texts.address);
    lblDLFile->setToolTip(toolTipFor(texts.address));
}

void frmMain::lblDLFile_Click()
{
    WebBrowser1->Navigate(lblDLFile->text());
}

void frmMain::lblDLFile_MouseMove()
{
    lblDLFile->setUnderline(true);
}

void frmMain::lblLinktoOrvek_MouseMove()
{
    lblLinktoOrvek->setUnderline(true);
}

void frmMain::Form_MouseMove()
{
    lblDLFile->setUnderline(false);
    lblLinktoOrvek->setUnderline(false);
}

void frmMain::lblLinktoOrvek_Click()
{
    frmBrowser::ShowModal(this);
}

void frmMain::mnuFileNewSearch_Click()
{
    // Clearing a non-empty box runs the search once with an empty text; the
    // whole catalogue is listed afterwards either way.
    txtFindString->setText(QString());
    m_store.resetView();
    UpdateFiles();
    // What is typed next is the new search, not the list's type-ahead.
    txtFindString->setFocus(Qt::OtherFocusReason);
}

void frmMain::mnuFileExit_Click()
{
    if (WebBrowser1->mayQuit(this))
        endProgram(0);
}

void frmMain::mnuToolsAutoUpdate_Click()
{
    MsgBox(this, QStringLiteral("This feature is currently unavailable."), MsgBoxStyle::Critical, kCaption);
}

void frmMain::mnuHelpAbout_Click()
{
    ++showabout;
    const QString text =
        QStringLiteral(
            "Orvek File Searcher, copyright \u00A9 2026 its developers; free software under the GNU GPL 3 or later.")
        + QChar(10) + QChar(13) + QStringLiteral("Original Idea: Bramblewick");
    MsgBox(this, text, MsgBoxStyle::OkOnly, QStringLiteral("About Orvek File Searcher"));
    if (showabout == 3) {
        showabout = 0;
        frmGirls::ShowModal(this);
    }
}

void frmMain::updateLinkColours()
{
    // The links are transparent: what they must stand out from is the surface's
    // background, which follows the palette of the desktop's theme. The
    // window's own palette, since its children learn of a change after it.
    const QPalette shown = palette();
    const QColor colour =
        contrast::readableLinkColour(kNavy, shown.color(QPalette::Link), shown.color(m_surface->backgroundRole()));
    for (Label* link : {lblLinktoOrvek, lblDLFile}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, colour);
        link->setPalette(palette);
    }
}

void frmMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        updateLinkColours();
    QMainWindow::changeEvent(event);
    // Not maximised or full screen, whoever asks: the window has one size.
    if (event->type() == QEvent::WindowStateChange)
        keepNormalState(this);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (WebBrowser1->mayQuit(this))
        event->accept();
    else
        event->ignore();
}

void frmMain::copyAddress()
{
    QGuiApplication::clipboard()->setText(lblDLFile->text());
}

// The window's own surface and the list's Enter key have no notification of
// their own.
bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Once the first frame is drawn, the window manager gets the icon.
    if (watched == m_surface && event->type() == QEvent::Paint && !m_iconSet) {
        m_iconSet = true;
        QTimer::singleShot(0, this, [this] {
            setWindowIcon(programIcon());
            returnStartupMemory();
        });
    }
    // Only the bare surface counts: a move over another control that passes
    // the event on to its parent is not one.
    if (watched == m_surface && event->type() == QEvent::MouseMove
        && !m_surface->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Form_MouseMove();
    }
    if (watched == lstFile && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && lstFile->ListIndex() >= 0) {
            lblDLFile_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
