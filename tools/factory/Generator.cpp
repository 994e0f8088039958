// Generates the factory presets and their previews from the recipes:
//   selvane_factory_generator <source folder> [<output folder>] [--no-previews] [--draft]
// The output folder defaults to <source folder>/resources.
#include "FactoryLibrary.h"

#include <iostream>

namespace
{
// The catalogue logs each manifest entry whose file is not embedded yet, which is every one
// while the library is being generated for the first time.
struct QuietLogger final : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const bool previews = ! args.contains ("--no-previews");
    const bool draft = args.contains ("--draft");
    args.removeString ("--no-previews");
    args.removeString ("--draft");
    if (args.size() < 1 || args.size() > 2)
    {
        std::cerr << "usage: selvane_factory_generator <source folder> [<output folder>] [--no-previews] [--draft]\n";
        return 2;
    }

    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    selvane::factory::GeneratorOptions options;
    options.manifest = source.getChildFile ("resources/manifest.xml");
    options.recipes = source.getChildFile ("tools/factory/recipes");
    options.output = args.size() > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[1]) : source.getChildFile ("resources");
    options.previews = previews;
    options.draft = draft;
    options.log = [] (const juce::String& line) { std::cout << line << std::endl; };
    try
    {
        const auto presets = selvane::factory::generateLibrary (options);
        std::cout << presets.size() << " presets written to " << options.output.getFullPathName() << std::endl;
    }
    catch (const selvane::factory::FactoryError& e)
    {
        juce::Logger::setCurrentLogger (nullptr);
        std::cerr << "factory: " << e.what() << std::endl;
        return 1;
    }
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
