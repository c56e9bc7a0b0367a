// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DisplayStart.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The line a start without a display prints names the displays Qt tries, in
// the order it tries them.
class DisplayStartTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineNamesTheDisplaysTried_data();
    void lineNamesTheDisplaysTried();
    // This one writes to the environment of the whole process, while the row test above fills its
    // request by hand and so does not depend on what is set here.
    void commandLineComesBeforeTheEnvironment();
};

void DisplayStartTest::lineNamesTheDisplaysTried_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("x11Display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("tried");

    const QString noX = u"an X display (DISPLAY is not set)"_s;
    const QString noWayland = u"the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set)"_s;
    QTest::newRow("nothing set") << QString() << QString() << QString() << QString() << noX;
    QTest::newRow("an X display") << QString() << u":65000"_s << QString() << u"x11"_s << u"the X display \":65000\""_s;
    QTest::newRow("a Wayland session") << QString() << QString() << QString() << u"wayland"_s
                                       << noWayland + u" or "_s + noX;
    // With no platform asked for, a set WAYLAND_DISPLAY is enough to put Wayland first, even
    // without a session type; X follows as the second try.
    QTest::newRow("a Wayland display, then X") << QString() << u":1"_s << u"wayland-5"_s << QString()
                                               << u"the Wayland display \"wayland-5\" or the X display \":1\""_s;
    // An explicit platform outranks both the session type and a set WAYLAND_DISPLAY, so only X is
    // named.
    QTest::newRow("X asked for, a Wayland display set")
        << u"xcb"_s << u":1"_s << u"wayland-5"_s << u"wayland"_s << u"the X display \":1\""_s;
    QTest::newRow("Wayland asked for, none set") << u"wayland"_s << u":1"_s << QString() << QString() << noWayland;
    // The list is split at semicolons and its order kept, here X before Wayland, the reverse of
    // the order used when nothing is asked for. "wayland-egl" counts as Wayland.
    QTest::newRow("a list, in its order")
        << u"xcb;wayland-egl"_s << QString() << u"w"_s << QString() << noX + u" or the Wayland display \"w\""_s;
    // What follows the colon is arguments to the platform and must not stop "xcb" from being
    // recognised.
    QTest::newRow("a platform with its arguments")
        << u"xcb:nomitshm"_s << u":2"_s << QString() << QString() << u"the X display \":2\""_s;
    QTest::newRow("one display named once")
        << u"xcb;xcb"_s << u":2"_s << QString() << QString() << u"the X display \":2\""_s;
    QTest::newRow("a platform with no display of these")
        << u"eglfs"_s << QString() << QString() << QString() << u"the window system platform \"eglfs\""_s;
    // A lone separator yields no platform names, so the text is the same as with nothing set.
    QTest::newRow("an empty list") << u";"_s << QString() << QString() << QString() << noX;
}

void DisplayStartTest::lineNamesTheDisplaysTried()
{
    QFETCH(QString, platform);
    QFETCH(QString, x11Display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(QString, tried);

    // All four fields are strings, so a swapped pair would still compile; the order is platform, X
    // display, Wayland display, session type.
    const DisplayRequest request{platform, x11Display, waylandDisplay, sessionType};
    QCOMPARE(noDisplayText(u"orvek-file-searcher"_s, request),
             u"orvek-file-searcher: cannot open "_s + tried
                 + u"; start it in a desktop session, or set DISPLAY to a running X server or WAYLAND_DISPLAY "
                   u"to a running Wayland compositor"_s);
}

void DisplayStartTest::commandLineComesBeforeTheEnvironment()
{
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("DISPLAY", ":7");
    qputenv("WAYLAND_DISPLAY", "wayland-3");
    qputenv("XDG_SESSION_TYPE", "wayland");

    // Empty arguments stand for options not given, which lets each value fall through to its
    // environment variable.
    const DisplayRequest fromTheEnvironment = DisplayRequest::of(QString(), QString());
    QCOMPARE(fromTheEnvironment.platform, u"wayland"_s);
    QCOMPARE(fromTheEnvironment.x11Display, u":7"_s);
    QCOMPARE(fromTheEnvironment.waylandDisplay, u"wayland-3"_s);
    QCOMPARE(fromTheEnvironment.sessionType, u"wayland"_s);

    const DisplayRequest fromTheCommandLine = DisplayRequest::of(u"xcb"_s, u":8"_s);
    QCOMPARE(fromTheCommandLine.platform, u"xcb"_s);
    QCOMPARE(fromTheCommandLine.x11Display, u":8"_s);
}

// The guiless main creates no GUI application, so this test itself runs without a display.
QTEST_GUILESS_MAIN(DisplayStartTest)
#include "tst_displaystart.moc"
