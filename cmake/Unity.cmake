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
