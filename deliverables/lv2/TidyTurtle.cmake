# Run after JUCE's helper has written the bundle's Turtle files (cmake -DBUNDLE=<dir> -DURI=<uri> -P):
# mends what the LV2 validators reject in them, and leaves everything hosts read as it was.
#   - the state key of the factory presets is a property the bundle never described;
#   - the plug-in uses the project vocabulary (maintainer, release) without being typed a project;
#   - the maintainer's empty mail address reads as the Turtle file's own address;
#   - the editor lists a feature among its extension data and an extension among its features;
#   - on/off and stepped parameters are marked with lv2:portProperty (lv2:toggled, lv2:enumeration),
#     which belongs to ports and which hosts read from ports alone: for a parameter they read its
#     value type (rdfs:range), so those become atom:Bool and atom:Int and hosts show a switch and
#     whole steps; the scale points' values become the parameter's own (JUCE writes them 0 to 1,
#     against a range given in the parameter's own values).
cmake_policy(VERSION 3.16)

foreach(name dsp ui)
    if(NOT EXISTS "${BUNDLE}/${name}.ttl")
        message(FATAL_ERROR "${BUNDLE}/${name}.ttl is missing: the LV2 helper did not run")
    endif()
endforeach()

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")
set(marker "# Described by the build beside the generated data.")
if(NOT dsp MATCHES "${marker}")
    string(APPEND dsp "
${marker}
<${URI}>
	a doap:Project .

<${URI}:Program>
	a rdf:Property ;
	rdfs:label \"factory program\" ;
	rdfs:comment \"The index of the factory program a preset loads.\" ;
	rdfs:range xsd:int .
")
endif()
# Each stepped parameter: its range type, its mark, and its scale points, the i-th of which is its
# minimum + i (JUCE writes one point per step, from minimum to maximum in steps of 1).
set(stepped_head "rdfs:range atom:Float ;\n\tlv2:default [^\n]*\n\tlv2:minimum (-?[0-9]+) ;\n\tlv2:maximum -?[0-9]+\t ;\n\tlv2:portProperty lv2:enumeration (, lv2:toggled )?;\n")
set(tidied "")
while(TRUE)
    string(REGEX MATCH "${stepped_head}" head "${dsp}")
    if(head STREQUAL "")
        break()
    endif()
    set(minimum ${CMAKE_MATCH_1})
    if("${CMAKE_MATCH_2}" STREQUAL "")
        set(type Int)
    else()
        set(type Bool)
    endif()
    string(FIND "${dsp}" "${head}" at)
    string(LENGTH "${head}" head_length)
    string(SUBSTRING "${dsp}" 0 ${at} before)
    math(EXPR rest_at "${at} + ${head_length}")
    string(SUBSTRING "${dsp}" ${rest_at} -1 dsp)
    string(REGEX REPLACE "^rdfs:range atom:Float" "rdfs:range atom:${type}" head "${head}")
    string(REGEX REPLACE "\tlv2:portProperty [^\n]*\n$" "" head "${head}")
    # The points run to the end of this parameter's statement.
    string(FIND "${dsp}" "\n\n" end)
    string(SUBSTRING "${dsp}" 0 ${end} points)
    string(SUBSTRING "${dsp}" ${end} -1 dsp)
    set(numbered "")
    set(value ${minimum})
    while(TRUE)
        string(FIND "${points}" "rdf:value " point)
        if(point EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${points}" 0 ${point} lead)
        string(SUBSTRING "${points}" ${point} -1 points)
        string(FIND "${points}" " ;" value_end)
        string(SUBSTRING "${points}" ${value_end} -1 points)
        string(APPEND numbered "${lead}rdf:value ${value}")
        math(EXPR value "${value} + 1")
    endwhile()
    string(APPEND tidied "${before}${head}${numbered}${points}")
endwhile()
set(dsp "${tidied}${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
string(REPLACE "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
