// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/RecordingDelegate.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadResult.h"
#include "downloads/manager/DownloadManager.h"

#include <QByteArray>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// What every test of the download manager stands on: a scratch folder, a
// delegate that answers for the user, the test's own server on 127.0.0.1
// and the manager under test, with a record of the downloads it finished;
// no widget anywhere. A test class derives from it and calls setUpRig() and
// tearDownRig() from init() and cleanup().

// How long a test waits for anything that goes over the network.
inline constexpr int kWaitMs = 15000;

class ManagerRig
{
protected:
    void setUpRig()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Figures as an English desktop shows them, whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_delegate = std::make_unique<RecordingDelegate>();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_manager = std::make_unique<DownloadManager>(*m_delegate);
        const QString folder = m_dir->path();
        m_manager->setSaveFolder([folder] { return folder; }, nullptr);
        // Beside the downloads, not among them: a test reads that folder whole.
        m_stateDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_stateDir->isValid());
        m_manager->setRecordsFolder(m_stateDir->filePath(QStringLiteral("records")));
        // Two quick retries: the retry path is walked everywhere without waits.
        m_manager->settings().retry.delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
        m_manager->settings().retry.retryAfterCap = std::chrono::milliseconds(50);
        m_finished = std::make_unique<QSignalSpy>(m_manager.get(), &DownloadManager::downloadFinished);
    }

    void tearDownRig()
    {
        m_finished.reset();
        m_manager.reset();
        m_server.reset();
        m_delegate.reset();
        m_dir.reset();
        m_stateDir.reset();
    }

    // Navigates to url with answers that save to target, replacing what is there.
    void navigateSaving(const QUrl& url, const QString& target)
    {
        m_delegate->setNextDownloadAnswer(true);
        m_delegate->setNextSaveFileName(target);
        m_delegate->setNextReplaceAnswer(true);
        m_manager->navigate(url.toString());
    }

    // Saves the server's path to target and returns once the download has
    // started (or failed to).
    void startSaving(const QByteArray& path, const QString& target)
    {
        const qsizetype before = m_delegate->started().size() + m_delegate->ended().size();
        navigateSaving(m_server->url(path), target);
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->started().size() + m_delegate->ended().size() > before, kWaitMs);
    }

    // The count-th finished download's result, or an empty one when it did
    // not finish in time (the wait has then failed the test).
    DownloadResult waitForResult(int count = 1)
    {
        [&] { QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), count, kWaitMs); }();
        if (m_finished->count() < count)
            return {};
        return m_finished->at(count - 1).at(0).value<DownloadResult>();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_stateDir;
    std::unique_ptr<RecordingDelegate> m_delegate;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<DownloadManager> m_manager;
    std::unique_ptr<QSignalSpy> m_finished;
};
