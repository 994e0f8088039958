// The editor's in-app help: one page per workspace page, short topics and the guided tutorials,
// read once from the embedded learning document.
#pragma once

#include "presets/Catalogue.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace selvane::learning
{
struct RelatedTopic
{
    juce::String id;
    juce::String title;
};

struct Page
{
    juce::String id;
    juce::String title;
    juce::String summary;
    juce::String tutorial; // a tutorial id; may be empty
    std::vector<juce::String> tryThis;
    std::vector<RelatedTopic> related;
};

struct Topic
{
    juce::String id;
    juce::String title;
    juce::String body;
};

struct Tutorial
{
    juce::String id;
    juce::String title;
    juce::String summary;
    std::vector<juce::String> steps;
};

class Catalogue
{
public:
    // Reads the embedded document. Never fails: a missing or unreadable document is logged and
    // leaves the catalogue empty.
    Catalogue();
    // Reads the document through another resource source (tests).
    explicit Catalogue (const presets::ResourceLookup& resources);

    // The first record whose id equals this one exactly, or null. Valid while the catalogue lives.
    const Page* findPage (const juce::String& id) const;
    const Tutorial* findTutorial (const juce::String& id) const;

    const std::vector<Page>& pages() const noexcept { return pageList; }
    const std::vector<Topic>& topics() const noexcept { return topicList; }
    const std::vector<Tutorial>& tutorials() const noexcept { return tutorialList; }

private:
    void read (const juce::XmlElement& root);

    std::vector<Page> pageList;
    std::vector<Topic> topicList;
    std::vector<Tutorial> tutorialList;
};
} // namespace selvane::learning
