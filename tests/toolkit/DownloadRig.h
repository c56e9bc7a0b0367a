// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadResult.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/WebBrowser.h"

#include <QByteArray>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// What every download test stands on: a scratch folder, a presenter that
// answers for the user, the test's own server on 127.0.0.1 and the control
// under test, with a record of the downloads it finished. A test class
// derives from it and calls setUpRig() and tearDownRig() from init() and
// cleanup().
// How long a test waits for anything that goes over the network.
inline constexpr int kWaitMs = 15000;

class DownloadRig
{
protected:
    void setUpRig()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Figures as an English desktop shows them, whatever the machine's
        // locale; the remembered save folder in this test's own settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
        m_presenter = std::make_unique<RecordingPresenter>();
        MessagePresenter::install(m_presenter.get());
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_browser = std::make_unique<WebBrowser>();
        // Two quick retries: the retry path is walked everywhere without waits.
        RetryPolicy quick;
        quick.delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
        quick.retryAfterCap = std::chrono::milliseconds(50);
        m_browser->setRetryPolicy(quick);
        m_finished = std::make_unique<QSignalSpy>(m_browser.get(), &WebBrowser::downloadFinished);
    }

    void tearDownRig()
    {
        m_finished.reset();
        m_browser.reset();
        m_server.reset();
        MessagePresenter::install(nullptr);
        m_presenter.reset();
        m_dir.reset();
        m_config.reset();
    }

    // Navigates to url with answers that save to target, replacing what is there.
    void navigateSaving(const QUrl& url, const QString& target)
    {
        m_presenter->setNextDownloadAnswer(DownloadAnswer::SaveFile);
        m_presenter->setNextSaveFileName(target);
        m_presenter->setNextReplaceAnswer(true);
        m_browser->Navigate(url.toString());
    }

    // Saves the server's path to target and returns once the download has
    // started (or failed to).
    void startSaving(const QByteArray& path, const QString& target)
    {
        QSignalSpy started(m_browser.get(), &WebBrowser::downloadStarted);
        navigateSaving(m_server->url(path), target);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kWaitMs);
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
    std::unique_ptr<QTemporaryDir> m_config; // the settings, where the save folder is remembered
    std::unique_ptr<RecordingPresenter> m_presenter;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<WebBrowser> m_browser;
    std::unique_ptr<QSignalSpy> m_finished;
};
