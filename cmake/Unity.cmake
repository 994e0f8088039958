# Unity builds: most of a compile here is parsing the JUCE headers, so each target's own sources
# are compiled a batch at a time, one translation unit per batch. Only the files a target names
# through selvane_unity() join a batch; JUCE's module sources, its generated binary data and
# anything else keep their own compile (the modules already are one file each and compile once).
# A file marked SKIP_UNITY_BUILD_INCLUSION before the call, marked SELVANE_UNITY_ALONE, or given
# compile options of its own, stays on its own.
option(SELVANE_UNITY "Compile our sources in batches of SELVANE_UNITY_BATCH_SIZE files" ON)
# 8 keeps the heaviest batch (the editor and widget tests) near 1.5 GB of compiler memory,
# inside the 2 GB a job tools/jobs.sh allows (bench/README.md, Build time).
set(SELVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity translation unit")

# selvane_unity(<target> <source>...): batches the given C++ sources of the target, in sorted order
# so that files of one directory share a batch.
function(selvane_unity target)
    # Once the directory is read: the target's sources, options and libraries are all known then.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _selvane_precompile [[${target}]])")
    if(NOT SELVANE_UNITY)
        return()
    endif()
    set(files)
    foreach(file ${ARGN})
        get_filename_component(file ${file} ABSOLUTE)
        if(file MATCHES "\\.cpp$")
            list(APPEND files ${file})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(SORT files)
    # A file with options of its own (the sanitizer tree's -O2 sources) or marked SELVANE_UNITY_ALONE
    # (the engine's sources, see CMakeLists.txt) compiles alone but still counts towards its batch,
    # so a tree that keeps more files alone batches the rest in the same groups as every other
    # tree, never in a new mix whose file-local names could meet.
    set(index 0)
    set(batch 0)
    foreach(file ${files})
        get_source_file_property(skip ${file} SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
            continue()
        endif()
        get_source_file_property(options ${file} COMPILE_OPTIONS)
        get_source_file_property(alone ${file} SELVANE_UNITY_ALONE)
        if(NOT options AND NOT alone)
            set_property(SOURCE ${file} PROPERTY UNITY_GROUP ${target}_${batch})
        endif()
        math(EXPR index "${index} + 1")
        if(index EQUAL SELVANE_UNITY_BATCH_SIZE)
            set(index 0)
            math(EXPR batch "${batch} + 1")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A test fixture in an anonymous namespace under a global TEST_F is fine in its own file; GCC
    # only warns once that file is included into a batch.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Precompiled headers (the sanitizer trees, built with clang): what remains of a batch's compile
# is mostly the JUCE headers (4.7 s of CPU for each translation unit that includes them, 1.2 s from
# a precompiled header that takes 5.7 s to make), so each target of two or more translation units
# parses them once, into a header of its own, and every batch starts from it. Test targets add
# GoogleTest's header, benchmarks Google Benchmark's. Files compiled alone for what they must not
# share (the engine's, files with options of their own other than the address tree's -O2, files
# kept out of the batches such as one that configures a JUCE header before including it) keep a
# plain compile, and so do JUCE's module sources, which configure the headers themselves. GCC's precompiled header of the same headers
# takes 19 s of CPU and 371 MB to make and saves 3.5 s a unit: with 15 units at most a target it
# would gain the release tree too little for what it changes there (bench/README.md, Build time).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_selvane_pch_default ON)
else()
    set(_selvane_pch_default OFF)
endif()
option(SELVANE_PCH "Precompile the JUCE headers once for each target that batches its sources" ${_selvane_pch_default})
# The test suites (GoogleTest's, tests/CMakeLists.txt) all compile with the same flags, so in every
# tree, GCC's too, they share one precompiled header, made once: GCC's costs 19 s of CPU and saves
# about 3.5 s a unit, and the suites compile about 60 units in a release tree. The product's
# compiles are not touched by it.
option(SELVANE_TEST_PCH "Precompile the JUCE and GoogleTest headers once for every test suite" ON)
file(GLOB _selvane_juce_module_sources ${JUCE_MODULES_DIR}/juce_*/juce_*.cpp)
set_source_files_properties(${_selvane_juce_module_sources} DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# With ccache, a compile that uses a precompiled header is cached only with these sloppinesses
# (the header's defines are hashed through the precompiled file, and that file is new), and a
# precompiled header handed back from the cache must not carry the time its inputs were written.
# Only the precompiled header's own compile takes the flag: the other compiles keep the commands
# (and so the cache entries) they had.
if((SELVANE_PCH OR SELVANE_TEST_PCH) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fno-pch-timestamp)
endif()
if((SELVANE_PCH OR SELVANE_TEST_PCH) AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
function(_selvane_precompile target)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    # A test suite takes the suites' shared header (tests/CMakeLists.txt).
    set(shared OFF)
    if(SELVANE_TEST_PCH AND TARGET selvane_test_headers AND "GTest::gtest" IN_LIST libraries)
        set(shared ON)
    endif()
    if(NOT SELVANE_PCH AND NOT shared)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(units 0)
    set(groups)
    foreach(file ${sources})
        if(NOT file MATCHES "\\.(cpp|cc|cxx)$" OR file MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(file ${file} ABSOLUTE)
        get_source_file_property(skip ${file} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(options ${file} COMPILE_OPTIONS)
        get_source_file_property(alone ${file} SELVANE_UNITY_ALONE)
        # Our sources that the address tree optimises further (-O2, cmake/Sanitizers.cmake) share the
        # header all the same: the level changes none of what it holds, and it takes 2.3 of the 3.9 s
        # of CPU such a file's compile took.
        set(ownLevel OFF)
        if(options STREQUAL "-O2" AND file MATCHES "^${CMAKE_SOURCE_DIR}/source/")
            set(ownLevel ON)
        endif()
        # GCC maps its 300 MB header at some 5 s of CPU a compile, about what the header's parse costs:
        # with the suites' shared header only their batches, which parse the most besides, gain from
        # it, and a small file compiled alone (the allocation and call counters) is slower with it.
        set(plainWithGcc OFF)
        if(shared AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            get_source_file_property(group ${file} UNITY_GROUP)
            if(NOT group OR NOT SELVANE_UNITY)
                set(plainWithGcc ON)
            endif()
        endif()
        if(skip OR alone OR plainWithGcc OR (options AND NOT ownLevel))
            set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            continue()
        endif()
        get_source_file_property(group ${file} UNITY_GROUP)
        if(group AND SELVANE_UNITY)
            list(APPEND groups ${group})
        else()
            math(EXPR units "${units} + 1")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES groups)
    list(LENGTH groups batches)
    math(EXPR units "${units} + ${batches}")
    if(shared)
        # The display suites of the address tree compile at a level of their own (tests/CMakeLists.txt).
        set(from selvane_test_headers)
        if(TARGET selvane_display_test_headers AND target IN_LIST SELVANE_DISPLAY_SUITES)
            set(from selvane_display_test_headers)
        endif()
        if(units GREATER 0)
            target_precompile_headers(${target} REUSE_FROM ${from})
        endif()
        return()
    endif()
    if(units LESS 2)
        return()
    endif()
    set(headers <juce_audio_utils/juce_audio_utils.h>)
    if("GTest::gtest" IN_LIST libraries)
        list(APPEND headers <gtest/gtest.h>)
    endif()
    if("benchmark::benchmark" IN_LIST libraries)
        list(APPEND headers <benchmark/benchmark.h>)
    endif()
    foreach(header ${headers})
        target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
endfunction()
