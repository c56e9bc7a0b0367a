// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include <array>

class ImageBox;
class QLabel;
class QPixmap;

// The site window: a back button whose three looks and the window's
// background colour come from the skin named in the selection file of the
// current folder, or else of the program's folder. The skin is read afresh
// every time the window is shown.
class frmBrowser final : public QDialog
{
    Q_OBJECT

public:
    // Reads the skin from the program's folder and the current folder, then
    // shows the window modally. A skin that cannot be loaded is reported in a
    // message box instead, and the window does not open.
    static void ShowModal(QWidget* parent);
    static void ShowModal(QWidget* parent, const QString& programFolder, const QString& currentFolder);

    frmBrowser(const QString& programFolder, const QString& currentFolder, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(frmBrowser)

    // Loads the skin; throws Failure when it cannot.
    void Form_Load();

private:
    void imgBack_MouseDown();
    void imgBack_MouseUp();
    void ShowBackPicture(const QPixmap& picture);

    // Indexed as the skin's looks: 0 normal, 1 pressed, 2 released.
    std::array<QLabel*, 3> picBack{};
    ImageBox* imgBack = nullptr;

    QString m_programFolder;
    QString m_currentFolder;
};
