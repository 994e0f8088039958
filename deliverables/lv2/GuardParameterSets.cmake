# cmake -DIN=<JUCE's juce_LV2_Client.cpp> -DOUT=<copy> -P: writes the copy of JUCE's LV2 client the
# LV2 target compiles, with the entry that takes a host's parameter value (patch:Set) mended:
#   - a value that is no number (NaN, an infinity, a double beyond a float's range) is refused and
#     the parameter keeps its value;
#   - any other value is held to the parameter's range before it is normalised (a logarithmic
#     range gives no number for a value below its start).
# Fails when the client no longer holds the text mended, so a new JUCE is looked at, not missed.
file(READ "${IN}" client)
include(${CMAKE_CURRENT_LIST_DIR}/../MendText.cmake)

set(entry "    void setValueFromHost (LV2_URID urid, float value) noexcept\n    {\n")
mend(entry "${entry}" "${entry}        if (! std::isfinite (value))\n            return;\n\n")
mend(scaling
    "                if (auto* rangedParam = dynamic_cast<RangedAudioParameter*> (param))\n                    return rangedParam->convertTo0to1 (value);\n"
    "                if (auto* rangedParam = dynamic_cast<RangedAudioParameter*> (param))\n                {\n                    const auto& range = rangedParam->getNormalisableRange();\n                    return rangedParam->convertTo0to1 (jlimit (range.start, range.end, value));\n                }\n")
apply_mends(client "${IN}" "look at its setValueFromHost again")

# Its own includes are module paths, and JuceLV2Defines.h is found on the target's include path.
string(PREPEND client "// Generated from ${IN} by GuardParameterSets.cmake: do not edit.\n")
write_mended("${OUT}" "${client}")
