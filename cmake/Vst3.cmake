# JUCE's VST3 wrapper gives every one of the 16 MIDI channels its own 130 MIDI-controller
# stand-in parameters, walks the change flags of every parameter of ours after each block to tell
# the host of changes whether or not any was marked, takes the callback lock around each render
# and renders into a buffer of its own that it then copies to the host's. The VST3 target
# compiles a copy of the wrapper with those mended (deliverables/vst3/TrimWrapper.cmake: one set
# of stand-ins for every channel, the walk only after a mark, no lock, the render straight into
# the host's channels); Debian's copy is left as it is (bench/README.md, "The VST3 in a JUCE host").
function(selvane_trim_vst3_wrapper shared_code_target)
    set(target ${shared_code_target}_VST3)
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(client_sources juce::juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER client_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH client_sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE's VST3 wrapper source was not found among ${target}'s sources")
    endif()
    get_filename_component(client_dir "${client_sources}" DIRECTORY)
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(script ${CMAKE_SOURCE_DIR}/deliverables/vst3/TrimWrapper.cmake)
    set(trimmed "${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/juce_VST3_Wrapper_trimmed.cpp")
    add_custom_command(OUTPUT "${trimmed}"
        COMMAND ${CMAKE_COMMAND} "-DIN=${original}" "-DOUT=${trimmed}" -P ${script}
        DEPENDS "${original}" ${script}
        COMMENT "Trimming what JUCE's VST3 wrapper costs a host a block"
        VERBATIM)
    set_source_files_properties(${client_sources} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${trimmed}")
endfunction()
