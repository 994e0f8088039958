// The plug-in's own state document inside what a host saved, whatever the format wrapped it in,
// and a comparison that says where two documents part.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace selvane::validation
{
// The processor's XML: a CLAP state is the processor's block itself; JUCE's VST3 hosting wraps
// the component's block, base64 encoded, in an XML document of its own.
std::unique_ptr<juce::XmlElement> pluginDocumentOf (const std::vector<std::uint8_t>& savedState);

// A processor block ("VC2!", length, XML text) holding this text, as JUCE writes one.
std::vector<std::uint8_t> processorBlockOf (const std::string& xmlText);

// `processorBlock` packed the way a host that saved `savedState` hands a state back: as it is
// for CLAP, in JUCE's VST3 hosting document for VST3.
std::vector<std::uint8_t> asHostState (const std::vector<std::uint8_t>& savedState,
                                       const std::vector<std::uint8_t>& processorBlock);

// Empty when the documents hold the same elements and attributes; numbers may differ in the
// last float digits (`relative`), as a value taken through a parameter's normalised range does.
std::string differenceBetween (const juce::XmlElement& a, const juce::XmlElement& b, double relative = 1.0e-6);
} // namespace selvane::validation
