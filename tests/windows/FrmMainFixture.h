// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "assets/CursorHotspots.h"
#include "failure/Failure.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestFiles.h"
#include "toolkit/Application.h"
#include "toolkit/Contrast.h"
#include "toolkit/Label.h"
#include "toolkit/ListBox.h"
#include "toolkit/Twips.h"
#include "toolkit/WebBrowser.h"
#include "windows/Site.h"
#include "windows/frmMain.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// What the tests of the main window share: a program folder of its own with
// a small catalogue, a presenter that records the messages, and the window
// loaded and shown before each test.
namespace frmMainFixture {

// The name given here has to be the one the window looks for under CatalogueLocation::inFolder;
// the load-failure test checks that its message names this same path.
inline void writeCatalogue(const QString& programFolder, const QByteArray& catalogue)
{
    testFiles::writeFile(QDir(programFolder).filePath(QStringLiteral("Pimbro.dat")), catalogue);
}

// The catalogue every test starts from, in a program folder of its own.
const QByteArray kCatalogue = "4\r\n"
                              "https://files.orvek.example/\r\n"
                              "Photo Lab,edits pictures,photo/lab.zip,A picture editor.\r\n"
                              "Sound Desk,records audio,sound/desk.tar.gz,Mixes and records.\r\n"
                              ",,ghost.zip,\r\n"
                              "Tom & Jerry,cartoon player,t&j.zip,Plays cartoons & more.\r\n";

// Records every dialog that opens and closes it again, so a modal window
// opened by a handler returns at once.
class DialogWatcher final : public QObject
{
public:
    // Sitting on the application, the filter sees a dialog whichever window opens it, with no need
    // to know the dialog beforehand.
    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }

    // Object names in the order of showing; a dialog shown twice stands here twice.
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
                shown.append(dialog->objectName());
                // Queued, not called on the spot: Show arrives before the dialog's modal loop is
                // running, and the reject needs that loop to end it. With the dialog as context,
                // the call is dropped if the dialog is gone by then.
                QTimer::singleShot(0, dialog, &QDialog::reject);
            }
        }
        // The event goes on to the dialog, which is shown as usual.
        return false;
    }
};

// A test class inherits this and calls setUp and tearDown from init and cleanup. The window is new
// for each test function; the folder lasts as long as the test object, so its catalogue is written
// afresh.
class FrmMainFixture
{
protected:
    void setUp()
    {
        writeCatalogue(m_folder.path(), kCatalogue);
        m_presenter.clear();
        // Installed before the window is made, so that messages from loading are recorded too.
        MessagePresenter::install(&m_presenter);
        m_window = std::make_unique<frmMain>(CatalogueLocation::inFolder(m_folder.path()));
        m_window->Form_Load();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void tearDown()
    {
        // The window goes while the presenter is still installed, so a message sent during its
        // destruction is recorded. Clearing the hook keeps one test's hook from reaching the next.
        m_window.reset();
        MessagePresenter::install(nullptr);
        setEndProgramHook(nullptr);
    }

    frmMain& window() { return *m_window; }
    // Callers use the result unchecked, so a missing name, or one of another type, ends the whole
    // run.
    template<typename T>
    T* control(const char* name)
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QStringList listLines() { return listLines(*m_window); }

    QTemporaryDir m_folder;
    RecordingPresenter m_presenter;
    // Declared after the folder and the presenter, and so destroyed before them.
    std::unique_ptr<frmMain> m_window;

    // Takes the window as an argument for tests that make a second one.
    QStringList listLines(const frmMain& other) const
    {
        const auto* list = other.findChild<ListBox*>(QStringLiteral("lstFile"));
        QStringList lines;
        for (int i = 0; i < list->ListCount(); ++i)
            lines.append(list->List(i));
        return lines;
    }

    void moveMouse(QWidget* widget, QPoint position)
    {
        // The position is in the widget's own coordinates. The event is sent straight to it, so
        // the real pointer plays no part.
        QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
};

} // namespace frmMainFixture
