# Run after JUCE's helper has written the bundle's Turtle files (cmake -DBUNDLE=<dir> -DURI=<uri> -P):
# mends what the LV2 validators reject in them, and leaves everything hosts read as it was.
#   - the state key of the factory presets is a property the bundle never described;
#   - the plug-in uses the project vocabulary (maintainer, release) without being typed a project;
#   - the maintainer's empty mail address reads as the Turtle file's own address;
#   - the editor lists a feature among its extension data and an extension among its features.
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
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
string(REPLACE "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
