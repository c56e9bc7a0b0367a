// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

#include <array>

class QLabel;
class QPushButton;
class QEvent;
class QResizeEvent;

// The hidden picture viewer: seven built-in pictures, stepped through with
// "Next >>", stretched over the window above the button.
class frmGirls final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPictureCount = 7;

    // Shows a fresh viewer modally, starting at the first picture.
    static void ShowModal(QWidget* parent);

    // Loads the built-in pictures and their names; throws Failure when one is
    // missing from the program, a broken build that ends it like any failure.
    explicit frmGirls(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(frmGirls)

    void Form_Load();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cmdNext_Click();
    void Form_Resize();
    void ShowPicture();

    QPushButton* cmdNext = nullptr;
    std::array<QLabel*, kPictureCount> Picture1{};
    QLabel* Image1 = nullptr;
    // The slot shown, 0 to 6.
    qint16 pix = 0;

    QStringList m_names;
    // The outer size the last layout was made for.
    QSize m_laidOutFor;
};
