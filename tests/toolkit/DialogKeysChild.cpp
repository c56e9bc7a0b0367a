// SPDX-License-Identifier: GPL-3.0-or-later
// Opens one of the program's dialogs under whatever platform theme and style
// the environment chose, walks its Tab chain once it has the focus, presses
// Enter (or Escape) and prints what the dialog answered:
// dialog_keys_child KIND[-escape|-hold] [BUTTON_LAYOUT]
//   KIND: prompt, message, replace, receipt, quit or unfinished
//   -escape: Escape instead of Enter; -hold: no key at all, for a screen
//   reader's test to answer it
//   BUTTON_LAYOUT: a QDialogButtonBox::ButtonLayout the style reports instead
//   of its own, as a desktop that orders buttons that way would
// Output, one line: layout=N focus=NAME tabs=NAME,NAME,... answer=ANSWER
// (tabs: what Tab reaches from the first focus until it comes back to it)
#include "toolkit/DialogPresenter.h"
#include "toolkit/DownloadProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include <cstdio>

namespace {

class ButtonLayoutStyle final : public QProxyStyle
{
public:
    explicit ButtonLayoutStyle(int layout)
        : m_layout(layout)
    {
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int m_layout;
};

QString nameOf(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("none");
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().remove(u'&');
    return QString::fromLatin1(widget->metaObject()->className());
}

// What Tab reaches in window from its focus, in order, until the focus comes
// back; "lost" ends a chain that leaves the window or never comes back. The
// focus is where it began afterwards.
QStringList tabChain(QWidget* window)
{
    QWidget* first = window->focusWidget();
    QStringList chain;
    if (!first)
        return chain;
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QWidget* now = window->focusWidget();
        if (now == first)
            return chain;
        chain.append(now && now->window() == window ? nameOf(now) : QStringLiteral("lost"));
        if (!now)
            break;
    }
    chain.append(QStringLiteral("lost"));
    first->setFocus(Qt::OtherFocusReason);
    return chain;
}

// Presses the key in the window `current` returns, once it is active, as a
// user would: the key goes to the widget with the focus.
class KeyPresser final
{
public:
    KeyPresser(std::function<QWidget*()> current, std::optional<Qt::Key> key)
        : m_current(std::move(current))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, key] {
            QWidget* window = m_current();
            if (!window || !window->isActiveWindow())
                return;
            m_poll.stop();
            m_focus = nameOf(window->focusWidget());
            m_tabs = tabChain(window);
            if (!key)
                return;
            QWidget* target = window->focusWidget();
            QTest::keyClick(target ? target : window, *key);
        });
        m_poll.start();
        // A dialog that the key does not close would wait for ever; one held
        // open waits for its screen reader's test a while longer.
        QTimer::singleShot(key ? 15000 : 120000, [this] {
            std::printf("layout=%d focus=%s tabs=%s answer=still-open\n", layout(), qPrintable(m_focus),
                        qPrintable(m_tabs.join(u',')));
            std::fflush(stdout);
            std::_Exit(3);
        });
    }

    QString focus() const { return m_focus; }
    QString tabs() const { return m_tabs.join(u','); }
    static int layout() { return QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout); }

private:
    std::function<QWidget*()> m_current;
    QTimer m_poll;
    QString m_focus = QStringLiteral("none");
    QStringList m_tabs;
};

QString quitAnswerName(QuitAnswer answer)
{
    switch (answer) {
    case QuitAnswer::ResumeLater:
        return QStringLiteral("ResumeLater");
    case QuitAnswer::CancelDownloads:
        return QStringLiteral("CancelDownloads");
    case QuitAnswer::DontQuit:
        break;
    }
    return QStringLiteral("DontQuit");
}

QString unfinishedAnswerName(UnfinishedAnswer answer)
{
    switch (answer) {
    case UnfinishedAnswer::ResumeAll:
        return QStringLiteral("ResumeAll");
    case UnfinishedAnswer::DiscardAll:
        return QStringLiteral("DiscardAll");
    case UnfinishedAnswer::NotNow:
        break;
    }
    return QStringLiteral("NotNow");
}

QString answerOf(const QString& kind)
{
    DialogPresenter presenter;
    if (kind == u"prompt") {
        DownloadRequest request;
        request.url = QUrl(QStringLiteral("https://files.example/pub/tool.zip"));
        request.fileName = QStringLiteral("tool.zip");
        request.size = 3000;
        return presenter.askDownload(nullptr, request) == DownloadAnswer::SaveFile ? QStringLiteral("SaveFile")
                                                                                   : QStringLiteral("Cancel");
    }
    if (kind == u"message") {
        const auto box = DialogPresenter::createMessageBox(nullptr, QStringLiteral("Note"), QStringLiteral("Title"),
                                                           MsgBoxStyle::Critical);
        box->exec();
        return box->clickedButton() == box->button(QMessageBox::Ok) ? QStringLiteral("Ok") : QStringLiteral("other");
    }
    if (kind == u"replace")
        return presenter.askReplace(nullptr, QStringLiteral("/tmp/tool.zip")) ? QStringLiteral("Yes")
                                                                              : QStringLiteral("No");
    if (kind == u"quit")
        return quitAnswerName(presenter.askQuit(nullptr, 2));
    if (kind == u"unfinished") {
        const QList<UnfinishedDownload> downloads = {
            {QStringLiteral("tool.zip"), QStringLiteral("/home/user/Downloads"), 412'000'000, 1'200'000'000,
             QStringLiteral("files.example")},
            {QStringLiteral("notes.txt"), QStringLiteral("/tmp"), 1500, -1, QStringLiteral("archive.example")},
        };
        return unfinishedAnswerName(presenter.offerUnfinished(nullptr, downloads));
    }
    return QStringLiteral("unknown-kind");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QString kind = QString::fromLocal8Bit(argv[1]);
    std::optional<Qt::Key> key = Qt::Key_Return;
    if (kind.endsWith(u"-escape")) {
        kind.chop(7);
        key = Qt::Key_Escape;
    } else if (kind.endsWith(u"-hold")) {
        kind.chop(5);
        key = std::nullopt;
    }
    if (argc > 2)
        QApplication::setStyle(new ButtonLayoutStyle(QString::fromLocal8Bit(argv[2]).toInt()));

    QString answer;
    QString focus;
    QString tabs;
    if (kind == u"receipt") {
        DownloadRequest request;
        request.url = QUrl(QStringLiteral("https://files.example/pub/tool.zip"));
        DownloadProgressWindow window(request, QStringLiteral("/tmp/tool.zip"));
        window.show();
        DownloadResult result;
        result.status = DownloadResult::Status::Completed;
        result.targetPath = QStringLiteral("/tmp/tool.zip");
        result.size = 3000;
        result.sha256 = QStringLiteral("ab12");
        window.showReceipt(result);
        // A window manager activates a new window; on a bare X server nothing does.
        window.activateWindow();
        const KeyPresser presser([&window] { return &window; }, key);
        QApplication::exec(); // ends when the last window closes
        answer = window.isVisible() ? QStringLiteral("open") : QStringLiteral("closed");
        focus = presser.focus();
        tabs = presser.tabs();
    } else {
        const KeyPresser presser([] { return QApplication::activeModalWidget(); }, key);
        answer = answerOf(kind);
        focus = presser.focus();
        tabs = presser.tabs();
    }
    std::printf("layout=%d focus=%s tabs=%s answer=%s\n", KeyPresser::layout(), qPrintable(focus), qPrintable(tabs),
                qPrintable(answer));
    return 0;
}
