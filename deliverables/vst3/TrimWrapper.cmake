# cmake -DIN=<JUCE's juce_VST3_Wrapper.cpp> -DOUT=<copy> -P: writes the copy of JUCE's VST3 wrapper
# the VST3 target compiles, mended so that a block costs a host little beyond the processor's own
# work, as through our CLAP and the LV2:
#   - one set of MIDI-controller stand-ins (128 controllers, channel pressure and pitch bend) serves
#     every MIDI channel, instead of a set for each of the 16. VST3 gives a plug-in controllers only
#     as parameters, so hosts must have them, but this processor does not look at the channel, and
#     a JUCE-based host walks every parameter's change flag each block: 2,080 stand-ins cost it
#     about 210 instructions a sample at block 64, 130 cost about 13. The first channel's
#     stand-ins keep their ids; the other channels' ids are no longer listed, and a host that
#     still sends one reaches the same controller as before;
#   - a block in which the plug-in marked no parameter does not walk every parameter's change
#     flag to tell the host of changes: the wrapper's setter raises one "something marked" flag,
#     and the walk takes it down first and is skipped when it was down (a mark made during the walk
#     raises it again, so the next block sends what this one missed);
#   - a processor with no input whose one output bus the host gives whole renders straight into
#     the host's channels, not into the wrapper's own buffer and then copied there (the mapper
#     stays for every other layout);
#   - no lock is taken around the render: the callback lock only keeps a render out while another
#     thread suspends the processor, and nothing suspends ours (nothing else takes that lock; the
#     CLAP and the LV2 take none either). A later use of suspendProcessing must revisit this;
#   - the processor's realtime flag and the editor's playing flag are stored only when they
#     change: each store was a locked exchange every block.
# Fails when the wrapper no longer holds the text mended, so a new JUCE is looked at, not missed.
file(READ "${IN}" wrapper)
# JUCE's file has Windows line ends; the copy is written with plain ones.
string(REPLACE "\r\n" "\n" wrapper "${wrapper}")

include(${CMAKE_CURRENT_LIST_DIR}/../MendText.cmake)

# The stand-ins.
mend(standins
    "                midiControllerToParameter[c][i] = static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset;\n                parameterToMidiController[p].channel = c;\n                parameterToMidiController[p].ctrlNumber = i;\n\n                parameters.addParameter ("
    "                midiControllerToParameter[c][i] = static_cast<Vst::ParamID> (i) + parameterToMidiControllerOffset;\n                parameterToMidiController[p].channel = c;\n                parameterToMidiController[p].ctrlNumber = i;\n\n                if (c == 0)\n                    parameters.addParameter (")

# The walk.
mend(setter
    "        cachedParamValues.set (paramIndex, value);\n    }\n"
    "        cachedParamValues.set (paramIndex, value);\n        anyParameterMarked.store (true, std::memory_order_release);\n    }\n")
mend(walk
    "    void forAllChangedParameters (Callback&& callback)\n    {\n"
    "    void forAllChangedParameters (Callback&& callback)\n    {\n        if (! anyParameterMarked.load (std::memory_order_acquire)\n            || ! anyParameterMarked.exchange (false, std::memory_order_acq_rel))\n            return;\n\n")
mend(flag
    "    CachedParamValues cachedParamValues;\n    Vst::ParamID bypassParamID"
    "    CachedParamValues cachedParamValues;\n    std::atomic<bool> anyParameterMarked { false };\n    Vst::ParamID bypassParamID")

# The lock, and the realtime flag set only when it changes.
mend(lock
    "        {\n            const ScopedLock sl (pluginInstance->getCallbackLock());\n\n            pluginInstance->setNonRealtime"
    "        {\n            if (pluginInstance->isNonRealtime() != (data.processMode == Vst::kOffline))\n                pluginInstance->setNonRealtime")

# The editor's playing flag, stored only when it changes.
mend(playing
    "                juceVST3EditController->vst3IsPlaying = (processContext.state & Vst::ProcessContext::kPlaying) != 0;\n"
    "                if (const bool playing = (processContext.state & Vst::ProcessContext::kPlaying) != 0;\n                    juceVST3EditController->vst3IsPlaying.load (std::memory_order_relaxed) != playing)\n                    juceVST3EditController->vst3IsPlaying = playing;\n")

# The render's buffer.
set(render_from "    template <typename FloatType>\n    void processAudio (Vst::ProcessData& data)\n    {\n        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };\n        auto& buffer = remappedBuffer.buffer;\n")
string(CONCAT render_to
    "    // A processor with no input whose one output bus the host gives whole, in the processor's own\n"
    "    // channel order, renders straight into the host's channels.\n"
    "    template <typename FloatType>\n"
    "    bool rendersIntoHostChannels (Vst::ProcessData& data, AudioBuffer<FloatType>& view) const\n"
    "    {\n"
    "        const auto& outputMap = bufferMapper.getOutputMap();\n"
    "        if (! bufferMapper.getInputMap().empty() || outputMap.size() != 1 || data.numOutputs != 1 || data.outputs == nullptr)\n"
    "            return false;\n"
    "        const auto& mapping = outputMap.front();\n"
    "        auto& bus = data.outputs[0];\n"
    "        auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, bus);\n"
    "        const auto count = (int) mapping.size();\n"
    "        if (! mapping.isHostActive() || ! mapping.isClientActive() || channels == nullptr || count < 1 || count > 2 || bus.numChannels != count)\n"
    "            return false;\n"
    "        for (int j = 0; j < count; ++j)\n"
    "            if (channels[j] == nullptr || mapping.getJuceChannelForVst3Channel (j) != j || (j > 0 && channels[j] == channels[0]))\n"
    "                return false;\n"
    "        view.setDataToReferTo (channels, count, (int) data.numSamples);\n"
    "        return true;\n"
    "    }\n\n"
    "    template <typename FloatType>\n"
    "    void processAudio (Vst::ProcessData& data)\n"
    "    {\n"
    "        AudioBuffer<FloatType> hostChannels;\n"
    "        std::optional<ClientRemappedBuffer<FloatType>> remappedBuffer;\n"
    "        auto& buffer = rendersIntoHostChannels (data, hostChannels) ? hostChannels\n"
    "                                                                     : remappedBuffer.emplace (bufferMapper, data).buffer;\n")
mend(render "${render_from}" "${render_to}")

# Its own includes of the plug-in client's folder are relative to where it lives.
mend(includes "#include \"../utility/" "#include \"juce_audio_plugin_client/utility/")

apply_mends(wrapper "${IN}" "look at its MIDI-controller mapping, parameter cache and processAudio again")
string(PREPEND wrapper "// Generated from ${IN} by TrimWrapper.cmake: do not edit.\n")
write_mended("${OUT}" "${wrapper}")
