// Reads the embedded learning document into its pages and tutorials and finds them by id.
#include "ui/learning/LearningCatalogue.h"
#include "processor/StateDocument.h"
#include "vimbrel/Utf8.h"

namespace selvane::learning
{
namespace
{
// The resource name handed to the lookup; when the lookup yields no bytes, the constructor logs
// this and the catalogue stays empty.
const char* const kResourceName = "learning_xml";

// Element names are matched without regard to case; only the first child of a name counts.
const juce::XmlElement* firstChild (const juce::XmlElement* parent, juce::StringRef name)
{
    if (parent == nullptr)
        return nullptr;
    for (auto* child : parent->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;
    return nullptr;
}

// Calls the function on each child whose tag matches without regard to case, in document order; a
// null parent calls nothing, so a missing section reads as an empty list.
template <typename Function>
void forEachChild (const juce::XmlElement* parent, juce::StringRef name, Function&& function)
{
    if (parent == nullptr)
        return;
    for (auto* child : parent->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            function (*child);
}

// A null element reads as empty, so callers can pass firstChild's result straight in without
// checking it.
juce::String textOf (const juce::XmlElement* element)
{
    // Takes all nested text, trimmed, so an element holding only whitespace counts as empty.
    return element != nullptr ? element->getAllSubText().trim() : juce::String();
}

juce::String attribute (const juce::XmlElement& element, juce::StringRef name)
{
    // A missing attribute and one holding only spaces both come back empty; the readers below
    // treat an empty id as no record.
    return element.getStringAttribute (name).trim();
}

// Non-empty texts of the children of this name.
std::vector<juce::String> textList (const juce::XmlElement* parent, juce::StringRef name)
{
    std::vector<juce::String> texts;
    forEachChild (parent, name, [&texts] (const juce::XmlElement& e) {
        if (auto text = textOf (&e); text.isNotEmpty())
            texts.push_back (text);
    });
    return texts;
}
} // namespace

Catalogue::Catalogue() : Catalogue (presets::embeddedResources()) {}

Catalogue::Catalogue (const presets::ResourceLookup& resources)
{
    int size = 0;
    // A null lookup is handled like a missing resource, so a default-constructed lookup leaves the
    // catalogue empty.
    const char* data = resources ? resources (kResourceName, size) : nullptr;
    if (data == nullptr || size <= 0)
    {
        juce::Logger::writeToLog ("learning catalogue: learning_xml not embedded in BinaryData");
        return;
    }
    // Bytes that are not UTF-8 would take JUCE's text reader past the end of a broken sequence;
    // the state reader bounds size and nesting and refuses document types.
    std::unique_ptr<juce::XmlElement> root;
    // Ill-formed bytes leave root null and fall through to the parse-failure log below.
    if (vimbrel::isWellFormedUtf8 (data, (size_t) size))
        root = selvane::parseStateText (juce::String::fromUTF8 (data, size));
    if (root == nullptr)
    {
        juce::Logger::writeToLog ("learning catalogue: failed to parse embedded learning_xml");
        return;
    }
    // The root tag is matched without regard to case, like every other element name here.
    if (! root->getTagName().equalsIgnoreCase ("learning"))
    {
        juce::Logger::writeToLog ("learning catalogue: root element is '" + root->getTagName() + "', expected 'learning'");
        return;
    }
    read (*root);
}

void Catalogue::read (const juce::XmlElement& root)
{
    // Pages without an id are dropped; pages sharing an id are all kept, and findPage returns only
    // the first.
    forEachChild (firstChild (&root, "pages"), "page", [this] (const juce::XmlElement& e) {
        Page page;
        page.id = attribute (e, "id");
        if (page.id.isEmpty())
            return;
        page.title = attribute (e, "title");
        page.tutorial = attribute (e, "tutorial");
        page.summary = textOf (firstChild (&e, "summary"));
        page.tryThis = textList (firstChild (&e, "tryThis"), "action");
        forEachChild (firstChild (&e, "related"), "topic", [&page] (const juce::XmlElement& t) {
            RelatedTopic topic { attribute (t, "id"), attribute (t, "title") };
            if (topic.id.isEmpty())
                return;
            // Only an absent title attribute falls back to the element's text, so <topic
            // id="x">Loops</topic> is titled "Loops", while title="" keeps an empty title.
            if (! t.hasAttribute ("title"))
                topic.title = textOf (&t);
            page.related.push_back (topic);
        });
        pageList.push_back (std::move (page));
    });

    // Topics without an id are skipped; the body is the trimmed text of the first body element.
    forEachChild (firstChild (&root, "topics"), "topic", [this] (const juce::XmlElement& e) {
        Topic topic { attribute (e, "id"), attribute (e, "title"), textOf (firstChild (&e, "body")) };
        if (topic.id.isNotEmpty())
            topicList.push_back (std::move (topic));
    });

    forEachChild (firstChild (&root, "tutorials"), "tutorial", [this] (const juce::XmlElement& e) {
        Tutorial tutorial;
        tutorial.id = attribute (e, "id");
        if (tutorial.id.isEmpty())
            return;
        tutorial.title = attribute (e, "title");
        tutorial.summary = textOf (firstChild (&e, "summary"));
        // Empty step elements are dropped by textList, so step numbering follows only the steps
        // that hold text.
        tutorial.steps = textList (firstChild (&e, "steps"), "step");
        tutorialList.push_back (std::move (tutorial));
    });
}

const Page* Catalogue::findPage (const juce::String& id) const
{
    // A linear scan with case-sensitive id comparison, unlike the case-blind matching of element
    // names.
    for (const auto& page : pageList)
        if (page.id == id)
            return &page;
    return nullptr;
}

const Tutorial* Catalogue::findTutorial (const juce::String& id) const
{
    for (const auto& tutorial : tutorialList)
        if (tutorial.id == id)
            return &tutorial;
    return nullptr;
}
} // namespace selvane::learning
