// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"
#include "tests/toolkit/DownloadRig.h"

#include "downloads/job/DownloadJob.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/LastSaveFolder.h"
#include "toolkit/WebBrowser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::pattern;
using testFiles::writeFile;

// What the tests of the browser control share: the download rig with its
// browser named as the main window names it, and the progress window it
// opens.
class WebBrowserFixture : public DownloadRig
{
protected:
    void setUp()
    {
        setUpRig();
        if (QTest::currentTestFailed())
            return;
        m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    }

    DownloadProgressWindow* progressWindow() const
    {
        return m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    }
};
