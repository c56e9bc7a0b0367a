# SPDX-License-Identifier: GPL-3.0-or-later
# Builds each probe in ALLOWED, which must build, and each in REFUSED, which
# must fail for want of its header (named in REFUSED_HEADERS, in the same
# order), so a refusal for any other reason does not pass for layering.
foreach(probe IN LISTS ALLOWED)
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${LIBRARY}: ${probe} should build and did not:\n${output}")
    endif()
endforeach()

list(LENGTH REFUSED count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    list(GET REFUSED ${index} probe)
    list(GET REFUSED_HEADERS ${index} header)
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(FATAL_ERROR "${LIBRARY} reaches ${header}: a file of it that includes that header built")
    endif()
    string(FIND "${output}" "${header}: No such file" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${LIBRARY}: ${probe} failed for another reason than a missing ${header}:\n${output}")
    endif()
    message(STATUS "${LIBRARY} does not reach ${header}")
endforeach()
