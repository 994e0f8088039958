# cmake -DIN=<JUCE's juce_LV2_Client.cpp> -DOUT=<copy> -P: writes the copy of JUCE's LV2 client the
# LV2 target compiles, with the entry that takes a host's parameter value (patch:Set) mended:
#   - a value that is no number (NaN, an infinity, a double beyond a float's range) is refused and
#     the parameter keeps its value;
#   - any other value is held to the parameter's range before it is normalised (a logarithmic
#     range gives no number for a value below its start).
# Fails when the client no longer holds the text mended, so a new JUCE is looked at, not missed.
file(READ "${IN}" client)

set(entry "    void setValueFromHost (LV2_URID urid, float value) noexcept\n    {\n")
set(guarded_entry "${entry}        if (! std::isfinite (value))\n            return;\n\n")

set(scaling "                if (auto* rangedParam = dynamic_cast<RangedAudioParameter*> (param))\n                    return rangedParam->convertTo0to1 (value);\n")
set(held_scaling "                if (auto* rangedParam = dynamic_cast<RangedAudioParameter*> (param))\n                {\n                    const auto& range = rangedParam->getNormalisableRange();\n                    return rangedParam->convertTo0to1 (jlimit (range.start, range.end, value));\n                }\n")

foreach(pair "entry;guarded_entry" "scaling;held_scaling")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(FIND "${client}" "${${from}}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${IN} no longer holds the text to mend (${from}): look at its setValueFromHost again")
    endif()
    string(REPLACE "${${from}}" "${${to}}" client "${client}")
endforeach()

# Its own includes are module paths, and JuceLV2Defines.h is found on the target's include path.
string(PREPEND client "// Generated from ${IN} by GuardParameterSets.cmake: do not edit.\n")
file(WRITE "${OUT}.tmp" "${client}")
file(RENAME "${OUT}.tmp" "${OUT}")
