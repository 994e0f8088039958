// The table of modulation sources: each one's name and colour, looked up by index or name.
#include "ui/matrix/ModulationSources.h"

#include "ui/theme/Palette.h"

namespace selvane::ui::matrix
{
// modulationSourceAt indexes this array directly, so row i must stay at position i and carry index
// i. Inserting a row moves every later source to the next choice index.
const ModulationSource kModulationSources[kSourceCount] = {
    { 0, "off", "OFF", "OFF", "OFF", "OFF" },
    { 1, "velocity", "Velocity", "VEL", "VEL", "Velocity" },
    { 2, "key", "Key", "KEY", "KEY", "Key" },
    { 3, "modwheel", "Mod wheel", "MWHL", "MWHL", "Wheel" },
    { 4, "aftertouch", "Aftertouch", "AT", "AT", "After" },
    { 5, "lfo1", "LFO 1", "LFO 1", "LFO1", "LFO 1" },
    { 6, "dcw1Env", "DCW env osc 1", "DCW 1", "DCW1 ENV", "DCW 1" },
    { 7, "dcw2Env", "DCW env osc 2", "DCW 2", "DCW2 ENV", "DCW 2" },
    { 8, "filterEnv", "Filter env", "FENV", "FILTER ENV", "Filter" },
    { 9, "ampEnv", "Amp env", "AENV", "AMP ENV", "Amp" },
    { 10, "noteRandom", "Note random", "NRND", "NOTE RND", "Random" },
    { 11, "smoothRandom", "Smooth random", "SRND", "SMOOTH RND", "Smooth" },
    { 12, "beatPhase", "Beat phase", "BEAT", "BEAT", "Beat" },
    { 13, "macro1", "Macro 1", "M1", "M1", "M1" },
    { 14, "macro2", "Macro 2", "M2", "M2", "M2" },
    { 15, "macro3", "Macro 3", "M3", "M3", "M3" },
    { 16, "macro4", "Macro 4", "M4", "M4", "M4" },
};

const ModulationSource* findModulationSource (const juce::String& id)
{
    // An exact, case-sensitive comparison over all 17 rows; the first match wins.
    for (const auto& row : kModulationSources)
        if (id == row.id)
            return &row;
    return nullptr;
}

const ModulationSource* modulationSourceAt (int index) noexcept
{
    // Index 0 ("off") has a row; only values outside 0..16 give null.
    return index >= 0 && index < kSourceCount ? &kModulationSources[index] : nullptr;
}

juce::Colour modulationSourceColour (int sourceIndex)
{
    // Seven theme colours serve the twelve performance sources, five of them two sources each.
    switch (sourceIndex)
    {
        // Paired sources share a token: velocity (1) and amp env (9) both take sourceVelocity.
        // Only DCW 1 and DCW 2 have a performance colour of their own.
        case 1: case 9: return palette[token::sourceVelocity];
        case 2: case 8: return palette[token::sourceKey];
        case 3: case 11: return palette[token::sourceModWheel];
        case 4: case 10: return palette[token::sourceAftertouch];
        case 5: case 12: return palette[token::sourceLfo1];
        case 6: return palette[token::sourceDcw1];
        case 7: return palette[token::sourceDcw2];
        case 13: return palette[token::accentEmber];
        case 14: return palette[token::accentModRing];
        case 15: return palette[token::accentDisplay];
        case 16: return palette[token::accentLive];
        // Off (0), and any index outside 1..16, takes the same colour as macro 2.
        default: return palette[token::accentModRing];
    }
}

juce::Colour modulationSourceColour (const juce::String& id)
{
    // An id found in the table, "off" included, follows the index switch. Only ids outside the
    // table get accentPrimary.
    if (const auto* row = findModulationSource (id))
        return modulationSourceColour (row->index);
    return palette[token::accentPrimary];
}
} // namespace selvane::ui::matrix
