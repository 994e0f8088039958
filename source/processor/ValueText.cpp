#include "processor/ValueText.h"
#include "vimbrel/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace selvane
{
namespace
{
bool containsAny (const juce::String& id, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (id.containsIgnoreCase (w))
            return true;
    return false;
}

bool isSemitoneLike (const juce::String& id)
{
    return id.containsIgnoreCase ("Semitone") || id == "patternRoot";
}

// The filter envelope's amount moves the cutoff in semitones, signed as the card shows it.
bool isPitchShift (const juce::String& id) { return id == "filterEnvAmount"; }

// Rates in Hz without the unit in their ID: the LFO's and the modulation effect's, and the Reese beat.
bool isRate (const juce::String& id) { return id.endsWith ("Rate") || id == "reeseBeat"; }

// A source level at -90 dB or below is silence: it reads "OFF", as the cards show it.
bool isSilentFloor (const juce::String& id, const juce::NormalisableRange<float>& range, double v)
{
    return id.endsWith ("Level") && range.start <= -90.0f && v <= -90.0 + 1.0e-3;
}

bool isFrequency (const juce::String& id) { return containsAny (id, { "Hz", "Freq", "Cutoff", "Tone", "Cross" }); }

// "Db" is matched with its letter case: ignoring it found "db" inside "feedback" and showed
// the feedback amounts (0..0.95) as decibels.
bool isDecibel (const juce::String& id)
{
    return id.contains ("Db") || containsAny (id, { "Gain", "Level" }) || id == "drive" || containsAny (id, { "Amount", "Tilt", "Ceiling" });
}

// A value that never leaves 0 .. 1 is a share, shown as a percentage whatever its name says:
// the name rules would show the reverb's decay amount as "600 ms", the phase mix as "0.5 deg"
// and the morph and feedback amounts as decibels.
bool isShare (const juce::NormalisableRange<float>& r) { return r.start >= 0.0f && r.end <= 1.0f; }

// d > 0: fixed notation with d places; d == 0: general notation, six significant digits.
// A value that rounds to zero is written without a sign: "-0.00" would read back as "0.00".
juce::String number (double v, int places)
{
    char buffer[64];
    if (places > 0)
        std::snprintf (buffer, sizeof (buffer), "%.*f", places, v);
    else
        std::snprintf (buffer, sizeof (buffer), "%g", v);
    if (buffer[0] == '-' && std::strtod (buffer, nullptr) == 0.0)
        return buffer + 1;
    return buffer;
}

// v rounded to a whole number, without a sign when it rounds to zero.
juce::String whole (double v)
{
    const double r = std::round (v);
    return number (r == 0.0 ? 0.0 : r, 1).upToFirstOccurrenceOf (".", false, false);
}

// The value as `number` writes it, read back.
double shown (double v, int places)
{
    return number (v, places).getDoubleValue();
}

// Where a text changes its precision at a threshold, the side is chosen from the value as the
// text shows it (at the finer precision, then rounded to the coarser one), not from the value
// itself: a value just below the threshold that shows as the threshold would otherwise read
// back on the other side and be shown with the other precision.
double sideOf (double v, int finePlaces, int coarsePlaces)
{
    return shown (shown (v, finePlaces), coarsePlaces);
}

juce::String cut (const juce::String& text, int maximumLength)
{
    return (maximumLength > 0 && maximumLength < text.length()) ? text.substring (0, maximumLength) : text;
}
} // namespace

juce::String formatSecondsText (double v)
{
    // One format for every time: milliseconds below a second (a tenth below 10 ms, whole from
    // there: a readout has room for "460 ms", not "460.943 ms"), seconds from a second.
    const double ms = v * 1000.0;
    if (shown (ms, 1) < 10.0)
        return number (ms, 1) + " ms";
    if (std::round (ms) < 1000.0)
        return number (std::round (ms), 0) + " ms";
    return number (v, sideOf (v, 2, 1) < 2.0 ? 2 : 1) + " s";
}

juce::String formatMillisecondsText (double v) { return formatSecondsText (v / 1000.0); }

juce::String formatBitsText (double v)
{
    // Whole bit depths without a fraction: "12 bits", "10.5 bits".
    return number (v, std::abs (shown (v, 1) - std::round (shown (v, 1))) < 0.05 ? 0 : 1) + " bits";
}

juce::String formatRateText (double hz) { return number (hz, sideOf (hz, 2, 1) < 10.0 ? 2 : 1) + " Hz"; }

// A tenth of a hertz below 100 Hz, whole hertz to 1 kHz, then kHz with two places and one from
// 10 kHz. Where the precision changes, the side is the one of the value rounded whole, which a
// text on either side reads back into: "99.96" shows as "100 Hz", "999.6" as "1.00 kHz".
juce::String formatFrequencyText (double hz)
{
    if (std::round (std::abs (hz)) >= 1000.0)
        return number (hz / 1000.0, std::abs (sideOf (hz / 1000.0, 2, 1)) >= 10.0 ? 1 : 2) + " kHz";
    if (std::round (std::abs (hz)) >= 100.0)
        return whole (hz) + " Hz";
    return number (hz, 1) + " Hz";
}

// A share as a percentage: a tenth near either end (to 10 % and from 90 %), whole between and
// at the top, where "100%" is exact and "100.0%" would not fit a small knob's readout. The
// precision follows the value rounded whole, which a text on either side reads back into.
juce::String formatShareText (double share)
{
    const double percent = share * 100.0;
    const double rounded = std::round (percent);
    const bool tenths = rounded <= 10.0 || (rounded >= 90.0 && rounded < 100.0);
    return (tenths ? number (percent, 1) : whole (percent)) + "%";
}

TimeBase timeBaseFor (const juce::String& parameterId)
{
    return parameterId.endsWithIgnoreCase ("Ms") ? TimeBase::milliseconds : TimeBase::seconds;
}

juce::String unitLabelFor (const juce::String& id, const juce::NormalisableRange<float>& range)
{
    if (isSemitoneLike (id) || isPitchShift (id))
        return "st";
    if (isFrequency (id) || isRate (id))
        return "Hz";
    if (id == "lfoSyncBpm")
        return "BPM";
    if (id == "crushBits")
        return "bits";
    if (isShare (range))
        return "%";
    if (isDecibel (id))
        return "dB";
    if (id.endsWithIgnoreCase ("Ms"))
        return "ms";
    if (id.containsIgnoreCase ("Phase"))
        return "deg";
    if (containsAny (id, { "Fine", "Detune" }))
        return "ct";
    return {};
}

juce::String formatParameterValue (const juce::String& id,
                                   const juce::String& name,
                                   const juce::NormalisableRange<float>& range,
                                   float valueIn,
                                   int maximumLength)
{
    const double v = valueIn;
    juce::String text;

    // Precision: 0 places stands for six significant digits, the finest of the texts below.
    if (id == "patternRoot" || id == "arpOctaves")
        text = number (v, 0);
    else if (isSemitoneLike (id))
        text = (shown (v, 0) > 0.0 ? "+" : "") + number (v, 0) + " st";
    else if (isPitchShift (id))
        text = (shown (v, 1) > 0.0 ? "+" : "") + number (v, 1) + " st";
    else if (isRate (id))
        text = formatRateText (v);
    else if (id == "lfoSyncBpm")
        text = number (v, 0) + " BPM";
    else if (id == "crushBits")
        text = formatBitsText (v);
    else if (isSilentFloor (id, range, v))
        text = "OFF";
    else if (isFrequency (id))
        text = formatFrequencyText (v);
    else if (isShare (range))
        text = formatShareText (v);
    else if (id.endsWithIgnoreCase ("Ms"))
        text = formatMillisecondsText (v);
    else if (containsAny (name, { "attack", "decay", "release" }) || id == "glideTime")
        text = formatSecondsText (v);
    else if (isDecibel (id))
        text = number (v, std::abs (sideOf (v, 2, 1)) >= 10.0 ? 1 : 2) + " dB";
    else if (id.containsIgnoreCase ("Phase"))
        text = number (v, 0) + " deg";
    else if (containsAny (id, { "Fine", "Detune" }))
        text = number (v, 1) + " ct";
    else
        text = number (v, 2);

    return cut (text, maximumLength);
}

std::optional<double> parseValueText (const juce::String& input, double minimum, double maximum, TimeBase timeBase)
{
    auto text = input.trim().toLowerCase();
    text = text.replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")), "-");
    // Blanks between two parts of a number mean two numbers ("12 3" is a slip, not 123); blanks
    // anywhere else ("12 Hz", "- 3 dB") are only spacing.
    {
        const auto inNumber = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isDigit (c) || c == '.' || c == ','; };
        bool afterNumber = false, blankSince = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (juce::CharacterFunctions::isWhitespace (c))
            {
                blankSince = true;
                continue;
            }
            if (afterNumber && blankSince && inNumber (c))
                return std::nullopt;
            afterNumber = inNumber (c);
            blankSince = false;
        }
    }
    text = text.removeCharacters (" \t\r\n");
    // A decimal comma, as many keyboards type it: "0,4" is 0.4.
    if (! text.containsChar ('.') && text.indexOfChar (',') == text.lastIndexOfChar (','))
        text = text.replaceCharacter (',', '.');
    if (text.isEmpty())
        return std::nullopt;
    // A level's floor reads "OFF": typed, it is the floor.
    if (text == "off")
        return minimum;

    const double secondsScale = timeBase == TimeBase::milliseconds ? 1000.0 : 1.0;
    const double millisecondsScale = timeBase == TimeBase::milliseconds ? 1.0 : 0.001;

    struct Suffix
    {
        juce::String text;
        double multiplier;
    };
    const Suffix suffixes[] {
        { "khz", 1000.0 }, { "ms", millisecondsScale }, { "hz", 1.0 }, { "db", 1.0 },
        { "bpm", 1.0 }, { "bits", 1.0 }, { "st", 1.0 }, { "deg", 1.0 }, { "ct", 1.0 },
        { "cents", 1.0 }, { "secs", secondsScale }, { "sec", secondsScale }, { "s", secondsScale },
        { juce::String (juce::CharPointer_UTF8 ("\xc2\xa2")), 1.0 }, { juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")), 1.0 },
    };

    double multiplier = 1.0;
    for (const auto& s : suffixes)
    {
        if (text.endsWith (s.text))
        {
            text = text.dropLastCharacters (s.text.length());
            multiplier = s.multiplier;
            break;
        }
    }

    bool percent = false;
    if (text.endsWithChar ('%'))
    {
        text = text.dropLastCharacters (1);
        percent = true;
    }
    if (text.endsWithChar ('k'))
    {
        text = text.dropLastCharacters (1);
        multiplier *= 1000.0;
    }
    if (text.isEmpty() || text == "+" || text == "-")
        return std::nullopt;

    // Only a plain decimal number, and nothing after it but the unit: "nan", "inf" and "1e400"
    // are not values, and "12abc" is a typing slip, not 12.
    const auto read = vimbrel::readNumber (text);
    if (! read)
        return std::nullopt;
    double number = *read;

    number *= multiplier;
    if (! std::isfinite (number))
        return std::nullopt;

    if (percent)
    {
        if (minimum >= -1.0 && maximum <= 1.0)
            number *= 0.01;
    }
    else if (multiplier == 1.0 && minimum >= 0.0 && maximum <= 1.0 && number > 1.0 && number <= 100.0)
    {
        // A number no amount can be is a percentage ("50" is 50 %). Above 1 rather than above
        // the maximum: 0.95 typed into a 0 .. 0.95 amount, whose float maximum is a hair
        // below 0.95, is that amount and not 0.95 %.
        number *= 0.01;
    }

    // Never a negative zero: it would show as "-0.00".
    return juce::jlimit (minimum, maximum, number) + 0.0;
}

std::optional<double> parseValueTextFor (const juce::String& parameterId, const juce::String& text, double minimum, double maximum)
{
    return parseValueText (text, minimum, maximum, timeBaseFor (parameterId));
}
} // namespace selvane
