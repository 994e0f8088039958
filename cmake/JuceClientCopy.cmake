include_guard(GLOBAL)

# selvane_compile_client_copy(<target> <format> <file> <copy> <comment> <script>...): the target
# compiles, in place of JUCE's <format> plug-in client source, a copy of <file> (a path inside the
# client's folder) that each script mends in turn (cmake -DIN= -DOUT= -P; the first reads JUCE's
# file, the others the copy). Debian's files are left as they are.
function(selvane_compile_client_copy target format file copy comment)
    get_target_property(client_sources juce::juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FILTER client_sources INCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
    list(LENGTH client_sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE's ${format} client source was not found among ${target}'s sources")
    endif()
    get_filename_component(client_dir "${client_sources}" DIRECTORY)
    set(in "${client_dir}/${file}")
    set(commands)
    foreach(script ${ARGN})
        list(APPEND commands COMMAND ${CMAKE_COMMAND} "-DIN=${in}" "-DOUT=${copy}" -P ${script})
        set(in "${copy}")
    endforeach()
    add_custom_command(OUTPUT "${copy}" ${commands}
        DEPENDS "${client_dir}/${file}" ${ARGN} ${CMAKE_SOURCE_DIR}/deliverables/MendText.cmake
        COMMENT "${comment}"
        VERBATIM)
    set_source_files_properties(${client_sources} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${copy}")
endfunction()
