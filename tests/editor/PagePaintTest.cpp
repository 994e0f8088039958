// Every page of the editor painted whole, at 100 and 150 % in a dark and a light theme: the
// surfaces' pictures blended straight into the frame give the pixels their copy through Graphics
// gives, and the browser, opaque, looks as it does with the page painted beneath it. With
// SELVANE_PAGE_SHOTS set to a folder, each frame is saved there as well.
#include "EditorTestSupport.h"
#include "vimbrel/theme/DevicePictures.h"

namespace selvane::test
{
namespace
{
class PagePaint : public EditorCase
{
protected:
    void TearDown() override
    {
        vimbrel::theme::setDevicePicturesBlendDirect (true);
        EditorCase::TearDown();
    }

    juce::Image paintWhole (bool direct)
    {
        vimbrel::theme::setDevicePicturesBlendDirect (direct);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }
};

int pixelsApart (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int apart = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        apart += std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) a.getWidth() * 4) != 0 ? 1 : 0;
    return apart;
}
} // namespace

TEST_F (PagePaint, PicturesBlendedIntoTheFrameGiveThePixelsTheirCopyThroughGraphicsGives)
{
    // The three effects on, so that the Effects page shows every card live.
    for (const auto* id : { "modFxEnable", "delayEnable", "reverbEnable" })
        param (processor, id).setValueNotifyingHost (1.0f);
    auto& e = openEditor();
    const auto folder = juce::SystemStats::getEnvironmentVariable ("SELVANE_PAGE_SHOTS", {});
    if (folder.isNotEmpty())
        ASSERT_TRUE (juce::File (folder).createDirectory().wasOk()) << folder;
    const char* const names[] { "sound", "perform", "pattern", "effects", "matrix", "browser" };
    for (const juce::String theme : { "dark", "light" })
    {
        e.applyAppearanceMode (theme);
        for (const float scale : { 1.0f, 1.5f })
        {
            e.setDisplayScale (scale);
            for (int page = 0; page < 6; ++page)
            {
                const auto name = juce::String (names[page]) + "-" + theme + "-" + juce::String (juce::roundToInt (scale * 100.0f));
                SCOPED_TRACE (name);
                if (page == 5)
                    e.setMode (ui::EditorMode::Browser);
                else
                {
                    e.setMode (ui::EditorMode::Workspace);
                    e.setActivePage (ui::pageFromIndex (page));
                }
                paintWhole (true); // the pictures drawn once
                const auto direct = paintWhole (true);
                const auto throughGraphics = paintWhole (false);
                EXPECT_EQ (pixelsApart (direct, throughGraphics), 0) << "rows that differ";
                if (page == 5)
                {
                    // Opaque, the browser hides the page beneath from the paint: it must cover it.
                    EXPECT_TRUE (e.getBrowser().isOpaque());
                    e.getBrowser().setOpaque (false);
                    EXPECT_EQ (pixelsApart (direct, paintWhole (true)), 0) << "rows that differ with the page painted beneath";
                    e.getBrowser().setOpaque (true);
                }
                if (folder.isNotEmpty())
                {
                    juce::File file (folder + "/" + name + ".png");
                    file.deleteFile();
                    juce::FileOutputStream out (file);
                    juce::PNGImageFormat().writeImageToStream (direct, out);
                }
            }
        }
    }
}
} // namespace selvane::test
