# SPDX-License-Identifier: GPL-3.0-or-later
# Included by the top-level CMakeLists.txt when ORVEK_FUZZ is on, before any
# target is made: every library the harnesses link must carry the fuzzer's
# coverage counters and the same sanitizers as the harnesses themselves.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEK_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g
                    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage-ignorelist.txt)
add_link_options(-fsanitize=address,undefined)
