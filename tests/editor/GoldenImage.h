#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** Compares rendered images with checked-in PNGs. BRONDEL_UPDATE_GOLDEN=1 rewrites the PNGs instead.
    On a mismatch the actual image and a difference image are written to the build's test output
    folder, and the message says where.
*/
namespace GoldenImage
{
    /** Per channel, so that a rounding step in the renderer passes and a misplaced stroke does not. */
    inline constexpr int tolerance = 6;

    inline juce::File goldenFile (const juce::String& name)
    {
        return juce::File (BRONDEL_GOLDEN_DIR).getChildFile (name + ".png");
    }

    inline juce::File outputFile (const juce::String& name)
    {
        return juce::File (BRONDEL_TEST_OUTPUT_DIR).getChildFile (name + ".png");
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    inline int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    }

    /** An empty string when the image matches the golden one named name, else what went wrong. */
    inline juce::String mismatch (const juce::Image& actual, const juce::String& name)
    {
        const auto golden = goldenFile (name);

        if (juce::SystemStats::getEnvironmentVariable ("BRONDEL_UPDATE_GOLDEN", {}) == "1")
            return writePng (actual, golden) ? juce::String() : "could not rewrite " + golden.getFullPathName();

        const auto expected = juce::ImageFileFormat::loadFrom (golden);
        const auto actualFile = outputFile (name + "-actual");
        writePng (actual, actualFile);

        if (! expected.isValid())
            return "no golden image " + golden.getFullPathName() + " (actual image in " + actualFile.getFullPathName()
                   + "; BRONDEL_UPDATE_GOLDEN=1 writes it)";

        if (expected.getBounds() != actual.getBounds())
            return "size " + actual.getBounds().toString() + " instead of " + expected.getBounds().toString();

        // Differences are shown bright on a dimmed copy of the expected image.
        juce::Image difference (juce::Image::RGB, actual.getWidth(), actual.getHeight(), false);
        int count = 0, largest = 0;
        juce::Rectangle<int> where;

        for (int y = 0; y < actual.getHeight(); ++y)
        {
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto e = expected.getPixelAt (x, y), a = actual.getPixelAt (x, y);
                const auto distance = channelDistance (e, a);
                largest = juce::jmax (largest, distance);

                if (distance > tolerance)
                {
                    ++count;
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                    difference.setPixelAt (x, y, juce::Colours::magenta);
                }
                else
                {
                    difference.setPixelAt (x, y, e.darker (2.0f));
                }
            }
        }

        if (count == 0)
        {
            actualFile.deleteFile();
            return {};
        }

        const auto differenceFile = outputFile (name + "-difference");
        writePng (difference, differenceFile);
        return juce::String (count) + " pixels differ by more than " + juce::String (tolerance) + " (largest "
               + juce::String (largest) + ") within " + where.toString() + "; actual image "
               + actualFile.getFullPathName() + ", difference " + differenceFile.getFullPathName();
    }
}
