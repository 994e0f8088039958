// The host's transport as the processor's play head, moved on to the start of each stretch of a
// split block so tempo-synced parts stay on the host's grid.
#pragma once

#include <clap/events.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace selvane::clap
{
class HostTransport final : public juce::AudioPlayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate > 0.0 ? rate : 44100.0; }

    // The transport at sample 0 of the block; null means a free-running host. The block's own
    // transport is a whole structure whatever its header says (hosts often leave that empty).
    void setBlockTransport (const clap_event_transport_t* transport) noexcept
    {
        hasTransport = transport != nullptr;
        if (hasTransport)
            current = *transport;
        transportOffset = 0;
        offset = 0;
    }

    // A transport event inside the block, at its sample offset from the block's start.
    void updateTransport (const clap_event_transport_t& transport, uint32_t sampleOffset) noexcept
    {
        current = transport;
        hasTransport = true;
        transportOffset = sampleOffset;
    }

    // The first sample, counted from the block's start, of the stretch about to be rendered.
    void setOffset (uint32_t sampleOffset) noexcept { offset = sampleOffset; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasTransport)
            return {};

        PositionInfo info;
        const auto flags = current.flags;
        const bool playing = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        const double elapsed = playing ? static_cast<double> (offset - juce::jmin (offset, transportOffset)) : 0.0;

        double tempo = 0.0;
        if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite (current.tempo) && current.tempo > 0.0)
        {
            tempo = current.tempo;
            info.setBpm (std::isfinite (current.tempo_inc) ? juce::jmax (1.0, tempo + current.tempo_inc * elapsed) : tempo);
        }

        if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
        {
            double beats = static_cast<double> (current.song_pos_beats) / static_cast<double> (CLAP_BEATTIME_FACTOR);
            if (tempo > 0.0)
                beats += tempo / 60.0 * elapsed / sampleRate;
            info.setPpqPosition (beats);
            info.setPpqPositionOfLastBarStart (static_cast<double> (current.bar_start) / static_cast<double> (CLAP_BEATTIME_FACTOR));
            info.setBarCount (current.bar_number);
            if ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
                info.setLoopPoints (juce::AudioPlayHead::LoopPoints {
                    static_cast<double> (current.loop_start_beats) / static_cast<double> (CLAP_BEATTIME_FACTOR),
                    static_cast<double> (current.loop_end_beats) / static_cast<double> (CLAP_BEATTIME_FACTOR) });
        }

        if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        {
            const double seconds = static_cast<double> (current.song_pos_seconds) / static_cast<double> (CLAP_SECTIME_FACTOR)
                                   + elapsed / sampleRate;
            info.setTimeInSeconds (seconds);
            info.setTimeInSamples (static_cast<int64_t> (std::llround (seconds * sampleRate)));
        }

        if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && current.tsig_num > 0 && current.tsig_denom > 0)
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { current.tsig_num, current.tsig_denom });

        info.setIsPlaying (playing);
        info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
        info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
        return info;
    }

private:
    clap_event_transport_t current {};
    bool hasTransport = false;
    double sampleRate = 44100.0;
    uint32_t transportOffset = 0, offset = 0;
};
} // namespace selvane::clap
