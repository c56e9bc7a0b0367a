// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/frmBrowser.h"

#include "toolkit/Application.h"
#include "toolkit/ImageBox.h"
#include "toolkit/ProgramFolder.h"
#include "toolkit/Twips.h"
#include "toolkit/WindowPlacement.h"
#include "windows/Appearance.h"
#include "windows/Module1.h"
#include "windows/Site.h"
#include "windows/SkinLoader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

// The holders, in the order they are stacked: each one created later lies
// above the earlier ones, so the normal look is on top.
struct HolderPlace
{
    int index;
    int left;
    int top;
    QStringView look;
};
constexpr std::array<HolderPlace, 3> kHolderPlaces{{
    {2, 7740, 255, u"released"},
    {1, 7755, 270, u"pressed"},
    {0, 7740, 255, u"normal"},
}};
constexpr int kHolderWidth = 1515;
constexpr int kHolderHeight = 630;

bool isLookHolder(const QObject* object)
{
    return object->objectName().startsWith(u"picBack("_s);
}

// The holders keep the back button's looks in sight, as the window always
// showed them; to a screen reader they are three more pictures of the one
// button, so the window leaves them out of what it holds.
class SiteWindowAccessible final : public QAccessibleWidget
{
public:
    explicit SiteWindowAccessible(frmBrowser* window)
        : QAccessibleWidget(window, QAccessible::Dialog)
    {
    }

    int childCount() const override { return int(exposed().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList shown = exposed();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(exposed().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList exposed() const
    {
        QWidgetList shown;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !isLookHolder(child))
                shown.append(child);
        }
        return shown;
    }
};

QAccessibleInterface* siteWindowAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1StringView(frmBrowser::staticMetaObject.className()))
        return nullptr;
    auto* window = qobject_cast<frmBrowser*>(object);
    return window ? new SiteWindowAccessible(window) : nullptr;
}

} // namespace

void frmBrowser::ShowModal(QWidget* parent)
{
    ShowModal(parent, programFolder(), QDir::currentPath());
}

void frmBrowser::ShowModal(QWidget* parent, const QString& programFolder, const QString& currentFolder)
{
    frmBrowser window(programFolder, currentFolder, parent);
    // A broken skin only costs the site window; the main window goes on.
    if (reportFailures(parent, [&window] { window.Form_Load(); }))
        window.exec();
}

frmBrowser::frmBrowser(const QString& programFolder, const QString& currentFolder, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
    , m_programFolder(programFolder)
    , m_currentFolder(currentFolder)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(siteWindowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(u"frmBrowser"_s);
    setWindowTitle(siteDomainName() + u" - Webbrowser"_s);
    setWindowIcon(blankIcon());
    setAutoFillBackground(true);
    resize(twips::size(9675, 6585));

    for (const HolderPlace& place : kHolderPlaces) {
        auto* holder = new QLabel(this);
        holder->setObjectName(u"picBack(%1)"_s.arg(place.index));
        holder->setAccessibleName(u"Back button, %1 look"_s.arg(place.look));
        holder->setGeometry(twips::rect(place.left, place.top, kHolderWidth, kHolderHeight));
        holder->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        holder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The holder keeps the face colour of its own; only the window takes
        // the skin's colour.
        holder->setBackgroundRole(QPalette::Button);
        holder->setAutoFillBackground(true);
        picBack[static_cast<std::size_t>(place.index)] = holder;
    }

    imgBack = new ImageBox(this);
    imgBack->setObjectName(u"imgBack"_s);
    imgBack->setAccessibleName(u"Back"_s);
    imgBack->setGeometry(twips::rect(90, 240, 1185, 525));
    connect(imgBack, &ImageBox::MouseDown, this, &frmBrowser::imgBack_MouseDown);
    connect(imgBack, &ImageBox::MouseUp, this, &frmBrowser::imgBack_MouseUp);

    centreOnScreen(this);
}

void frmBrowser::Form_Load()
{
    const SkinLoader::Skin skin = SkinLoader(m_programFolder, m_currentFolder).load(Module1::CurrentSkin);

    QPalette backPalette = palette();
    backPalette.setColor(QPalette::Window, skin.backColour.toColor(backPalette));
    setPalette(backPalette);

    picBack[0]->setPixmap(skin.normal);
    picBack[1]->setPixmap(skin.down);
    picBack[2]->setPixmap(skin.up);
    ShowBackPicture(picBack[0]->pixmap());
}

void frmBrowser::imgBack_MouseDown()
{
    ShowBackPicture(picBack[1]->pixmap());
}

// The released look stays: the button does not return to its normal look.
void frmBrowser::imgBack_MouseUp()
{
    ShowBackPicture(picBack[2]->pixmap());
}

void frmBrowser::ShowBackPicture(const QPixmap& picture)
{
    // The back button takes the size of each picture, its corner staying put.
    imgBack->setPixmap(picture);
    imgBack->resize(picture.deviceIndependentSize().toSize());
}
