# Included by the scripts (cmake -P) that write a mended copy of a JUCE source for the build to
# compile. mend(name from to) notes one replacement; apply_mends(<text variable> <source> <hint>)
# makes every one noted, and stops the build, with the hint, when the source no longer holds a
# text to mend, so that a new JUCE is looked at, not missed; write_mended(<path> <text>) writes the
# copy whole or not at all.
macro(mend name from to)
    list(APPEND mends ${name})
    set(from_${name} "${from}")
    set(to_${name} "${to}")
endmacro()

function(apply_mends text_variable source hint)
    set(text "${${text_variable}}")
    foreach(name ${mends})
        string(FIND "${text}" "${from_${name}}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${source} no longer holds the text to mend (${name}): ${hint}")
        endif()
        string(REPLACE "${from_${name}}" "${to_${name}}" text "${text}")
    endforeach()
    set(${text_variable} "${text}" PARENT_SCOPE)
endfunction()

function(write_mended path text)
    file(WRITE "${path}.tmp" "${text}")
    file(RENAME "${path}.tmp" "${path}")
endfunction()
