// Every factory preset played with its category's phrase, as a listener would hear it: clean,
// at a consistent loudness, silent after its tail, with the character its category promises,
// macros that are heard, and sounds that differ from their neighbours.
#include "FactoryTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace selvane::testing
{
namespace
{
using factory::Render;
using factory::RenderOptions;

// Phrase peaks must stay at or below this, in dBFS.
constexpr double kCeilingDb = -0.3;       // the limiter's default ceiling: it never acts on a phrase
constexpr double kSilence = 1.0e-4;       // -80 dBFS, the validation suite's silence
constexpr double kTailSeconds = 8.0;      // the tail the processor reports to hosts
// Bound on the absolute mean sample value of the render, a linear DC offset.
constexpr double kMaxMean = 0.002;
// Allowed distance in LU between a preset's phrase loudness and its category's median.
constexpr double kCategorySpreadLu = 4.0;
// Smallest spectrogram distance allowed between two presets of one category.
constexpr double kMinDistanceDb = 3.0;
constexpr double kMinMacroChangeDb = 1.0;
constexpr double kMinPerformChangeDb = 6.0;

// Each render uses a new processor. A failed load is reported with EXPECT rather than ASSERT
// because the function must return a value, so rendering still goes ahead.
Render renderPreset (const FactoryCase& c, RenderOptions options = {})
{
    SelvaneAudioProcessor p;
    EXPECT_TRUE (p.loadFactoryPreset (c.file, false)) << c.file;
    return factory::renderPhrase (p, phraseOf (c), options);
}

std::pair<double, double> loudnessBand (const std::string& category)
{
    if (category == "bass-sub" || category == "percussion")
        return { -20.0, -6.0 }; // K-weighting discounts the lowest octave; a hit is shorter than a block
    return { -16.0, -6.0 };
}

// Integrated loudness from the first note-on to the last note-off, leaving the release tail out.
double phraseLoudness (const Render& r) { return factory::integratedLoudness (r, r.firstOn, r.lastOff); }

//==============================================================================
class FactoryRender : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P (FactoryRender, PhraseIsCleanLevelledAndFallsSilent)
{
    const auto& c = GetParam();
    const auto r = renderPreset (c);
    ASSERT_GT (r.samples(), 0);
    EXPECT_TRUE (factory::allFiniteAndNormal (r)) << "a sample is not finite or is subnormal";

    const double peakDb = factory::toDb (factory::samplePeak (r));
    EXPECT_LE (peakDb, kCeilingDb) << "the shipped limiter would act on the phrase";

    const double loudness = phraseLoudness (r);
    const auto [low, high] = loudnessBand (c.category);
    EXPECT_GE (loudness, low) << "LUFS";
    EXPECT_LE (loudness, high) << "LUFS";

    EXPECT_LT (std::abs (factory::meanValue (r)), kMaxMean);

    // The peak from eight seconds after the last note-off onward.
    const double tailPeak = factory::samplePeak (r, r.lastOff + kTailSeconds);
    EXPECT_LT (tailPeak, kSilence) << "still sounding " << kTailSeconds << " s after the last note-off: "
                                   << factory::toDb (tailPeak) << " dBFS";
}

TEST_P (FactoryRender, OtherSampleRatesStayFiniteAndBelowTheCeiling)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        RenderOptions options;
        options.sampleRate = rate;
        // A one-second tail keeps these extra renders short; only finiteness and the ceiling are
        // checked at these rates.
        options.tailSeconds = 1.0;
        const auto r = renderPreset (GetParam(), options);
        EXPECT_TRUE (factory::allFiniteAndNormal (r));
        EXPECT_LE (factory::toDb (factory::samplePeak (r)), kCeilingDb);
    }
}

//==============================================================================
// Power spectrum of the mono sum of [from, to) with a Hann window, and its bin width.
std::vector<double> powerSpectrum (const Render& r, double from, double to, double& binHz)
{
    // The FFT size is the smallest power of two at least max(n, 32768). A 50 ms frame of 2400
    // samples uses order 15 (32768 points), and 40000 samples use order 16 (65536 points). Shorter
    // spans are zero-padded, so bins stay narrow.
    const int a = r.at (from), b = r.at (to), n = b - a;
    int order = 1;
    while ((1 << order) < std::max (n, 1 << 15))
        ++order;
    juce::dsp::FFT fft (order);
    const int size = 1 << order;
    // JUCE's frequency-only transform works in place on a buffer of twice the FFT size.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i + 0.5) / n);
        // Hann window sampled at bin centres, applied to the average of the two channels.
        data[(size_t) i] = (float) (w * 0.5 * (r.left[(size_t) (a + i)] + r.right[(size_t) (a + i)]));
    }
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    // For example, 48000 Hz over 32768 points gives bins of about 1.46 Hz.
    binHz = r.sampleRate / size;
    std::vector<double> power ((size_t) size / 2);
    // The transform leaves magnitudes, which are squared into power; only the first half, up to
    // Nyquist, is kept.
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[k] * data[k];
    return power;
}

// Share of a note's energy within a semitone of its lowest strong partial.
double fundamentalShare (const Render& r, double from, double to)
{
    double binHz = 1.0;
    const auto power = powerSpectrum (r, from, to, binHz);
    // Bins below 20 Hz are ignored both when searching for partials and when summing energy.
    const auto firstBin = (size_t) std::ceil (20.0 / binHz);
    const double strongest = *std::max_element (power.begin() + (long) firstBin, power.end());
    size_t partial = firstBin;
    // Takes the lowest local maximum holding at least a tenth of the strongest bin's power. If
    // there is none, the first bin at or above 20 Hz is used.
    for (size_t k = firstBin + 1; k + 1 < power.size(); ++k)
        if (power[k] >= 0.1 * strongest && power[k] >= power[k - 1] && power[k] >= power[k + 1])
        {
            partial = k;
            break;
        }
    const double f = partial * binHz;
    double near = 0.0, total = 0.0;
    for (size_t k = firstBin; k < power.size(); ++k)
    {
        total += power[k];
        const double hz = k * binHz;
        // The window runs from f times 2^(-1/12) to f times 2^(1/12), about 0.944f to 1.059f. A
        // partial at 55 Hz counts bins from about 51.9 to 58.3 Hz.
        if (hz >= f * std::pow (2.0, -1.0 / 12.0) && hz <= f * std::pow (2.0, 1.0 / 12.0))
            near += power[k];
    }
    return total > 0.0 ? near / total : 0.0;
}

// 50 ms levels (dB) of the band between two frequencies.
std::vector<double> bandLevels (const Render& r, double from, double to, double lowHz, double highHz)
{
    std::vector<double> levels;
    // Steps in 50 ms frames; a final frame shorter than 50 ms is dropped.
    for (double t = from; t + 0.05 <= to; t += 0.05)
    {
        double binHz = 1.0;
        const auto power = powerSpectrum (r, t, t + 0.05, binHz);
        double e = 0.0;
        for (size_t k = (size_t) std::ceil (lowHz / binHz); k <= (size_t) std::floor (highHz / binHz) && k < power.size(); ++k)
            e += power[k];
        // The 1e-20 offset gives a floor of -200 dB, so a silent frame never takes the log of
        // zero.
        levels.push_back (10.0 * std::log10 (e + 1.0e-20));
    }
    return levels;
}

double rangeOf (const std::vector<double>& v)
{
    if (v.empty())
        return 0.0;
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    return *hi - *lo;
}

// Octaves between the lowest and highest value of the frames that sound (within 40 dB of the loudest).
double octaveSwing (const std::vector<double>& values, const std::vector<double>& levels)
{
    // Only frames within 40 dB of the loudest and with a positive value count. With none, hi stays
    // 0 and the swing is 0. Centroids of 500 and 2000 Hz give log2(4) = 2 octaves. values and
    // levels must have the same length.
    const double loudest = *std::max_element (levels.begin(), levels.end());
    double lo = 1.0e9, hi = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
        if (levels[i] > loudest - 40.0 && values[i] > 0.0)
        {
            lo = std::min (lo, values[i]);
            hi = std::max (hi, values[i]);
        }
    return hi > 0.0 ? std::log2 (hi / lo) : 0.0;
}

bool isOneOf (const std::string& name, std::initializer_list<const char*> names)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}

class FactoryCharacter : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P (FactoryCharacter, SoundsLikeItsCategory)
{
    const auto& c = GetParam();
    RenderOptions options;
    options.tailSeconds = 0.5;
    // Per-preset overrides apply the controller that these presets' motion depends on before
    // rendering.
    if (c.name == "jungle_wheel_wobble")
        options.wheel = 1.0f; // its description gives the motion to the wheel
    if (c.name == "dubstep_pressure_valve")
        options.pressure = 1.0f;
    // Percussion renders turn delay and reverb off, so the ring-out check below measures the hit
    // itself.
    if (c.category == "percussion")
        options.delayAndReverbOff = true;
    const auto r = renderPreset (c, options);
    const auto phrase = phraseOf (c);
    // The phrase's last note is the held one that most checks measure.
    const auto& held = phrase.notes.back();
    bool checked = false;

    if (c.category == "bass-sub")
    {
        checked = true;
        for (const auto& n : phrase.notes)
            EXPECT_GE (fundamentalShare (r, n.on, n.off), 0.7) << "note " << n.note << " at " << n.on << " s";
    }
    if (c.category == "bass-reese")
    {
        checked = true;
        // f0 is the MIDI pitch in Hz, with note 69 at 440 Hz. For note 33, f0 is 55 Hz and the
        // band runs from 82.5 to 247.5 Hz, spanning harmonics 2 to 4. The band's 50 ms levels must
        // vary by 3 dB, starting 0.1 s in to skip the attack.
        const double f0 = 440.0 * std::pow (2.0, (held.note - 69) / 12.0);
        EXPECT_GE (rangeOf (bandLevels (r, held.on + 0.1, held.off, 1.5 * f0, 4.5 * f0)), 3.0) << "harmonics 2-4 do not beat";
    }
    if (c.category == "bass-motion")
    {
        checked = true;
        const auto m = factory::measureFrames (r, held.on + 0.1, held.off);
        // Motion may show either as a 3 dB level swing or as a centroid swing of a third of an
        // octave.
        EXPECT_TRUE (rangeOf (m.levelDb) >= 3.0 || octaveSwing (m.centroidHz, m.levelDb) >= 1.0 / 3.0)
            << "level moves " << rangeOf (m.levelDb) << " dB, centroid " << octaveSwing (m.centroidHz, m.levelDb) << " octaves";
    }
    if (isOneOf (c.name, { "acid_diode_squelch", "diode_vowel_bark", "warehouse_acid_stab", "acid_shadow_slide", "acid_phase_scream" }))
    {
        checked = true;
        // Every note except the last, held one must sweep its centroid by at least an octave.
        for (size_t i = 0; i + 1 < phrase.notes.size(); ++i)
        {
            const auto m = factory::measureFrames (r, phrase.notes[i].on, phrase.notes[i].off);
            EXPECT_GE (octaveSwing (m.centroidHz, m.levelDb), 1.0) << "eighth " << i;
        }
    }
    if (c.category == "plucks")
    {
        checked = true;
        const auto m = factory::measureFrames (r, held.on, held.off);
        const double peak = *std::max_element (m.levelDb.begin(), m.levelDb.end());
        // Compares the last frame with the fifth from last, so the measurement needs at least five
        // frames.
        const double end = m.levelDb.back(), earlier = m.levelDb[m.levelDb.size() - 5];
        EXPECT_LE (end, peak - 12.0) << "the held note has not decayed";
        EXPECT_LT (end, earlier - 0.5) << "the held note has stopped falling";
    }
    if (c.category == "textures")
    {
        checked = true;
        // One-second frames. log2(1.1) below is about 0.14 octaves, so the centroid must move by
        // 10 percent across the note.
        const auto seconds = factory::measureFrames (r, held.on, held.off, 1.0);
        const double loudest = *std::max_element (seconds.levelDb.begin(), seconds.levelDb.end());
        EXPECT_GE (seconds.levelDb.back(), loudest - 6.0) << "the last second has faded";
        const auto m = factory::measureFrames (r, held.on + 0.2, held.off);
        EXPECT_GE (octaveSwing (m.centroidHz, m.levelDb), std::log2 (1.1)) << "the texture does not evolve";
    }
    if (c.category == "percussion")
    {
        checked = true;
        const double peak = factory::samplePeak (r);
        // The 50 ms window starting half a second after the held note's onset must sit 24 dB under
        // the whole render's peak.
        const double later = factory::samplePeak (r, held.on + 0.5, held.on + 0.55);
        EXPECT_LE (factory::toDb (later), factory::toDb (peak) - 24.0) << "the hit rings on";
    }
    if (isOneOf (c.name, { "riser_tension", "down_sweep", "laser_zap", "whoosh_transition", "tape_stop_dive", "rave_airhorn_rise",
                           "sub_drop_cavern" }))
    {
        checked = true;
        const auto m = factory::measureFrames (r, held.on, held.off);
        // A sweep may show in the spectral centroid or in the zero-crossing rate; an octave in
        // either passes.
        EXPECT_TRUE (octaveSwing (m.centroidHz, m.levelDb) >= 1.0 || octaveSwing (m.zeroCrossingsPerSecond, m.levelDb) >= 1.0)
            << "centroid " << octaveSwing (m.centroidHz, m.levelDb) << ", zero crossings "
            << octaveSwing (m.zeroCrossingsPerSecond, m.levelDb) << " octaves";
    }
    if (c.category == "performance")
    {
        checked = true;
        // The same render options with performOff added, so the only difference is the perform
        // mode.
        auto off = options;
        off.performOff = true;
        const auto plain = renderPreset (c, off);
        const auto a = factory::thirdOctaveSpectrogram (r, 0.0, phrase.lastOff());
        const auto b = factory::thirdOctaveSpectrogram (plain, 0.0, phrase.lastOff());
        EXPECT_GE (factory::spectrogramDistance (a, b, true), kMinPerformChangeDb) << "the phrase sounds like the held keys";
    }
    // A preset that no branch matched is reported as skipped rather than passed.
    if (! checked)
        GTEST_SKIP() << "no character check for " << c.category;
}

//==============================================================================
class FactoryMacros : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P (FactoryMacros, EachMacroIsHeard)
{
    const auto& c = GetParam();
    if (c.category == "init" && c.name != "init_performance_canvas")
        GTEST_SKIP() << "a blank may keep the default macro table";

    // A single one-second note at the phrase's held pitch, the same for every macro.
    const auto note = phraseOf (c).heldPitch;
    factory::Phrase phrase;
    phrase.notes.push_back ({ 0.0, 1.0, note });
    // Builds a fresh processor for each call, so one macro's setting cannot carry into the next
    // render. A macro index of -1 renders with no macro at full. The spectrogram covers the note
    // plus its 0.3 s tail.
    const auto spectrogramWith = [&] (int macro) {
        SelvaneAudioProcessor p;
        EXPECT_TRUE (p.loadFactoryPreset (c.file, false));
        RenderOptions options;
        options.tailSeconds = 0.3;
        options.macroAtFull = macro;
        const auto r = factory::renderPhrase (p, phrase, options);
        return factory::thirdOctaveSpectrogram (r, 0.0, 1.3);
    };
    const auto rest = spectrogramWith (-1);
    // Loaded only so a failure message can print the macro's name; the load result is not checked.
    SelvaneAudioProcessor names;
    names.loadFactoryPreset (c.file, false);
    for (int m = 0; m < 4; ++m)
        EXPECT_GE (factory::spectrogramDistance (rest, spectrogramWith (m), false), kMinMacroChangeDb)
            << "macro " << m + 1 << " " << names.getPerformMacroName (m);
}

INSTANTIATE_TEST_SUITE_P (Library, FactoryRender, ::testing::ValuesIn (factoryCases()), caseName);
INSTANTIATE_TEST_SUITE_P (Library, FactoryCharacter, ::testing::ValuesIn (factoryCases()), caseName);
INSTANTIATE_TEST_SUITE_P (Library, FactoryMacros, ::testing::ValuesIn (factoryCases()), caseName);

//==============================================================================
class FactoryCategory : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FactoryCategory, PresetsAreDistinctAndEvenlyLoud)
{
    const auto& category = GetParam();
    std::vector<FactoryCase> members;
    for (const auto& c : factoryCases())
        if (c.category == category)
            members.push_back (c);

    std::vector<factory::Spectrogram> spectra;
    std::vector<double> loudness;
    for (const auto& c : members)
    {
        RenderOptions options;
        options.tailSeconds = 0.5;
        const auto r = renderPreset (c, options);
        // The spectrogram span ends 0.5 s past the last note-off, matching the tail rendered
        // above.
        spectra.push_back (factory::thirdOctaveSpectrogram (r, r.firstOn, r.lastOff + 0.5));
        loudness.push_back (phraseLoudness (r));
    }

    struct Pair
    {
        double distance;
        std::string a, b;
    };
    std::vector<Pair> pairs;
    // Each unordered pair is compared once, so n members give n(n-1)/2 pairs; 8 presets give 28.
    for (size_t i = 0; i < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j)
        {
            const double d = factory::spectrogramDistance (spectra[i], spectra[j], true);
            pairs.push_back ({ d, members[i].name, members[j].name });
            EXPECT_GE (d, kMinDistanceDb) << members[i].name << " and " << members[j].name << " sound alike";
        }
    // The three closest pairs are printed whether or not any check failed, to show how near the
    // category comes to the limit.
    std::sort (pairs.begin(), pairs.end(), [] (const Pair& x, const Pair& y) { return x.distance < y.distance; });
    for (size_t k = 0; k < std::min<size_t> (3, pairs.size()); ++k)
        std::cout << "[ closest  ] " << category << ": " << pairs[k].a << " / " << pairs[k].b << "  "
                  << juce::String (pairs[k].distance, 1) << " dB" << std::endl;

    auto sorted = loudness;
    std::sort (sorted.begin(), sorted.end());
    // With an even count, the median averages the middle two: for -14, -12, -11 and -9 it is
    // -11.5.
    const double median = sorted.size() % 2 == 1 ? sorted[sorted.size() / 2]
                                                 : 0.5 * (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]);
    std::cout << "[ loudness ] " << category << ": " << juce::String (sorted.front(), 1) << " .. " << juce::String (sorted.back(), 1)
              << " LUFS, median " << juce::String (median, 1) << std::endl;
    if (category == "fx" || category == "percussion")
        return; // hits and transitions are not played at one level
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_LE (std::abs (loudness[i] - median), kCategorySpreadLu) << members[i].name << " at " << loudness[i] << " LUFS";
}

INSTANTIATE_TEST_SUITE_P (Library, FactoryCategory, ::testing::ValuesIn (factoryCategories()), categoryName);
} // namespace
} // namespace selvane::testing
