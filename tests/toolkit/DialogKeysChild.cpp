// SPDX-License-Identifier: GPL-3.0-or-later
// Opens one of the program's dialogs under whatever platform theme and style
// the environment chose, presses Enter once it has the focus, and prints what
// the dialog answered: dialog_keys_child KIND [BUTTON_LAYOUT]
//   KIND: prompt, message, replace or receipt
//   BUTTON_LAYOUT: a QDialogButtonBox::ButtonLayout the style reports instead
//   of its own, as a desktop that orders buttons that way would
// Output, one line: layout=N focus=NAME answer=ANSWER
#include "toolkit/DialogPresenter.h"
#include "toolkit/DownloadProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTest>
#include <QTimer>

#include <functional>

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

// Presses Enter in the window `current` returns, once it is active, as a user
// would: the key goes to the widget with the focus.
class EnterPresser final
{
public:
    explicit EnterPresser(std::function<QWidget*()> current)
        : m_current(std::move(current))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            QWidget* window = m_current();
            if (!window || !window->isActiveWindow())
                return;
            m_poll.stop();
            QWidget* target = window->focusWidget();
            m_focus = nameOf(target);
            QTest::keyClick(target ? target : window, Qt::Key_Return);
        });
        m_poll.start();
        // A dialog that Enter does not close would wait for ever.
        QTimer::singleShot(15000, [this] {
            std::printf("layout=%d focus=%s answer=still-open\n", layout(), qPrintable(m_focus));
            std::fflush(stdout);
            std::_Exit(3);
        });
    }

    QString focus() const { return m_focus; }
    static int layout() { return QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout); }

private:
    std::function<QWidget*()> m_current;
    QTimer m_poll;
    QString m_focus = QStringLiteral("none");
};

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
    return QStringLiteral("unknown-kind");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString kind = QString::fromLocal8Bit(argv[1]);
    if (argc > 2)
        QApplication::setStyle(new ButtonLayoutStyle(QString::fromLocal8Bit(argv[2]).toInt()));

    QString answer;
    QString focus;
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
        const EnterPresser presser([&window] { return &window; });
        QApplication::exec(); // ends when the last window closes
        answer = window.isVisible() ? QStringLiteral("open") : QStringLiteral("closed");
        focus = presser.focus();
    } else {
        const EnterPresser presser([] { return QApplication::activeModalWidget(); });
        answer = answerOf(kind);
        focus = presser.focus();
    }
    std::printf("layout=%d focus=%s answer=%s\n", EnterPresser::layout(), qPrintable(focus), qPrintable(answer));
    return 0;
}
