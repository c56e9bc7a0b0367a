// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/CredentialStore.h"
#include "downloads/transport/HttpTransfer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A login a proxy or a site asked for, as the question shows it.
struct SignInRequest
{
    enum class Kind { Proxy, Site };

    Kind kind = Kind::Proxy;
    QString proxy; // host:port, of Kind::Proxy
    QUrl site;     // scheme, host and port, of Kind::Site
    QString realm; // empty when none was named
    // The site takes only Basic over plain http: the password would cross
    // the network in the clear, and the user must be told before signing in.
    bool clearText = false;
    // What was given last time was refused.
    bool refused = false;
};

// The answer to a SignInRequest: no value means Cancel.
using SignInAnswer = std::function<void(const std::optional<Credentials>&)>;
// Asks the user; the answer may come later, once, or never.
using SignInQuestion = std::function<void(const SignInRequest& request, SignInAnswer answer)>;

// Turns a transfer's 401 or 407 into a question, and its answer into an
// entry of the run's store, for one request that is then sent again. A
// download takes at most kRefusals refused answers.
class SignIn final
{
public:
    static constexpr int kRefusals = 3;
    using Answered = std::function<void(bool signedIn)>;

    // Whether failure asks for a login there is a question for (and
    // refusals are left); then answered() follows from the event loop,
    // unless context is gone or ask() was called again meanwhile.
    bool ask(const TransferFailure& failure, const QUrl& url, const HttpTransfer::Settings& http,
             const SignInQuestion& question, QObject* context, Answered answered);
    int refusals() const { return m_refusals; }

private:
    int m_refusals = 0;
    quint64 m_asked = 0;
};
