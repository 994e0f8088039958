# Sanitizer builds apply to every target of the tree, JUCE included.
# 'address' is AddressSanitizer with UndefinedBehaviorSanitizer; built with clang it also
# instruments the code for the libFuzzer targets in tests/fuzz.
if(SELVANE_SANITIZE STREQUAL "address")
    set(_selvane_san "-fsanitize=address,undefined")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(SELVANE_FUZZ ON)
        add_compile_options(-fsanitize=fuzzer-no-link)
        set(_selvane_ignore ${CMAKE_CURRENT_LIST_DIR}/FuzzCoverageIgnore.txt)
        # Neither ninja nor ccache sees the list's contents: an edit reconfigures, and the copy the
        # compiler reads is named by the list's hash. A define would not do: ccache leaves
        # preprocessor options out of its key when the preprocessed text is the same, and handed
        # back objects built with the old list.
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_selvane_ignore})
        file(SHA1 ${_selvane_ignore} _selvane_ignore_hash)
        string(SUBSTRING ${_selvane_ignore_hash} 0 12 _selvane_ignore_hash)
        set(_selvane_ignore_copy ${CMAKE_BINARY_DIR}/FuzzCoverageIgnore-${_selvane_ignore_hash}.txt)
        configure_file(${_selvane_ignore} ${_selvane_ignore_copy} COPYONLY)
        add_compile_options(-fsanitize-coverage-ignorelist=${_selvane_ignore_copy})
    endif()
    add_compile_options(${_selvane_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined -fno-sanitize=vptr)
    add_link_options(${_selvane_san})
    # What a state restore and a played note run through (JUCE's strings, values, trees and
    # parameter table; the processor; the engine) optimised as a release build has it: at the
    # tree's -O1 their small helpers stay calls, and the state fuzz target spent most of its
    # time in them. The address and coverage instrumentation stays in them.
    foreach(_selvane_module juce_core juce_data_structures juce_audio_processors)
        set_source_files_properties(${JUCE_MODULES_DIR}/${_selvane_module}/${_selvane_module}.cpp PROPERTIES COMPILE_OPTIONS -O2)
    endforeach()
    file(GLOB _selvane_hot_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/processor/*.cpp ${CMAKE_SOURCE_DIR}/source/dsp/*.cpp)
    set_source_files_properties(${_selvane_hot_sources} PROPERTIES COMPILE_OPTIONS -O2)
elseif(SELVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT SELVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "SELVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The plug-in modules leave the sanitizer runtime to the program that loads them (the test
# executables carry it), so in these builds they may keep its symbols unresolved at link time.
function(_selvane_sanitized_modules)
    foreach(target Selvane_VST3 Selvane_CLAP Selvane_LV2)
        if(TARGET ${target})
            target_link_options(${target} PRIVATE -Wl,-z,undefs)
        endif()
    endforeach()
endfunction()
if(NOT SELVANE_SANITIZE STREQUAL "")
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _selvane_sanitized_modules)
endif()
