include(${CMAKE_CURRENT_LIST_DIR}/JuceClientCopy.cmake)

# The LV2 bundle's Turtle files are written at build time by JUCE's helper, which loads the
# freshly built plug-in. Debian ships that helper prebuilt as juce::juce_lv2_helper, but JUCE's
# CMake looks for a target named juce_lv2_helper and would otherwise try to build it a second
# time under the name the package already took: give it the packaged program under that name.
if(NOT TARGET juce_lv2_helper)
    get_target_property(selvane_lv2_helper juce::juce_lv2_helper IMPORTED_LOCATION_NONE)
    if(SELVANE_SANITIZE STREQUAL "address")
        # The helper is no sanitized program: it loads the sanitized plug-in with the runtime
        # that plug-in leaves to its host put in first.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
            OUTPUT_VARIABLE selvane_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(selvane_lv2_wrapped "${CMAKE_BINARY_DIR}/juce_lv2_helper_asan.sh")
        file(WRITE "${selvane_lv2_wrapped}"
            "#!/bin/sh\nLD_PRELOAD='${selvane_asan_runtime}' ASAN_OPTIONS=detect_leaks=0 exec '${selvane_lv2_helper}' \"$@\"\n")
        file(CHMOD "${selvane_lv2_wrapped}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(selvane_lv2_helper "${selvane_lv2_wrapped}")
    endif()
    add_executable(juce_lv2_helper IMPORTED GLOBAL)
    set_target_properties(juce_lv2_helper PROPERTIES IMPORTED_LOCATION "${selvane_lv2_helper}")
endif()

# The formats JUCE wraps the processor in (the CLAP is our own wrapper). A thread-sanitized
# plug-in cannot be loaded by the helper at all (the compiler has no shared runtime for it to
# preload), so that build makes no LV2.
set(SELVANE_JUCE_FORMATS Standalone VST3 LV2)
if(SELVANE_SANITIZE STREQUAL "thread")
    list(REMOVE_ITEM SELVANE_JUCE_FORMATS LV2)
endif()

# Called where the plug-in was added (build steps attach only to targets of the same folder).
function(selvane_finish_lv2_bundle shared_code_target)
    set(target ${shared_code_target}_LV2)
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(uri ${shared_code_target} JUCE_LV2URI)
    # Debian's JUCE names the plug-in by its product name (an address no host accepts) unless the
    # address is defined ahead of its settings check, which comes before the generated header.
    target_compile_definitions(${target} PRIVATE "JucePlugin_LV2URI=\"${uri}\"")
    # Only the two LV2 entry points leave the library: JUCE inside stays private to it, whatever
    # else the host loads (the VST3 or CLAP of the same product among them).
    set(exports ${CMAKE_SOURCE_DIR}/deliverables/lv2/exports.map)
    target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
    if(SELVANE_SANITIZE STREQUAL "")
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    selvane_guard_lv2_parameter_sets(${target})
    set(tidy ${CMAKE_SOURCE_DIR}/deliverables/lv2/TidyTurtle.cmake)
    # Relinked (and so its Turtle written again) when either file changes.
    set_target_properties(${target} PROPERTIES LINK_DEPENDS "${exports};${tidy}")
    # After JUCE's own step (added with the target, so it runs first): mend the generated Turtle.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} "-DBUNDLE=$<TARGET_FILE_DIR:${target}>" "-DURI=${uri}"
            -P ${tidy}
        VERBATIM)
endfunction()

# JUCE's client hands a host's parameter value (patch:Set) to the parameter as it comes: a value
# that is no number reaches the sound and the saved state, and one below a logarithmic range turns
# into none on the way. The target compiles a copy of the client with its one entry for those
# values mended (deliverables/lv2/GuardParameterSets.cmake), and with the walk over every
# parameter's change flags that ends each block skipped when no parameter was marked since the last
# (deliverables/lv2/TrimBlockCost.cmake: that walk was most of what the LV2 cost a block
# beyond the CLAP). Debian's copy is left as it is.
function(selvane_guard_lv2_parameter_sets target)
    selvane_compile_client_copy(${target} LV2 LV2/juce_LV2_Client.cpp
        "${CMAKE_CURRENT_BINARY_DIR}/lv2-client/juce_LV2_Client_guarded.cpp"
        "Guarding the parameter values JUCE's LV2 client takes from hosts"
        ${CMAKE_SOURCE_DIR}/deliverables/lv2/GuardParameterSets.cmake
        ${CMAKE_SOURCE_DIR}/deliverables/lv2/TrimBlockCost.cmake)
endfunction()
