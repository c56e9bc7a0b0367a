# SPDX-License-Identifier: GPL-3.0-or-later
# Runs at install time, when CMAKE_INSTALL_PREFIX is the prefix being
# installed to, so that the entry's working folder is that prefix's
# program folder.
set(ORVEK_INSTALLED_PROGRAM_FOLDER "${CMAKE_INSTALL_PREFIX}/${ORVEK_PROGRAM_DIR}")
configure_file("${ORVEK_DESKTOP_TEMPLATE}" "${ORVEK_DESKTOP_STAGING}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVEK_DESKTOP_DESTINATION}" TYPE FILE
    FILES "${ORVEK_DESKTOP_STAGING}")
