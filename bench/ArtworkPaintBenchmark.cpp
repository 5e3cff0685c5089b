// CPU milliseconds per paint of the whole editor at the three window sizes: the artwork background,
// everything painted over it (display screen, captions, root ring, scale list, meters, compare and
// preset boxes), the waveform or spectrum view, the piano view and every control drawn by the look
// and feel. The editor repaints itself 24 times a second; the goal is under 2 ms at the large size.
//
// The busy editor is the one of the golden image: a verified key with the piano shown, audio coming
// in, a spectrum of a sung note and the compressor working. Beside it: the same in waveform mode, the
// fresh editor, the editor's own paint without its children, the spectrum view and the piano view
// alone. Then one step of a free resize, as a window edge dragged in a host gives it (the new size and
// the whole editor painted at it; the goal is at most 4 ms at the large size, so that dragging does
// not stutter), and one render of the background at that size. The last row paints the large window
// on a display of scale 2. Last, one tick of the view's update (one 2048-point
// transform).

#include "EditorScenes.h"
#include "PrivateLinkProcessor.h"
#include "editor/ArtworkBackground.h"
#include "editor/ArtworkDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>

namespace
{
    double threadCpuMilliseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec * 1.0e-6;
    }

    /** The CPU time of one call, best of several rounds: the machine is shared, and waiting for a core
        is not the paint's cost. */
    double bestMilliseconds (const std::function<void()>& work)
    {
        for (int i = 0; i < 10; ++i)
            work();

        constexpr int rounds = 7, callsPerRound = 40;
        auto best = std::numeric_limits<double>::max();

        for (int round = 0; round < rounds; ++round)
        {
            const auto start = threadCpuMilliseconds();
            for (int i = 0; i < callsPerRound; ++i)
                work();
            best = juce::jmin (best, (threadCpuMilliseconds() - start) / callsPerRound);
        }

        return best;
    }

    /** An editor as a host opens one, with its clocks held still and its live link on a private port. */
    struct OpenEditor
    {
        OpenEditor (bool busy, float scale)
            : editor (dynamic_cast<TovarinAudioProcessorEditor*> (processor.createEditor())), pixelScale (scale)
        {
            EditorScenes::freezeClocks (*editor, lookAndFeel);

            if (busy)
                EditorScenes::showBusy (processor, *editor);
        }

        ~OpenEditor() { editor.reset(); }

        /** The window's pixels at the display's scale. */
        juce::Image makeWindow() const
        {
            return { juce::Image::RGB, juce::roundToInt ((float) editor->getWidth() * pixelScale),
                     juce::roundToInt ((float) editor->getHeight() * pixelScale), true };
        }

        void paintOnce (juce::Image& window)
        {
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (pixelScale));
            editor->paintEntireComponent (g, true);
        }

        double paintEntire (juce::Image& window)
        {
            return bestMilliseconds ([&] { paintOnce (window); });
        }

        double paintOwn (juce::Image& window)
        {
            return bestMilliseconds ([&]
            {
                juce::Graphics g (window);
                g.addTransform (juce::AffineTransform::scale (pixelScale));
                editor->paint (g);
            });
        }

        /** One child of the scaled content on its own, as the window shows it. */
        double paintChild (juce::Image& window, juce::Component& child)
        {
            const auto& content = ui (*editor).content;

            return bestMilliseconds ([&]
            {
                juce::Graphics g (window);
                g.addTransform (juce::AffineTransform::scale (pixelScale));
                g.addTransform (content.getTransform());
                g.addTransform (juce::AffineTransform::translation ((float) child.getX(), (float) child.getY()));
                child.paintEntireComponent (g, true);
            });
        }

        /** Calls work after changing the editor's size by a few pixels and back: every call is a new size. */
        double afterEachResize (const std::function<void()>& work)
        {
            const auto width = editor->getWidth(), height = editor->getHeight();
            bool nudged = false;

            const auto ms = bestMilliseconds ([&]
            {
                nudged = ! nudged;
                editor->setSize (nudged ? width - 4 : width, nudged ? height - 2 : height);
                work();
            });

            editor->setSize (width, height);
            ui (*editor).background.settle();
            return ms;
        }

        /** A step of a window edge dragged in a host: the new size, painted before the background settles. */
        double resizeStep (juce::Image& window)
        {
            return afterEachResize ([&] { paintOnce (window); });
        }

        /** The background made at the new size once the size has settled. */
        double renderBackground()
        {
            auto& background = ui (*editor).background;
            return afterEachResize ([&] { background.settle(); });
        }

        PrivateLinkProcessor processor;
        EditorScenes::FrozenLookAndFeel lookAndFeel;
        std::unique_ptr<TovarinAudioProcessorEditor> editor;
        float pixelScale;
    };
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    getArtworkImage();

    std::printf ("%-27s %12s %14s %13s %15s %15s %11s %12s %14s\n", "ms per paint", "busy editor", "waveform mode",
                 "fresh editor", "editor's paint", "waveform view", "piano view", "resize step",
                 "background");

    struct Size { const char* name; int mode; float pixelScale; };
    for (const auto& size : { Size { "small 1032 x 576", 0, 1.0f }, Size { "medium 1376 x 768", 1, 1.0f },
                              Size { "large 1651 x 922", 2, 1.0f }, Size { "large 1651 x 922, scale 2", 2, 2.0f } })
    {
        OpenEditor busy (true, size.pixelScale), fresh (false, size.pixelScale);
        ui (*fresh.editor).setSizeMode (size.mode);
        ui (*busy.editor).setSizeMode (size.mode);

        auto editor = ui (*busy.editor);
        auto window = busy.makeWindow();
        const auto busyMs = busy.paintEntire (window);
        const auto ownMs = busy.paintOwn (window);
        const auto spectrumMs = busy.paintChild (window, editor.waveformView);
        const auto pianoMs = busy.paintChild (window, editor.pianoView);

        editor.waveformView.spectrumMode = false;
        const auto waveformMs = busy.paintEntire (window);

        const auto stepMs = busy.resizeStep (window);
        const auto renderMs = busy.renderBackground();

        std::printf ("%-27s %12.3f %14.3f %13.3f %15.3f %15.3f %11.3f %12.3f %14.3f\n", size.name, busyMs, waveformMs,
                     fresh.paintEntire (window), ownMs, spectrumMs, pianoMs, stepMs, renderMs);
    }

    OpenEditor busy (true, 1.0f);
    auto& view = ui (*busy.editor).waveformView;
    std::printf ("\nms per tick of the view's update (spectrum mode): %.3f\n",
                 bestMilliseconds ([&] { view.update (EditorScenes::nowMs); }));

    return 0;
}
