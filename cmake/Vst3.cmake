include(${CMAKE_CURRENT_LIST_DIR}/JuceClientCopy.cmake)

# JUCE's VST3 wrapper gives every one of the 16 MIDI channels its own 130 MIDI-controller
# stand-in parameters, walks the change flags of every parameter of ours after each block to tell
# the host of changes whether or not any was marked, takes the callback lock around each render
# and renders into a buffer of its own that it then copies to the host's. The VST3 target
# compiles a copy of the wrapper with those mended (deliverables/vst3/TrimWrapper.cmake: one set
# of stand-ins for every channel, the walk only after a mark, no lock, the render straight into
# the host's channels); Debian's copy is left as it is (bench/README.md, "The VST3 in a JUCE host").
function(selvane_trim_vst3_wrapper shared_code_target)
    set(target ${shared_code_target}_VST3)
    if(TARGET ${target})
        selvane_compile_client_copy(${target} VST3 VST3/juce_VST3_Wrapper.cpp
            "${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/juce_VST3_Wrapper_trimmed.cpp"
            "Trimming what JUCE's VST3 wrapper costs a host a block"
            ${CMAKE_SOURCE_DIR}/deliverables/vst3/TrimWrapper.cmake)
    endif()
endfunction()
