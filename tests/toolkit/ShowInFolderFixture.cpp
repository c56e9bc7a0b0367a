// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/toolkit/ShowInFolderFixture.h"

namespace showInFolderFixture {

void ShowInFolderFixture::setUp()
{
    // An xdg-open of the test's own before the system's, which notes what
    // it was asked to open and answers as the test says.
    QVERIFY(m_opener.isValid());
    QVERIFY(QDir(m_opener.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(m_opener.path()).mkpath(QStringLiteral("empty")));
    QFile opener(m_opener.filePath(QStringLiteral("bin/xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$*\" >> \"$STAND_IN_OPENER_LOG\"\n"
                 "[ -z \"$STAND_IN_OPENER_SAYS\" ] || printf '%s\\n' \"$STAND_IN_OPENER_SAYS\" >&2\n"
                 "[ \"$STAND_IN_OPENER_STATUS\" != crash ] || kill -SEGV $$\n"
                 "[ \"$STAND_IN_OPENER_SECONDS\" = 0 ] || sleep \"$STAND_IN_OPENER_SECONDS\"\n"
                 "exit \"$STAND_IN_OPENER_STATUS\"\n");
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_path = qgetenv("PATH");
    qputenv("PATH", m_opener.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + m_path);
    qputenv("STAND_IN_OPENER_LOG", m_opener.filePath(QStringLiteral("opened")).toLocal8Bit());

    // A session bus of the test's own, with no services to start, so the
    // desktop's file manager and notification server are never reached.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    QVERIFY(m_bus.isValid());
    QFile config(m_bus.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
                 + m_bus.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)" + m_bus.path().toUtf8()
                 + R"(</servicedir>
  <policy context="default">
<allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/>
<allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();
    m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                            QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

} // namespace showInFolderFixture
