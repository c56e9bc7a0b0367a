// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/SignIn.h"

#include <QPointer>

#include <memory>

namespace {

// Basic is the only way in that the site offers over plain http.
bool onlyClearText(const TransferFailure& failure, const QUrl& url)
{
    // The list must hold Basic and nothing else: a site that offers Basic and Digest over http
    // gives false.
    return url.scheme() == u"http" && failure.siteSchemes == QStringList{QStringLiteral("Basic")};
}

} // namespace

// True means that a question is queued, not that it was answered. The callbacks hold this as a
// plain pointer and check only context, so the SignIn must live as long as context does.
bool SignIn::ask(const TransferFailure& failure, const QUrl& url, const HttpTransfer::Settings& http,
                 const SignInQuestion& question, QObject* context, Answered answered)
{
    using C = TransferFailure::Code;
    if (!question || !http.credentials || (failure.code != C::ProxyLogin && failure.code != C::ServerLogin))
        return false;
    SignInRequest request;
    request.kind = failure.code == C::ProxyLogin ? SignInRequest::Kind::Proxy : SignInRequest::Kind::Site;
    request.realm = failure.realm;
    const bool proxy = request.kind == SignInRequest::Kind::Proxy;
    if (proxy && failure.proxy.isEmpty())
        return false;
    request.refused = proxy ? failure.proxyCredentialsSent : failure.siteCredentialsSent;
    // Only refused logins count: the first and second refusal lead to another question, the third
    // ends it with false.
    if (request.refused && ++m_refusals >= kRefusals)
        return false;
    std::shared_ptr<CredentialStore> store = http.credentials;
    if (proxy) {
        request.proxy = failure.proxy;
        // Dropped before the question is put, so the refused or missing login is not in the store
        // while the user decides.
        store->forgetProxy(request.proxy);
    } else {
        request.site = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        request.clearText = onlyClearText(failure, url);
        store->forgetSite(url);
    }

    // Numbers this question; a later ask() raises m_asked, and an answer to the earlier one is
    // then ignored.
    const quint64 asked = ++m_asked;
    QPointer<QObject> guard(context);
    // From the event loop: a dialog may be modal, and the transfer that
    // asked is still sending its signal.
    QMetaObject::invokeMethod(
        context,
        [this, guard, asked, store, request, url, question, answered] {
            question(request,
                     [this, guard, asked, store, request, url, answered](const std::optional<Credentials>& given) {
                         // guard comes first, as m_asked may be read only while context is there.
                         if (!guard || asked != m_asked)
                             return;
                         if (given) {
                             Credentials kept = *given;
                             kept.clearTextAgreed = request.clearText;
                             if (request.kind == SignInRequest::Kind::Proxy)
                                 store->setForProxy(request.proxy, kept);
                             else
                                 store->setForSite(url, kept);
                         }
                         // Called after the store is filled, so a request sent again from here
                         // finds the login; Cancel arrives as false.
                         answered(given.has_value());
                     });
        },
        Qt::QueuedConnection);
    return true;
}
