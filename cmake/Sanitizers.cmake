# Sanitizer builds apply to every target of the tree, JUCE included.
# 'address' is AddressSanitizer with UndefinedBehaviorSanitizer; built with clang it also
# instruments the code for the libFuzzer targets in tests/fuzz.
if(SELVANE_SANITIZE STREQUAL "address")
    set(_selvane_san "-fsanitize=address,undefined")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(SELVANE_FUZZ ON)
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
    add_compile_options(${_selvane_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined -fno-sanitize=vptr)
    add_link_options(${_selvane_san})
elseif(SELVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT SELVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "SELVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()
