// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadVerifier.h"
#include "downloads/job/RetryPolicy.h"
#include "downloads/job/SignIn.h"
#include "downloads/transport/HttpTransfer.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

// Makes the verifier for a download from the address as navigated and the
// download's own HTTP settings, so whatever the verifier fetches meets the
// same resolver, TLS and redirect rules; nullptr means the download is not
// verified.
using VerifierFactory =
    std::function<std::unique_ptr<DownloadVerifier>(const QUrl& requestedUrl, const HttpTransfer::Settings& http)>;

// The mirrors of the file navigated as requestedUrl (DownloadRequest::mirrors
// and mirrorsProblem); nothing for a file that is not pinned.
struct MirrorList
{
    QList<QUrl> addresses;
    QString problem;
};
using MirrorFinder = std::function<MirrorList(const QUrl& requestedUrl)>;

// How a download retries and resumes; the control's settings, so a test can
// make every wait short.
struct DownloadSettings
{
    HttpTransfer::Settings http;
    RetryPolicy retry;
    // While bytes arrive the .part is put on the disk once this long has
    // passed, or this much has been written, since the last time: after a
    // power cut only what reached the disk can be trusted. Zero for both:
    // only when every byte is in.
    std::chrono::milliseconds syncInterval{std::chrono::seconds(3)};
    qint64 syncBytes = 64 * 1024 * 1024;
    VerifierFactory verifierFactory;
    // Asks for the user name and password a proxy or site wants (the answer
    // goes to http.credentials); without it such a download fails.
    SignInQuestion askSignIn;
    MirrorFinder mirrorFinder;
};
