// widget-gallery [output folder]: writes one PNG per gallery page (default ./widget-gallery).
#include "GalleryPages.h"

#include <iostream>

int main (int argc, char** argv)
{
    // Set up as the standalone is, so that JUCE handles X errors itself (focused samples open a
    // window) instead of Xlib's default handler ending the process on a harmless one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "widget-gallery");
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    for (const auto& page : gallery::allPages())
    {
        const auto image = page.render();
        const auto file = folder.getChildFile (juce::String (page.fileName) + ".png");
        const auto temporary = file.getSiblingFile (file.getFileName() + ".partial");
        bool written = false;
        {
            juce::FileOutputStream out (temporary);
            written = out.openedOk() && out.setPosition (0) && out.truncate().wasOk()
                      && juce::PNGImageFormat().writeImageToStream (image, out);
        }
        written = written && temporary.moveFileTo (file);
        std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << " (" << image.getWidth() << " x "
                  << image.getHeight() << ")\n";
        failures += written ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
