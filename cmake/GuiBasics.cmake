# On Linux the product compiles a copy of JUCE's juce_gui_basics unit whose window code no longer
# clears an opaque window's frame before painting it and sends small frames through the X
# connection (deliverables/gui/SkipOpaqueClear.cmake); Debian's files are left as they are.
include(${CMAKE_CURRENT_LIST_DIR}/JuceClientCopy.cmake)

function(selvane_mend_gui_basics target)
    if(NOT (UNIX AND NOT APPLE))
        return()
    endif()
    selvane_find_juce_unit(unit juce::juce_gui_basics juce_gui_basics "juce_gui_basics unit")
    get_filename_component(module_dir "${unit}" DIRECTORY)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/juce-gui-basics")
    set(script ${CMAKE_SOURCE_DIR}/deliverables/gui/SkipOpaqueClear.cmake)
    add_custom_command(OUTPUT "${copy}/juce_gui_basics.cpp" "${copy}/native/juce_linux_Windowing.cpp"
                              "${copy}/native/x11/juce_linux_XWindowSystem.cpp"
        COMMAND ${CMAKE_COMMAND} "-DIN=${module_dir}" "-DOUT=${copy}" -P ${script}
        DEPENDS "${unit}" "${module_dir}/native/juce_linux_Windowing.cpp" "${module_dir}/native/x11/juce_linux_XWindowSystem.cpp"
                ${script} ${CMAKE_SOURCE_DIR}/deliverables/MendText.cmake
        COMMENT "Mending JUCE's window code: no clear before an opaque window's paint, small frames through the X connection"
        VERBATIM)
    set_source_files_properties(${unit} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES HEADER_FILE_ONLY TRUE)
    # A JUCE module source configures JUCE's headers itself: never behind a precompiled header
    # or in a batch (as the module sources it stands in for).
    set_source_files_properties("${copy}/juce_gui_basics.cpp" DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    target_sources(${target} PRIVATE "${copy}/juce_gui_basics.cpp")
endfunction()
