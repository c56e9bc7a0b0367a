# SPDX-License-Identifier: GPL-3.0-or-later
# orvek_add_library(name SOURCES ...): one of the program's static libraries.
#
# A library shows the code that links it its own headers and nothing else:
# they are linked, one by one, into an include folder of the library's own in
# the build tree, under their path in the source tree. So
# "downloads/job/DownloadJob.h" is found by whoever links orvek_job and by no
# one else, and an include that reaches past the libraries a target links
# fails to build. Nothing adds the source tree itself to a product library's
# include path.
function(orvek_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})

    set(stage ${PROJECT_BINARY_DIR}/include/${name})
    file(REMOVE_RECURSE ${stage})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(source IN LISTS ARG_SOURCES)
        if(source MATCHES "\\.h$")
            get_filename_component(subfolder ${folder}/${source} DIRECTORY)
            file(MAKE_DIRECTORY ${stage}/${subfolder})
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${stage}/${folder}/${source} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${name} PUBLIC ${stage})
    # Where its files are, for the test of what they include (tests/layers).
    set_property(TARGET ${name} PROPERTY ORVEK_FOLDER ${folder})
endfunction()
