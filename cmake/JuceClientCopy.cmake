include_guard(GLOBAL)

# selvane_compile_client_copy(<target> <format> <file> <copy> <comment> <script>...): the target
# compiles, in place of JUCE's <format> plug-in client source, a copy of <file> (a path inside the
# client's folder) that each script mends in turn (cmake -DIN= -DOUT= -P; the first reads JUCE's
# file, the others the copy). Debian's files are left as they are.
# selvane_find_juce_unit(<var> <juce target> <unit name> <what>): <var> is the path of the one
# source <unit name>.cpp among the JUCE target's sources; the configure stops when there is not one.
function(selvane_find_juce_unit var juce_target unit what)
    get_target_property(sources ${juce_target} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/${unit}\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE's ${what} was not found among the sources of ${juce_target}")
    endif()
    set(${var} "${sources}" PARENT_SCOPE)
endfunction()

function(selvane_compile_client_copy target format file copy comment)
    selvane_find_juce_unit(client_sources juce::juce_audio_plugin_client_${format}
        juce_audio_plugin_client_${format} "${format} client source")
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
