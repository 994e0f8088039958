// A restore reads the state document straight into a value tree where the document keeps to
// what the writer writes: it must give exactly the tree that JUCE's XML reader and
// ValueTree::fromXml give, or leave the document to them. A document taken by one reader and
// refused by the other would change what a host's saved project restores to.
#include "PerformTestSupport.h"
#include "StateTestSupport.h"
#include "processor/StateReader.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
// The same type, the same properties in the same order, each a string of the same bytes (or the
// same kind of value), and the same children.
::testing::AssertionResult sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType())
        return ::testing::AssertionFailure() << "type " << a.getType().toString() << " / " << b.getType().toString();
    if (a.getNumProperties() != b.getNumProperties())
        return ::testing::AssertionFailure() << a.getType().toString() << ": property count";
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto& x = a.getProperty (name);
        const auto& y = b.getProperty (b.getPropertyName (i));
        if (name != b.getPropertyName (i) || x.isString() != y.isString() || x.toString() != y.toString())
            return ::testing::AssertionFailure() << a.getType().toString() << "." << name.toString() << ": \"" << x.toString()
                                                 << "\" / \"" << y.toString() << "\"";
    }
    if (a.getNumChildren() != b.getNumChildren())
        return ::testing::AssertionFailure() << a.getType().toString() << ": child count";
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto same = sameTree (a.getChild (i), b.getChild (i)); ! same)
            return same;
    return ::testing::AssertionSuccess();
}

juce::ValueTree readByXml (const juce::MemoryBlock& block)
{
    const auto xml = parseStateBlock (block.getData(), (int) block.getSize());
    return xml != nullptr ? treeFromXml (*xml) : juce::ValueTree();
}

// The readers agree on the block; true when the direct reader read it.
bool expectReadersAgree (const juce::MemoryBlock& block, const juce::String& what)
{
    const auto expected = readByXml (block);
    const auto restored = readStateBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.isValid(), expected.isValid()) << what;
    if (restored.isValid() && expected.isValid())
    {
        EXPECT_TRUE (sameTree (restored, expected)) << what;
    }

    const auto text = stateBlockText (block.getData(), (int) block.getSize());
    const auto direct = text ? readPlainDocument (*text) : std::nullopt;
    if (direct)
    {
        EXPECT_TRUE (expected.isValid()) << "read directly, refused by the XML reader: " << what;
        if (expected.isValid())
        {
            EXPECT_TRUE (sameTree (*direct, expected)) << what;
        }
    }
    return direct.has_value();
}

void expectReadDirectly (const juce::MemoryBlock& block, const juce::String& what)
{
    EXPECT_TRUE (expectReadersAgree (block, what)) << "left to the XML reader: " << what;
}

juce::MemoryBlock writtenBlock (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (writeStateBlock (tree, block));
    return block;
}

TEST (StateReader, ReadsEverySavedDocumentAsTheXmlReaderDoes)
{
    ProcessorHarness h;
    expectReadDirectly (saveState (h.processor), "the default state");

    juce::Random random (29);
    for (auto* parameter : h.processor.getParameterList())
        parameter->setValueNotifyingHost (random.nextFloat());
    h.processor.setPresetIdentity ("\"quoted\" & <angled> 'single'\r\n\ttabbed \xc3\xa9 \xf0\x9f\x8e\xb9", "user:/tmp/a'b&c.xml");
    h.processor.setPerformMacroName (0, "A&B <1>");
    expectReadDirectly (saveState (h.processor), "an edited state");

    juce::ValueTree kinds ("PARAMS");
    kinds.setProperty ("int", -42, nullptr);
    kinds.setProperty ("double", 0.1, nullptr);
    kinds.setProperty ("tiny", 1.0e-300, nullptr);
    kinds.setProperty ("yes", true, nullptr);
    kinds.setProperty ("empty", juce::String(), nullptr);
    juce::String everyCharacter;
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        everyCharacter += juce::String::charToString (c);
    kinds.setProperty ("characters", everyCharacter + juce::String::charToString (0xfffd) + juce::String::charToString (0x10ffff), nullptr);
    kinds.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    expectReadDirectly (writtenBlock (kinds), "every kind of value");

    for (int i = 0; i < 300; ++i)
        expectReadDirectly (writtenBlock (randomTree (random, 3)), "random tree " + juce::String (i));
}

TEST (StateReader, LeavesWhatItDoesNotKnowToTheXmlReader)
{
    const struct
    {
        const char* text;
        bool readDirectly;
    } cases[] {
        { "<PARAMS/>", true },
        { " \r\n\t<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?other instruction?> <PARAMS  a = 'single' b=\"x\"c=\"y\" />", true },
        { "<PARAMS a=\"&amp;&AMP;&Quot;&apos;&lt;&GT;&#65;&#x1F3B9;&#X41;&#0000010;\"/>", true },
        { "<PARAMS a=\"raw > and \r\n\t kept\"/>", true },
        { "<PARAMS>text, skipped <PARAM id=\"a\"/> more text\xc3\xa9 </PARAMS >", true },
        { "<PARAMS/> whatever follows the root <is not read", true },
        { "<x-y.z:w_1 a.b-c:d_e=\"1\"></x-y.z:w_1>", true },
        { "<PARAMS><!-- a comment --></PARAMS>", false },
        { "<!-- a comment --><PARAMS/>", false },
        { "<PARAMS><![CDATA[x]]></PARAMS>", false },
        { "<PARAMS>&lt;PARAM/&gt;</PARAMS>", false },
        { "<PARAMS a=\"&nbsp;\"/>", false },
        { "<PARAMS a=\"&amp\"/>", false },
        { "<PARAMS a=\"&#0;\"/>", false },
        { "<PARAMS a=\"&#xD800;\"/>", false },
        { "<PARAMS a=\"&#1114112;\"/>", false },
        { "<PARAMS a=\"&#x;\"/>", false },
        { "<PARAMS a=\"&#12a;\"/>", false },
        { "<PARAMS a=\"1\" a=\"2\"/>", false },
        { "<PARAMS base64:a=\"AAAA\"/>", false },
        { "<PARAMS><PARAM></OTHER></PARAMS>", false },
        { "<PARAMS></PARAMS", false },
        { "<PARAMS a=\"1\"", false },
        { "<PARAMS a=\"1", false },
        { "<PARAMS a=1/>", false },
        { "<PARAMS a/>", false },
        { "< PARAMS/>", false },
        { "<PARAMS\xc3\xa9/>", false },
        { "<PARAMS a\xc3\xa9=\"1\"/>", false },
        { "<PARAMS a=\"1\"\xe3\x80\x80/>", false },
        { "text<PARAMS/>", false },
        { "<PARAMS / >", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (expectReadersAgree (wrapStateText (juce::String::fromUTF8 (c.text)), c.text), c.readDirectly) << c.text;
}

// Every byte inserted, removed or changed in a saved document, or in a short one, at random:
// the readers never part.
TEST (StateReader, AgreesWithTheXmlReaderOnDamagedDocuments)
{
    std::vector<juce::MemoryBlock> seeds;
    const auto corpus = juce::File (SELVANE_TEST_FIXTURES).getSiblingFile ("fuzz").getChildFile ("corpus").getChildFile ("state_block");
    for (const auto& file : corpus.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // Text goes in wrapped, as the fuzz target wraps it; anything else is a block already.
        seeds.push_back (bytes.getSize() > 0 && bytes[0] == '<' ? wrapStateText (bytes.toString()) : bytes);
    }
    ASSERT_GE (seeds.size(), 8u) << corpus.getFullPathName();
    for (const auto& file : juce::File (SELVANE_TEST_FIXTURES).getChildFile ("state").findChildFiles (juce::File::findFiles, false))
        seeds.push_back (wrapStateText (file.loadFileAsString()));
    {
        ProcessorHarness h;
        h.processor.setPresetIdentity ("a & b", "user:/x.xml");
        seeds.push_back (saveState (h.processor));
    }
    for (const auto& seed : seeds)
        expectReadersAgree (seed, "a seed");

    const char interesting[] = "<>/=\"'&;#xX!?-[] \t\r\n\0aA9\xc3\xa9\xe3\x80";
    juce::Random random (41);
    int readDirectly = 0;
    constexpr int kDocuments = 3000;
    for (int i = 0; i < kDocuments; ++i)
    {
        const auto& seed = seeds[(size_t) random.nextInt ((int) seeds.size())];
        // The text only, so the block's header stays whole and the reader sees the change.
        const auto* bytes = static_cast<const char*> (seed.getData());
        std::string text = seed.getSize() > 8 ? std::string (bytes + 8, seed.getSize() - 8) : std::string();
        for (int edits = 1 + random.nextInt (3); --edits >= 0 && ! text.empty();)
        {
            const auto at = (size_t) random.nextInt ((int) text.size());
            const char c = interesting[random.nextInt ((int) sizeof (interesting) - 1)];
            switch (random.nextInt (8))
            {
                case 0: case 1: case 2: text.insert (at, 1, c); break;
                case 3: case 4: text.erase (at, 1); break;
                case 5: case 6: text[at] = c; break;
                default: text.resize (at); break;
            }
        }
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.flush();
        // The damage may leave broken UTF-8, which JUCE's strings read past: shown as ASCII.
        std::string shown = text.substr (0, 200);
        for (auto& ch : shown)
            if ((unsigned char) ch >= 0x80)
                ch = '?';
        readDirectly += expectReadersAgree (block, "damaged document " + juce::String (i) + ": " + juce::String (shown)) ? 1 : 0;
    }
    // Much of the damage leaves a document the direct reader takes (a value or the text between
    // elements changes), so both of its sides are exercised.
    EXPECT_GT (readDirectly, kDocuments / 20);
}
} // namespace
} // namespace selvane::testing
