// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Enter in each of the program's dialogs gives its default answer, and
// Escape its way out, under each desktop's button order; Tab reaches every
// control of the dialogs that have more than their buttons to read. The platform theme is chosen when the application
// starts, so every row runs the dialog in a child process of its own; the
// rows that need a display share one private X server.
class DialogKeysTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first row and cleanupTestCase() once after the last,
    // which is how the rows come to share one X server.
    void initTestCase();
    void cleanupTestCase();
    void enterGivesTheDefaultAnswer_data();
    void enterGivesTheDefaultAnswer();

private:
    QProcess m_xServer;
    // Stays empty when Xvfb is not installed; rows that need a display look at this to decide
    // whether to skip.
    QString m_display;
    QTemporaryDir m_config;
};

// A missing Xvfb is no failure: the function returns early and the offscreen rows still run. An
// Xvfb that is there but does not start, or reports no display within 20 seconds, fails the test.
void DialogKeysTest::initTestCase()
{
    QVERIFY(m_config.isValid());
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // -displayfd: the server picks a free display and reports it when ready.
    m_xServer.start(xvfb,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(m_xServer.waitForStarted(), qPrintable(m_xServer.errorString()));
    QByteArray number;
    // The number may arrive in pieces, so each try appends what has come, and only the line's end
    // completes it. Taking "1" before the rest of "12" arrived would name another display; the
    // whole line gives ":12".
    QTRY_VERIFY_WITH_TIMEOUT((number += m_xServer.readAllStandardOutput()).contains('\n'), 20000);
    m_display = u':' + QString::fromLatin1(number.trimmed());
}

void DialogKeysTest::cleanupTestCase()
{
    // True also when the server was never started, so there is nothing to stop.
    if (m_xServer.state() == QProcess::NotRunning)
        return;
    m_xServer.terminate();
    m_xServer.waitForFinished();
}

void DialogKeysTest::enterGivesTheDefaultAnswer_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("buttonLayout"); // as the style reports it; empty: the style's own
    QTest::addColumn<bool>("needsDisplay");
    QTest::addColumn<QString>("themePlugin"); // a plugin the row needs installed
    QTest::addColumn<int>("expectedLayout");  // -1: whichever the theme gives
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedFocus");
    QTest::addColumn<QString>("expectedAnswer");
    QTest::addColumn<QStringList>("expectedTabStops"); // besides the first focus, in any order; empty: not checked

    // One desktop setting: the variables the child is given, and the button order it must then
    // report. The three "order" rows name the layout outright; the desktop rows let the theme
    // choose it.
    struct Theme
    {
        const char* name;
        QStringList environment;
        QString buttonLayout;
        // Kept apart from the platform named in the environment: the gtk3 row runs Qt offscreen
        // and still asks for a display.
        bool needsDisplay;
        QString plugin;
        int layout;
    };
    const QString offscreen = QStringLiteral("QT_QPA_PLATFORM=offscreen");
    const QString xcb = QStringLiteral("QT_QPA_PLATFORM=xcb");
    const QList<Theme> themes = {
        {"no theme", {offscreen}, {}, false, {}, -1},
        {"Fusion", {offscreen, QStringLiteral("QT_STYLE_OVERRIDE=Fusion")}, {}, false, {}, -1},
        {"GNOME order",
         {offscreen},
         QString::number(QDialogButtonBox::GnomeLayout),
         false,
         {},
         QDialogButtonBox::GnomeLayout},
        {"KDE order",
         {offscreen},
         QString::number(QDialogButtonBox::KdeLayout),
         false,
         {},
         QDialogButtonBox::KdeLayout},
        {"macOS order",
         {offscreen},
         QString::number(QDialogButtonBox::MacLayout),
         false,
         {},
         QDialogButtonBox::MacLayout},
        {"gtk3 theme",
         {offscreen, QStringLiteral("QT_QPA_PLATFORMTHEME=gtk3")},
         {},
         true,
         QStringLiteral("gtk3"),
         QDialogButtonBox::GnomeLayout},
        {"GNOME desktop",
         {xcb, QStringLiteral("XDG_CURRENT_DESKTOP=GNOME")},
         {},
         true,
         {},
         QDialogButtonBox::GnomeLayout},
        {"KDE theme",
         {xcb, QStringLiteral("QT_QPA_PLATFORMTHEME=kde"), QStringLiteral("XDG_CURRENT_DESKTOP=KDE"),
          QStringLiteral("KDE_SESSION_VERSION=5")},
         {},
         true,
         {},
         QDialogButtonBox::KdeLayout},
    };
    // One dialog and one way of closing it. The "-escape" kinds open with the same focus as their
    // plain partners but expect the other answer: "quit" gives ResumeLater, "quit-escape"
    // DontQuit.
    struct Dialog
    {
        const char* kind;
        const char* focus;
        const char* answer;
        QStringList tabStops;
    };
    // These lists must stay in alphabetical order, because the test sorts the stops it gets before
    // comparing them.
    const QStringList quitStops{QStringLiteral("cancelDownloadsButton"), QStringLiteral("dontQuitButton")};
    const QStringList unfinishedStops{QStringLiteral("discardAllButton"), QStringLiteral("downloadList"),
                                      QStringLiteral("notNowButton")};
    const QList<Dialog> dialogs = {
        {"prompt", "saveFileButton", "SaveFile", {}},
        {"message", "OK", "Ok", {}},
        {"replace", "No", "No", {}},
        {"receipt", "closeButton", "closed", {}},
        {"quit", "resumeLaterButton", "ResumeLater", quitStops},
        {"quit-escape", "resumeLaterButton", "DontQuit", quitStops},
        {"unfinished", "resumeAllButton", "ResumeAll", unfinishedStops},
        {"unfinished-escape", "resumeAllButton", "NotNow", unfinishedStops},
    };
    // Every theme is paired with every dialog, 8 by 8, which makes 64 rows with names such as
    // "Fusion, quit-escape".
    for (const Theme& theme : themes) {
        for (const Dialog& dialog : dialogs) {
            QTest::addRow("%s, %s", theme.name, dialog.kind)
                << theme.environment << theme.buttonLayout << theme.needsDisplay << theme.plugin << theme.layout
                << QString::fromLatin1(dialog.kind) << QString::fromLatin1(dialog.focus)
                << QString::fromLatin1(dialog.answer) << dialog.tabStops;
        }
    }
}

void DialogKeysTest::enterGivesTheDefaultAnswer()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, buttonLayout);
    QFETCH(bool, needsDisplay);
    QFETCH(QString, themePlugin);
    QFETCH(int, expectedLayout);
    QFETCH(QString, kind);
    QFETCH(QString, expectedFocus);
    QFETCH(QString, expectedAnswer);
    QFETCH(QStringList, expectedTabStops);

    // Both checks come before the child is started, so a machine lacking Xvfb or the plugin skips
    // the row instead of failing it.
    if (needsDisplay && m_display.isEmpty())
        QSKIP("Xvfb is not installed");
    if (!themePlugin.isEmpty()) {
        const QDir themes(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes"));
        if (themes.entryList({QStringLiteral("*%1*").arg(themePlugin)}, QDir::Files).isEmpty())
            QSKIP("the platform theme plugin is not installed");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clears what the desktop running the tests has set, so that a row gets only what it names.
    // This has to come before the inserts below, or it would remove the row's own settings.
    for (const char* inherited : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "XDG_CURRENT_DESKTOP",
                                  "KDE_SESSION_VERSION", "DESKTOP_SESSION", "WAYLAND_DISPLAY", "DISPLAY"})
        env.remove(QString::fromLatin1(inherited));
    // No desktop settings of the user's, and no accessibility bus to wait for.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (needsDisplay)
        env.insert(QStringLiteral("DISPLAY"), m_display);
    // Splits at the first equals sign only: "QT_STYLE_OVERRIDE=Fusion" gives the name and
    // "Fusion", and a value with an equals sign of its own would stay whole.
    for (const QString& setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));

    QProcess child;
    child.setProcessEnvironment(env);
    QStringList arguments{kind};
    if (!buttonLayout.isEmpty())
        arguments << buttonLayout;
    child.start(QStringLiteral(ORVEK_DIALOG_KEYS_CHILD), arguments);
    // On a timeout the test function returns here, and the QProcess destructor kills the child, so
    // a dialog that stays open does not outlast its row.
    QVERIFY2(child.waitForFinished(30000), "the dialog did not close within 30 s");
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    // A failed child's output and errors both go into the message, as nothing else would show
    // them.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output + u'\n' + errors));

    QString layout;
    QString focus;
    QString answer;
    QStringList tabStops;
    // The child reports fields of the form name=value parted by spaces, in any order. A field that
    // is missing leaves its variable empty, so a missing focus or answer fails the comparison
    // below.
    for (const QString& field : output.split(u' ')) {
        const QString value = field.section(u'=', 1);
        if (field.startsWith(u"layout="))
            layout = value;
        else if (field.startsWith(u"focus="))
            focus = value;
        else if (field.startsWith(u"tabs="))
            tabStops = value.split(u',', Qt::SkipEmptyParts);
        else if (field.startsWith(u"answer="))
            answer = value;
    }
    // The theme really took effect: the row tests the order it names.
    if (expectedLayout >= 0)
        QCOMPARE(layout, QString::number(expectedLayout));
    QCOMPARE(focus, expectedFocus);
    QCOMPARE(answer, expectedAnswer);
    // Sorting drops the order but not repeats, so a control reached twice, or one not listed,
    // still fails the row.
    if (!expectedTabStops.isEmpty()) {
        // Each once, and back to the first: the order is the desktop's.
        tabStops.sort();
        QCOMPARE(tabStops, expectedTabStops);
    }
}

// This process opens no window itself, only the children do, so it runs without a GUI application
// and needs no display.
QTEST_GUILESS_MAIN(DialogKeysTest)
#include "tst_dialogkeys.moc"
