// The ADSR envelope: the same segments as JUCE's, and settings that change while it runs without clicks.
#include "dsp/Envelope.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
using selvane::dsp::Envelope;

TEST (Envelope, FollowsJuceAdsrSampleForSampleWhenItsSettingsStandStill)
{
    struct Case { float a, d, s, r; };
    const Case cases[] {
        { 0.005f, 0.1f, 1.0f, 0.2f }, { 0.01f, 0.05f, 0.3f, 0.05f }, { 0.0f, 0.02f, 0.5f, 0.01f },
        { 0.0f, 0.0f, 0.7f, 0.03f }, { 0.02f, 0.0f, 1.0f, 0.0f }, { 0.001f, 8.0f, 0.0f, 0.001f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " " + juce::String (c.d) + " " + juce::String (c.s) + " " + juce::String (c.r));
        juce::ADSR reference;
        Envelope env;
        reference.setSampleRate (48000.0);
        env.setSampleRate (48000.0);
        reference.setParameters ({ c.a, c.d, c.s, c.r });
        env.setParameters ({ c.a, c.d, c.s, c.r });
        reference.noteOn();
        env.noteOn();
        for (int i = 0; i < 6000; ++i)
        {
            if (i == 3000)
            {
                reference.noteOff();
                env.noteOff();
            }
            ASSERT_EQ (env.getNextSample(), reference.getNextSample()) << "sample " << i;
            ASSERT_EQ (env.isActive(), reference.isActive()) << "sample " << i;
        }
    }
}

// The voice takes a control tick's values, or its last, in one call: they must be the values
// sample by sample would give, bit for bit, through every stage and every change of stage.
TEST (Envelope, RenderAndAdvanceGiveWhatSampleBySampleGives)
{
    struct Event
    {
        int at;
        enum { on, off, settings } what;
        Envelope::Parameters p {};
    };
    const Envelope::Parameters slow { 0.003f, 0.004f, 0.4f, 0.005f };
    const std::vector<Event> events {
        { 0, Event::on },   { 700, Event::settings, { 0.003f, 0.004f, 0.6f, 0.005f } }, // a sustain ramp
        { 820, Event::settings, { 0.003f, 0.004f, 0.45f, 0.005f } },                      // and one down
        { 900, Event::off }, { 1000, Event::settings, { 0.003f, 0.004f, 0.6f, 0.002f } }, // release, then idle
        { 1400, Event::on }, { 1500, Event::off },                                         // a release from the attack
        { 1550, Event::on }, { 1560, Event::settings, { 0.0f, 0.0f, 1.0f, 0.0f } }, { 1600, Event::off },
    };
    for (const int chunk : { 1, 7, 16, 64 })
    {
        Envelope reference, rendered, advanced;
        for (auto* e : { &reference, &rendered, &advanced })
        {
            e->setSampleRate (48000.0);
            e->setParameters (slow);
        }
        size_t next = 0;
        for (int done = 0; done < 2000; done += chunk)
        {
            for (; next < events.size() && events[next].at < done + chunk; ++next)
                for (auto* e : { &reference, &rendered, &advanced })
                {
                    if (events[next].what == Event::on)
                        e->noteOn();
                    else if (events[next].what == Event::off)
                        e->noteOff();
                    else
                        e->setParameters (events[next].p);
                }
            std::vector<float> expected ((size_t) chunk), got ((size_t) chunk);
            int idleAt = chunk;
            for (int i = 0; i < chunk; ++i)
            {
                expected[(size_t) i] = reference.getNextSample();
                if (idleAt == chunk && ! reference.isActive())
                    idleAt = i;
            }
            EXPECT_EQ (rendered.render (got.data(), chunk), idleAt) << "chunk " << chunk << " at " << done;
            const float last = advanced.advance (chunk);
            for (int i = 0; i < chunk; ++i)
                ASSERT_EQ (got[(size_t) i], expected[(size_t) i]) << "chunk " << chunk << " at " << done + i;
            ASSERT_EQ (last, expected.back()) << "chunk " << chunk << " at " << done;
            ASSERT_TRUE (rendered.hasSameStateAs (reference) && advanced.hasSameStateAs (reference)) << done;
        }
    }
}

// Long stages take most of their steps in runs inside one binade of the value: through a whole
// note of slow stages (the steps far below the value's spacing, or near it), the runs' values and
// the stage changes must still be those of sample by sample, in chunks of every length the voice uses.
TEST (Envelope, LongStagesInChunksGiveWhatSampleBySampleGives)
{
    struct Case
    {
        double rate;
        Envelope::Parameters p;
    };
    const Case cases[] {
        { 96000.0, { 0.005f, 0.5f, 0.8f, 0.3f } },  // the init patch's DCW envelopes at the core rate
        { 48000.0, { 0.8f, 2.0f, 0.25f, 4.0f } },
        { 44100.0, { 0.02f, 0.07f, 0.0f, 0.01f } }, // decay to silence: the value crosses many binades
        { 192000.0, { 10.0f, 10.0f, 0.5f, 10.0f } },
    };
    for (const auto& c : cases)
        for (const int chunk : { 1, 5, 32, 128 })
        {
            Envelope reference, rendered, advanced;
            for (auto* e : { &reference, &rendered, &advanced })
            {
                e->setSampleRate (c.rate);
                e->setParameters (c.p);
                e->noteOn();
            }
            const int offAt = static_cast<int> (c.rate * (c.p.attack + c.p.decay) * 1.2);
            const int length = offAt + static_cast<int> (c.rate * c.p.release * 1.1);
            std::vector<float> expected ((size_t) chunk), got ((size_t) chunk);
            for (int done = 0; done < length; done += chunk)
            {
                if (done <= offAt && offAt < done + chunk)
                    for (auto* e : { &reference, &rendered, &advanced })
                        e->noteOff();
                for (auto& v : expected)
                    v = reference.getNextSample();
                rendered.render (got.data(), chunk);
                const float last = advanced.advance (chunk);
                for (int i = 0; i < chunk; ++i)
                    ASSERT_EQ (got[(size_t) i], expected[(size_t) i]) << c.rate << " Hz, chunk " << chunk << " at " << done + i;
                ASSERT_EQ (last, expected.back()) << c.rate << " Hz, chunk " << chunk << " at " << done;
                ASSERT_TRUE (rendered.hasSameStateAs (reference) && advanced.hasSameStateAs (reference)) << done;
            }
            EXPECT_FALSE (reference.isActive()) << c.rate << " Hz";
        }
}

TEST (Envelope, NewSettingsDuringTheReleaseCarryOnFromWhereItIs)
{
    Envelope env;
    env.setSampleRate (48000.0);
    env.setParameters ({ 0.001f, 0.01f, 0.0f, 0.5f });
    env.noteOn();
    for (int i = 0; i < 100; ++i)
        env.getNextSample(); // into the decay toward a sustain of 0
    env.noteOff();
    const float level = env.getNextSample();
    ASSERT_GT (level, 0.5f);

    // A zero sustain would give a release rate of 0: the release must still go on, from this level.
    env.setParameters ({ 0.001f, 0.01f, 0.0f, 0.1f });
    float previous = level;
    int samples = 0;
    while (env.isActive() && samples < 100000)
    {
        const float v = env.getNextSample();
        ASSERT_LE (v, previous);
        ASSERT_LT (previous - v, 1.0e-3f);
        previous = v;
        ++samples;
    }
    EXPECT_NEAR (samples, 4800, 2); // the new time, from the level it had reached
}

TEST (Envelope, ANewSustainLevelIsReachedByARampNotAJump)
{
    // Without a decay time the attack's peak ramps down to the sustain level too.
    {
        Envelope env;
        env.setSampleRate (48000.0);
        env.setParameters ({ 0.001f, 0.0f, 0.3f, 0.1f });
        env.noteOn();
        float previous = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            const float v = env.getNextSample();
            ASSERT_LE (std::abs (v - previous), 1.0f / 48.0f + 1e-6f);
            previous = v;
        }
        EXPECT_EQ (env.getValue(), 0.3f);
    }

    Envelope env;
    env.setSampleRate (48000.0);
    env.setParameters ({ 0.001f, 0.001f, 0.8f, 0.1f });
    env.noteOn();
    for (int i = 0; i < 500; ++i)
        env.getNextSample();
    ASSERT_EQ (env.getStage(), Envelope::Stage::sustain);

    for (float target : { 0.2f, 0.9f })
    {
        env.setParameters ({ 0.001f, 0.001f, target, 0.1f });
        float previous = env.getValue();
        int samples = 0;
        while (env.getValue() != target && samples < 10000)
        {
            const float v = env.getNextSample();
            ASSERT_LE (std::abs (v - previous), 1.0f / 240.0f + 1e-6f); // a full swing takes 5 ms
            previous = v;
            ++samples;
        }
        EXPECT_EQ (env.getValue(), target);
        EXPECT_GT (samples, 10);
    }
}

TEST (Envelope, ZeroReleaseStopsAtOnceAndANewNoteRisesFromTheCurrentLevel)
{
    Envelope env;
    env.setSampleRate (48000.0);
    env.setParameters ({ 0.01f, 0.1f, 0.6f, 0.0f });
    env.noteOn();
    for (int i = 0; i < 2000; ++i)
        env.getNextSample();
    env.noteOff();
    EXPECT_FALSE (env.isActive());
    EXPECT_EQ (env.getNextSample(), 0.0f);

    env.setParameters ({ 0.01f, 0.1f, 0.6f, 0.3f });
    env.noteOn();
    for (int i = 0; i < 2000; ++i)
        env.getNextSample();
    env.noteOff();
    for (int i = 0; i < 1000; ++i)
        env.getNextSample();
    const float releasing = env.getValue();
    env.noteOn();
    EXPECT_NEAR (env.getNextSample(), releasing + 1.0f / 480.0f, 1e-5f);
}

TEST (Envelope, NonFiniteSettingsAreTakenAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Envelope env;
    env.setSampleRate (48000.0);
    env.setParameters ({ nan, nan, nan, nan });
    env.noteOn();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (std::isfinite (env.getNextSample()));
    env.noteOff();
    EXPECT_FALSE (env.isActive());
}
} // namespace
