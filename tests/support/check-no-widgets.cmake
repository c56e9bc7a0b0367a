# SPDX-License-Identifier: GPL-3.0-or-later
# Builds PROBE, a program that uses QtWidgets and links only LIBRARY: the build
# must fail, and fail for want of the widgets.
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the ${LIBRARY} library reaches QtWidgets: a widget probe linked against it built")
endif()
if(NOT output MATCHES "QWidget|QApplication")
    message(FATAL_ERROR "the widget probe failed for another reason:\n${output}")
endif()
message(STATUS "the ${LIBRARY} library does not reach QtWidgets")
