# cmake -DIN=<copy of JUCE's juce_LV2_Client.cpp> -DOUT=<copy> -P: mends the copy so that a block
# through the LV2 costs what the processor's own work costs, as it does through our CLAP:
#   - a block in which no parameter was marked does not walk every parameter's change flags: the
#     client's listener raises one "something marked" flag after it marks a parameter, and the
#     walk takes that flag down first and is skipped when it was down (a mark made during the walk
#     raises it again, so the next block sends what this one missed);
#   - a processor that takes no input renders straight into the host's output ports when they are
#     all connected, not into the client's own buffer and then copied there;
#   - no lock is taken around the render: the callback lock only keeps a render out while another
#     thread suspends the processor, and nothing suspends ours (nothing else takes that lock).
# Fails when the client no longer holds the text mended, so a new JUCE is looked at, not missed.
file(READ "${IN}" client)

include(${CMAKE_CURRENT_LIST_DIR}/../MendText.cmake)

# The walk.
set(walk "    template <typename Callback>\n    void forEachChangedParameter (Callback&& callback)\n    {\n")
mend(walk "${walk}" "${walk}        if (! anyParameterMarked.load (std::memory_order_acquire)\n            || ! anyParameterMarked.exchange (false, std::memory_order_acq_rel))\n            return;\n\n")
set(cache "    FlaggedFloatCache<3> stateCache { (size_t) legacyParameters.getNumParameters() };\n")
mend(flag "${cache}" "${cache}    std::atomic<bool> anyParameterMarked { false };\n")
# The listener's three marks: a new value, a gesture's start and its end.
foreach(mark "setValueAndBits ((size_t) parameterIndex, value, newClientValue)"
             "setBits ((size_t) parameterIndex, gestureBegan)"
             "setBits ((size_t) parameterIndex, gestureEnded)")
    string(REGEX REPLACE "[^A-Za-z]" "" name "${mark}")
    mend(${name} "        if (! ignoreCallbacks)\n            stateCache.${mark};\n"
         "        if (! ignoreCallbacks)\n        {\n            stateCache.${mark};\n            anyParameterMarked.store (true, std::memory_order_release);\n        }\n")
endforeach()

# The render: into the ports when it can, with no lock.
mend(view "        jassert (countNaNs (audio) == 0);\n\n        {\n            const ScopedLock lock { processor->getCallbackLock() };\n\n"
     "        jassert (countNaNs (audio) == 0);\n\n        std::array<float*, 16> outputPorts {};\n        const auto numOutputs = processor->getTotalNumOutputChannels();\n        auto intoPorts = processor->getTotalNumInputChannels() == 0 && numOutputs > 0 && numOutputs <= (int) outputPorts.size();\n\n        for (auto i = 0; intoPorts && i < numOutputs; ++i)\n            intoPorts = (outputPorts[(size_t) i] = ports.getBufferForAudioOutput (i)) != nullptr;\n\n        AudioBuffer<float> portsView;\n\n        if (intoPorts)\n            portsView.setDataToReferTo (outputPorts.data(), numOutputs, (int) numSteps);\n\n        auto& buffer = intoPorts ? portsView : audio;\n\n        {\n")
mend(bypassed "                    param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);\n                    processor->processBlock (audio, midi);\n                }\n                else if (isEnabled)\n                {\n                    processor->processBlock (audio, midi);\n                }\n                else\n                {\n                    processor->processBlockBypassed (audio, midi);\n"
     "                    param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);\n                    processor->processBlock (buffer, midi);\n                }\n                else if (isEnabled)\n                {\n                    processor->processBlock (buffer, midi);\n                }\n                else\n                {\n                    processor->processBlockBypassed (buffer, midi);\n")
mend(copy "        for (auto i = 0, end = processor->getTotalNumOutputChannels(); i < end; ++i)\n        {\n            const auto src = audio.getReadPointer (i);\n"
     "        for (auto i = 0, end = intoPorts ? 0 : processor->getTotalNumOutputChannels(); i < end; ++i)\n        {\n            const auto src = audio.getReadPointer (i);\n")

apply_mends(client "${IN}" "look at its ParameterStorage and run() again")
write_mended("${OUT}" "${client}")
