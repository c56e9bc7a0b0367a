// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DialogPresenter.h"

#include "toolkit/CredentialsDialog.h"
#include "toolkit/DownloadPromptDialog.h"
#include "toolkit/QuitQuestionDialog.h"
#include "toolkit/UnfinishedDownloadsDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconFor(int style)
{
    switch (style & 0x70) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The box's icon is an image like any other to a screen reader, which
// would announce it with nothing to say; its name is what the icon means.
void setIconWithName(QMessageBox& box, QMessageBox::Icon icon)
{
    box.setIcon(icon);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    if (!label)
        return;
    switch (icon) {
    case QMessageBox::Critical:
        label->setAccessibleName(QStringLiteral("Error"));
        break;
    case QMessageBox::Question:
        label->setAccessibleName(QStringLiteral("Question"));
        break;
    case QMessageBox::Warning:
        label->setAccessibleName(QStringLiteral("Warning"));
        break;
    case QMessageBox::Information:
        label->setAccessibleName(QStringLiteral("Information"));
        break;
    case QMessageBox::NoIcon:
        break;
    }
}

// A line break may be written as LF, CR, CR LF or LF CR; each shows as one
// break, never as a stray glyph or an empty line.
QString withPlainLineBreaks(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        const bool pair = i + 1 < text.size() && (text[i + 1] == u'\n' || text[i + 1] == u'\r') && text[i + 1] != c;
        text.replace(i, pair ? 2 : 1, u'\n');
    }
    return text;
}

} // namespace

std::unique_ptr<QMessageBox> DialogPresenter::createMessageBox(QWidget* parent, const QString& text,
                                                               const QString& title, int style)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    // Messages carry addresses and file names from outside; never let them
    // be read as markup.
    box->setTextFormat(Qt::PlainText);
    setIconWithName(*box, iconFor(style));
    box->setWindowTitle(title);
    box->setText(withPlainLineBreaks(text));
    box->setStandardButtons(QMessageBox::Ok);
    // The default button also takes the focus, whatever order the desktop
    // gives the buttons, so Enter presses it.
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

void DialogPresenter::showMessage(QWidget* parent, const QString& text, const QString& title, int style)
{
    createMessageBox(parent, text, title, style)->exec();
}

DownloadAnswer DialogPresenter::askDownload(QWidget* parent, const DownloadRequest& request)
{
    DownloadPromptDialog dialog(request, parent);
    return dialog.exec() == QDialog::Accepted ? DownloadAnswer::SaveFile : DownloadAnswer::Cancel;
}

DownloadAnswer DialogPresenter::askDownloadOrResume(QWidget* parent, const DownloadRequest& request,
                                                    const QString& resumeChoice)
{
    DownloadPromptDialog dialog(request, parent, resumeChoice);
    dialog.exec();
    return dialog.answer();
}

std::optional<QString> DialogPresenter::askSaveFileName(QWidget* parent, const QString& suggestedPath)
{
    // The replace question is ours (askReplace), so it can be answered in tests
    // and asked the same way whichever dialog the platform offers.
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save File"), suggestedPath, QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool DialogPresenter::askReplace(QWidget* parent, const QString& path)
{
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    setIconWithName(box, QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Replace File"));
    const QFileInfo info(path);
    box.setText(QStringLiteral("\"%1\" already exists in %2.\n\nDo you want to replace it?")
                    .arg(info.fileName(), info.absolutePath()));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Keeping the file is the safe answer; the default button also takes the
    // focus, so Enter gives it on every desktop.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QuitAnswer DialogPresenter::askQuit(QWidget* parent, int unfinished)
{
    QuitQuestionDialog dialog(unfinished, parent);
    dialog.exec();
    return dialog.answer();
}

UnfinishedAnswer DialogPresenter::offerUnfinished(QWidget* parent, const QList<UnfinishedDownload>& downloads)
{
    UnfinishedDownloadsDialog dialog(downloads, parent);
    dialog.exec();
    return dialog.answer();
}

std::optional<Credentials> DialogPresenter::askCredentials(QWidget* parent, const SignInRequest& request)
{
    CredentialsDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.credentials();
}
