// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ShowInFolder.h"

#include "toolkit/MessagePresenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

using downloadText::OpenerOutcome;

namespace {

// An answer that reaches done only while context lives, and only once.
ShowInFolder::Done guarded(const QObject* context, ShowInFolder::Done done)
{
    // The flag is shared because std::function copies its target: every copy of this answer must
    // see that one of them has already spoken. QPointer turns null when context is destroyed, so a
    // null context means done never runs.
    return [context = QPointer<const QObject>(context), done = std::move(done),
            answered = std::make_shared<bool>(false)](const OpenerOutcome& outcome) {
        if (*answered || !context)
            return;
        *answered = true;
        // The flag is already set here, so a second answer arriving while done runs, say in a
        // message box's event loop, is dropped.
        done(outcome);
    };
}

QString lastLine(const QByteArray& output)
{
    // Trimming first keeps a final newline from yielding an empty last line: "a\nb\n" gives "b".
    // Empty output gives an empty string.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.last().trimmed());
}

} // namespace

// The lambda is needed because a std::function of two arguments cannot use openWithDesktop's
// default for verdictTime.
ShowInFolder::ShowInFolder(FileManagerCall fileManager, Opener opener)
    : m_fileManager(fileManager ? std::move(fileManager) : FileManagerCall(&ShowInFolder::askFileManager))
    , m_opener(opener ? std::move(opener)
                      : Opener([](const QUrl& url, OpenerAnswer answer) { openWithDesktop(url, std::move(answer)); }))
{
}

// The callback holds copies of the opener and the folder, not this, so the object may be gone when
// the file manager answers. For "/a/b.txt" the fallback opens "/a". It runs even if context has
// died by then; only done is withheld.
void ShowInFolder::show(const QString& filePath, const QObject* context, Done done) const
{
    const QFileInfo file(filePath);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    Done answer = guarded(context, std::move(done));
    m_fileManager(QUrl::fromLocalFile(file.absoluteFilePath()), [opener = m_opener, folder, answer](bool shown) {
        if (shown)
            answer(OpenerOutcome{});
        else
            opener(folder, answer);
    });
}

void ShowInFolder::open(const QString& filePath, const QObject* context, Done done) const
{
    m_opener(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()), guarded(context, std::move(done)));
}

void ShowInFolder::showTelling(QWidget* parent, const QString& filePath) const
{
    // parent doubles as the context, so the captured raw pointer is used only while the widget
    // lives. With a null parent no message appears.
    show(filePath, parent, [parent, filePath](const OpenerOutcome& outcome) {
        if (outcome.result != OpenerOutcome::Result::Opened)
            MessagePresenter::current().showMessage(parent, downloadText::folderNotShown(filePath, outcome),
                                                    downloadText::showInFolderButton(), MsgBoxStyle::Critical);
    });
}

void ShowInFolder::openTelling(QWidget* parent, const QString& filePath) const
{
    open(filePath, parent, [parent, filePath](const OpenerOutcome& outcome) {
        if (outcome.result != OpenerOutcome::Result::Opened)
            MessagePresenter::current().showMessage(parent, downloadText::fileNotOpened(filePath, outcome),
                                                    QStringLiteral("Open"), MsgBoxStyle::Critical);
    });
}

void ShowInFolder::askFileManager(const QUrl& file, FileManagerAnswer answer)
{
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answered from the event loop, so the caller never hears back before this call has
        // returned, just as with a real reply.
        QTimer::singleShot(0, QCoreApplication::instance(), [answer] { answer(false); });
        return;
    }
    // A file manager that is not running may still be started by the bus;
    // one that is neither running nor startable fails at once either way.
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, hence the encoded form (a space becomes %20), followed by a
    // startup ID.
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(kFileManagerTimeout.count())),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answer](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // A timeout arrives as an error too, so no reply within the limit sends show on to the
        // opener.
        answer(!done->isError());
    });
}

// Three events compete to give the verdict: the process ends, it fails to start, or verdictTime
// runs out. The first one answers and the rest are ignored.
void ShowInFolder::openWithDesktop(const QUrl& url, OpenerAnswer answer, std::chrono::milliseconds verdictTime)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [answer] {
            answer(OpenerOutcome{OpenerOutcome::Result::NotInstalled, 0, QString()});
        });
        return;
    }
    // The process belongs to the program, not to a window: a receipt closed
    // while the opener runs must not end the program it is starting.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    // A local file goes as a plain path, not percent-encoded.
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    // Standard error stays piped, since its last line becomes the reason when the opener fails.
    process->setStandardOutputFile(QProcess::nullDevice());
    auto told = std::make_shared<bool>(false);
    auto tell = [answer, told](const OpenerOutcome& outcome) {
        if (*told)
            return;
        *told = true;
        answer(outcome);
    };
    QObject::connect(process, &QProcess::finished, process, [process, tell](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        // The exit code means something only after a normal exit, so a crash is sorted out first.
        // Exit code 4 with "x\nno handler\n" on standard error reports Failed, 4 and "no handler".
        if (status == QProcess::CrashExit)
            tell({OpenerOutcome::Result::NotRun, 0, process->errorString()});
        else if (exitCode != 0)
            tell({OpenerOutcome::Result::Failed, exitCode, lastLine(process->readAllStandardError())});
        else
            tell(OpenerOutcome{});
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // A process that never started emits no finished signal, so it is deleted here. After
        // other errors, such as a crash, finished does the cleanup.
        process->deleteLater();
        tell({OpenerOutcome::Result::NotRun, 0, process->errorString()});
    });
    // Running out of time kills nothing: the process goes on, and finished still deletes it later.
    // With process as its context, the timer lapses if that is deleted first.
    QTimer::singleShot(verdictTime, process, [tell] { tell(OpenerOutcome{}); });
    process->start();
}
