#include "toolkit/DownloadProgressWindow.h"

#include "downloads/DownloadText.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DownloadProgressWindow::DownloadProgressWindow(const DownloadRequest& request, const QString& targetPath,
                                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_bytes(plainLabel(QStringLiteral("bytesLabel"), this))
    , m_rate(plainLabel(QStringLiteral("rateLabel"), this))
    , m_timeLeft(plainLabel(QStringLiteral("timeLeftLabel"), this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("DownloadProgressWindow"));
    const QString name = QFileInfo(targetPath).fileName();
    setWindowTitle(QStringLiteral("Downloading %1").arg(name));

    QLabel* fileName = plainLabel(QStringLiteral("fileNameLabel"), this);
    fileName->setText(QStringLiteral("%1 from %2").arg(name, request.host()));
    QLabel* target = plainLabel(QStringLiteral("targetLabel"), this);
    target->setText(QStringLiteral("Saving to %1").arg(QFileInfo(targetPath).absolutePath()));

    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &DownloadProgressWindow::cancelRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileName);
    layout->addWidget(target);
    layout->addWidget(m_bar);
    layout->addWidget(m_bytes);
    layout->addWidget(m_rate);
    layout->addWidget(m_timeLeft);
    layout->addLayout(buttons);
    setMinimumWidth(400);

    m_clock.start();
    setProgressAt(0, 0, request.size);
}

void DownloadProgressWindow::setProgress(qint64 bytesDone, qint64 bytesTotal)
{
    setProgressAt(m_clock.elapsed(), bytesDone, bytesTotal);
}

void DownloadProgressWindow::setProgressAt(qint64 elapsedMs, qint64 bytesDone, qint64 bytesTotal)
{
    m_estimate.addSample(elapsedMs, bytesDone);
    m_bytes->setText(downloadText::progress(bytesDone, bytesTotal));
    m_rate->setText(downloadText::rate(m_estimate.bytesPerSecond()));
    m_timeLeft->setText(downloadText::timeLeft(m_estimate.secondsLeft(bytesTotal)));
    if (bytesTotal > 0) {
        // Per mille keeps the bar's int range safe for files of any size.
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(std::min<qint64>(1000, bytesDone * 1000 / bytesTotal)));
    } else if (bytesTotal == 0) {
        m_bar->setRange(0, 1);
        m_bar->setValue(1);
    } else {
        m_bar->setRange(0, 0); // a busy bar: the total is not known
    }
}

void DownloadProgressWindow::markFinished()
{
    m_finished = true;
}

void DownloadProgressWindow::closeEvent(QCloseEvent* event)
{
    if (!m_finished)
        Q_EMIT cancelRequested();
    event->accept();
}
