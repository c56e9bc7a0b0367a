execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target catalogue_widget_probe
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the catalogue library reaches QtWidgets: a widget probe linked against it built")
endif()
if(NOT output MATCHES "QWidget|QApplication")
    message(FATAL_ERROR "the widget probe failed for another reason:\n${output}")
endif()
message(STATUS "the catalogue library does not reach QtWidgets")
