// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DownloadProgressWindow.h"

#include "downloads/job/DownloadText.h"
#include "toolkit/MessagePresenter.h"
#include "toolkit/PlainLabel.h"
#include "toolkit/WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPushButton* button(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(objectName);
    return pushButton;
}

// A window of its own rather than a QDialog (see keyPressEvent), but what a
// screen reader should announce is a dialog named by its title, not a filler.
QAccessibleInterface* dialogAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1StringView(DownloadProgressWindow::staticMetaObject.className()))
        return nullptr;
    auto* window = qobject_cast<DownloadProgressWindow*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Dialog) : nullptr;
}

} // namespace

DownloadProgressWindow::DownloadProgressWindow(const DownloadRequest& request, const QString& targetPath,
                                               QWidget* parent)
    // A dialog to the window system, so that X11 too is told whose it is
    // (WM_TRANSIENT_FOR), with a way to set it aside while it runs.
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , m_bytes(plainLabel(QStringLiteral("bytesLabel"), {}, this))
    , m_rate(plainLabel(QStringLiteral("rateLabel"), {}, this))
    , m_timeLeft(plainLabel(QStringLiteral("timeLeftLabel"), {}, this))
    , m_status(plainLabel(QStringLiteral("statusLabel"), {}, this))
    , m_target(plainLabel(QStringLiteral("targetLabel"), {}, this))
    , m_bar(new QProgressBar(this))
    , m_receipt(new QPlainTextEdit(this))
    , m_retry(button(QStringLiteral("retryButton"), downloadText::retryButton(), this))
    , m_pause(button(QStringLiteral("pauseButton"), downloadText::pauseButton(), this))
    , m_cancel(button(QStringLiteral("cancelButton"), downloadText::cancelButton(), this))
    , m_showInFolder(button(QStringLiteral("showInFolderButton"), downloadText::showInFolderButton(), this))
    , m_open(button(QStringLiteral("openButton"), downloadText::openButton(), this))
    , m_close(button(QStringLiteral("closeButton"), downloadText::closeButton(), this))
    , m_targetPath(targetPath)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(dialogAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("DownloadProgressWindow"));
    m_fileName = QFileInfo(targetPath).fileName();
    setWindowTitle(downloadText::downloadingTitle(m_fileName));

    QLabel* fileName = plainLabel(QStringLiteral("fileNameLabel"), {}, this);
    fileName->setText(downloadText::fileFrom(m_fileName, request.host()));
    m_target->setText(downloadText::savingTo(QFileInfo(targetPath).absolutePath()));

    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setAccessibleName(downloadText::progressName());
    m_status->setWordWrap(true);
    // Its text is its name, so a screen reader hears each change; the
    // description says what the line is when it has nothing to say.
    m_status->setAccessibleDescription(downloadText::statusName());
    m_status->hide();
    // Selectable and copyable, so the checksum can be compared elsewhere.
    m_receipt->setObjectName(QStringLiteral("receiptText"));
    m_receipt->setAccessibleName(downloadText::receiptName());
    m_receipt->setReadOnly(true);
    m_receipt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A line too long for the window (a deep path) wraps rather than hiding
    // behind a scroll bar; hexadecimal has no spaces to wrap at.
    m_receipt->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_receipt->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_receipt->hide();
    m_retry->hide();
    m_showInFolder->hide();
    m_open->hide();
    m_close->hide();
    m_pause->setAccessibleName(m_pause->text());
    connect(m_cancel, &QPushButton::clicked, this, &DownloadProgressWindow::cancelRequested);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        enter(Phase::Running);
        Q_EMIT retryRequested();
    });
    // The caption follows what the download reports, not the press: a
    // download that has nothing left to stop stays as it is.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (m_phase == Phase::Paused)
            Q_EMIT resumeRequested();
        else
            Q_EMIT pauseRequested();
    });
    connect(m_showInFolder, &QPushButton::clicked, this,
            [this] { m_showInFolderWays.showTelling(this, m_targetPath); });
    connect(m_open, &QPushButton::clicked, this, [this] { m_showInFolderWays.openTelling(this, m_targetPath); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_open);
    buttons->addWidget(m_showInFolder);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileName);
    layout->addWidget(m_target);
    layout->addWidget(m_bar);
    layout->addWidget(m_bytes);
    layout->addWidget(m_rate);
    layout->addWidget(m_timeLeft);
    layout->addWidget(m_status);
    layout->addWidget(m_receipt);
    layout->addLayout(buttons);
    // Wide enough for a retry notice on one line.
    setMinimumWidth(480);

    // The focus starts on Cancel, though Pause comes before it in the tab
    // order: Enter and Escape then press the same button.
    m_cancel->setFocus();

    m_clock.start();
    setProgressAt(0, 0, request.size);
}

void DownloadProgressWindow::setProgress(qint64 bytesDone, qint64 bytesTotal)
{
    setProgressAt(m_clock.elapsed(), bytesDone, bytesTotal);
}

// A positive total gives a real share, zero means an empty file, and a negative total means the
// size is unknown.
void DownloadProgressWindow::setProgressAt(qint64 elapsedMs, qint64 bytesDone, qint64 bytesTotal)
{
    m_estimate.addSample(elapsedMs, bytesDone);
    m_bytes->setText(downloadText::progress(bytesDone, bytesTotal));
    m_rate->setText(downloadText::rate(m_estimate.bytesPerSecond()));
    m_timeLeft->setText(downloadText::timeLeft(m_estimate.secondsLeft(bytesTotal)));
    if (bytesTotal > 0) {
        // Per mille keeps the bar's int range safe for files of any size.
        m_bar->setRange(0, 1000);
        // 1,500,000 of 4,000,000 bytes gives 375. The division rounds down, so the bar is full
        // only once the whole total is in; the cap holds it there if more bytes arrive than were
        // announced.
        m_bar->setValue(static_cast<int>(std::min<qint64>(1000, bytesDone * 1000 / bytesTotal)));
    } else if (bytesTotal == 0) {
        // An empty file shows as full: dividing by its total is impossible, and a range of 0 to 0
        // would give the busy bar.
        m_bar->setRange(0, 1);
        m_bar->setValue(1);
    } else {
        m_bar->setRange(0, 0); // a busy bar: the total is not known
    }
}

void DownloadProgressWindow::setStatus(const QString& words)
{
    // The words that follow a wait are those of the attempt being sent.
    if (m_phase == Phase::WaitingToRetry)
        enter(Phase::Running);
    m_status->setText(words);
    m_status->setVisible(!words.isEmpty());
    growToFit();
}

void DownloadProgressWindow::growToFit()
{
    // A status that wraps onto a second line must not be cut off: the window
    // grows to the height its contents need at its width.
    if (!isVisible())
        return;
    // Applies the pending layout changes now, so the height below is not measured from the old
    // status.
    layout()->activate();
    const int needed =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    // Only ever grows, so a shorter status does not make the window jump or undo a size the user
    // chose.
    if (needed > height())
        resize(width(), needed);
}

void DownloadProgressWindow::waitToRetry(const QString& words)
{
    setStatus(words);
    enter(Phase::WaitingToRetry);
}

void DownloadProgressWindow::offerRetry(const QString& reason)
{
    setStatus(reason);
    enter(Phase::Failed);
}

void DownloadProgressWindow::setPaused(bool paused)
{
    if (m_phase == Phase::Finished || m_phase == Phase::Failed)
        return;
    enter(paused ? Phase::Paused : Phase::Running);
}

void DownloadProgressWindow::markFinished()
{
    m_phase = Phase::Finished;
}

void DownloadProgressWindow::enter(Phase phase)
{
    const Phase left = m_phase;
    m_phase = phase;
    const bool running = phase == Phase::Running;
    // A rate and a time left from before a pause, a wait or a failure would
    // be stale; the next attempt's figures start afresh.
    if (!running)
        m_estimate = TransferEstimate();
    m_rate->setVisible(running);
    m_timeLeft->setVisible(running);
    m_pause->setText(phase == Phase::Paused ? downloadText::resumeButton() : downloadText::pauseButton());
    m_pause->setAccessibleName(m_pause->text());

    const bool failed = phase == Phase::Failed;
    setWindowTitle(failed ? downloadText::failedTitle(m_fileName) : downloadText::downloadingTitle(m_fileName));
    // Nothing flows to pause once it failed; Retry is the way on, and Enter
    // must not throw the bytes so far away by pressing Cancel.
    m_pause->setVisible(!failed);
    m_retry->setVisible(failed);
    m_retry->setDefault(failed);
    if (failed)
        m_retry->setFocus();
    else if (left == Phase::Failed)
        m_cancel->setFocus();
}

QString DownloadProgressWindow::receiptText(const DownloadResult& result)
{
    return downloadText::receipt(result.targetPath, result.size, result.sha256, result.receiptLine);
}

void DownloadProgressWindow::showReceipt(const DownloadResult& result)
{
    markFinished();
    m_targetPath = result.targetPath;
    setWindowTitle(downloadText::downloadedTitle(QFileInfo(result.targetPath).fileName()));
    setStatus(QString());
    // The receipt names the file with its folder and its size: the lines
    // that said where it was going and how much had come would repeat them.
    m_target->hide();
    m_bytes->hide();
    m_bar->hide();
    m_rate->hide();
    m_timeLeft->hide();
    m_retry->hide();
    m_pause->hide();
    m_cancel->hide();
    m_receipt->setPlainText(receiptText(result));
    m_receipt->show();
    m_open->show();
    m_showInFolder->show();
    m_close->show();
    m_close->setDefault(true);
    m_close->setFocus();
    fitReceipt();
}

void DownloadProgressWindow::fitReceipt()
{
    // Wide enough for the SHA-256 and the signer on one line each, within
    // most of the screen; what is longer still wraps.
    const QFontMetrics metrics(m_receipt->font());
    int widest = 0;
    const QStringList lines = m_receipt->toPlainText().split(u'\n');
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Room for the vertical scroll bar too: the narrower window it grows from
    // may have needed one, and some styles keep it once the text has wrapped
    // beside it, which is what it would then do.
    const int frame = 2 * (m_receipt->frameWidth() + int(m_receipt->document()->documentMargin())) + 4
                      + m_receipt->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_receipt);
    const QMargins margins = layout()->contentsMargins();
    int limit = 1000;
    if (const QScreen* shown = screen())
        limit = shown->availableGeometry().width() * 4 / 5;
    const int wanted = std::min(widest + frame + margins.left() + margins.right(), limit);
    m_receipt->setFixedHeight(int(lines.size() + 1) * metrics.lineSpacing() + frame);
    const QPoint centre = frameGeometry().center();
    resize(std::max(width(), wanted), sizeHint().height());
    if (isVisible())
        centreAt(this, centre);
}

void DownloadProgressWindow::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        placeOverParent();
    }
    QWidget::setVisible(visible);
}

void DownloadProgressWindow::placeOverParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Qt makes a window with a parent transient for the parent's window,
    // which is all a Wayland compositor is told; where X11 lets a program
    // place its windows, it goes in the middle of that one.
    QWidget* over = parent->window();
    // Made first, so that the frame is counted where the platform knows it.
    create();
    adjustSize();
    if (over->isVisible())
        centreOver(this, over);
    else
        centreOnScreen(this);
}

void DownloadProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // A QWidget, not a QDialog: Qt gives its buttons neither Escape nor Enter.
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_phase == Phase::Finished)
            close();
        else
            m_cancel->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QPushButton* pressed = defaultButton()) {
            pressed->click();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

QPushButton* DownloadProgressWindow::defaultButton() const
{
    // The button with the focus, as in a dialog; else the one marked default.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (focused && focused->isVisible())
        return focused;
    for (QPushButton* candidate : {m_close, m_retry, m_open, m_showInFolder, m_pause, m_cancel}) {
        if (candidate->isDefault() && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

void DownloadProgressWindow::closeEvent(QCloseEvent* event)
{
    if (m_phase != Phase::Finished)
        Q_EMIT keepRequested();
    event->accept();
}
