// Draws Brondel's panel artwork from the editor's layout and writes it as resources/artwork.png.
//
//     ArtworkGenerator OUTPUT.png       writes the image
//     ArtworkGenerator --check FILE     exits 1 unless FILE holds exactly the image this build draws
//
// The captions use Liberation Sans Narrow loaded from its files, so the picture does not depend on
// which fonts the machine happens to list; a missing font fails the program instead of drawing with
// another face.

#include <juce_graphics/juce_graphics.h>

#include "editor/ArtworkLayout.h"

#include <cmath>
#include <iostream>

namespace
{
    using namespace juce;
    namespace Layout = ArtworkLayout;

    // The panel colour comes from the layout; section titles later fill their cut-out with this
    // same colour, so it has to match the background that paint fills first.
    const Colour panel { Layout::panelColour };
    const Colour engraveDark { 0xff0b0a09 };
    const Colour engraveLight { 0xff38352f };
    const Colour cream { 0xffe9dfc7 };
    const Colour gold { 0xffd6b26c };
    const Colour lampRed { 0xffff3022 };
    const Colour socketBlack { 0xff090908 };

    constexpr float knobTravel = 2.35f;   // each knob turns from -2.35 to +2.35 rad about straight up

    // Angle 0 points straight up and angles grow clockwise on screen, since y grows downward:
    // polar (c, 10, π/2) lies 10 px to the right of c.
    Point<float> polar (Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    //==============================================================================
    class Fonts
    {
    public:
        // Both faces load in the initialiser list; either one failing leaves its pointer null,
        // which isValid reports, and the constructor itself goes on.
        Fonts()
            : bold (load ("LiberationSansNarrow-Bold.ttf")),
              regular (load ("LiberationSansNarrow-Regular.ttf"))
        {
        }

        bool isValid() const   { return bold != nullptr && regular != nullptr; }

        // Both build fonts from the loaded typefaces and assume isValid holds; main checks it
        // before any painting.
        Font caption (float height) const   { return Font (bold).withHeight (height); }
        Font plain (float height) const     { return Font (regular).withHeight (height); }

    private:
        static Typeface::Ptr load (const String& fileName)
        {
            // The folder is fixed, so the faces are found only at that path on the machine.
            const File file ("/usr/share/fonts/truetype/liberation/" + fileName);
            MemoryBlock data;

            if (! file.loadFileAsData (data))
            {
                // Reports the missing file and returns null instead of any other face; main then
                // exits with 2.
                std::cerr << "missing font " << file.getFullPathName() << " (Debian package fonts-liberation)\n";
                return nullptr;
            }

            // The typeface is made from the file's bytes in memory, not looked up by name among
            // the machine's fonts.
            return Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        }

    public:
        const Typeface::Ptr bold, regular;
    };

    //==============================================================================
    class ArtworkPainter
    {
    public:
        // Holds a reference to the fonts, so they must outlive the painter; main builds the
        // painter as a temporary while its Fonts stays in scope.
        explicit ArtworkPainter (const Fonts& f) : fonts (f) {}

        Image paint() const
        {
            // Cleared RGB image of the layout's full size; the PNG written from it carries no
            // alpha.
            Image image (Image::RGB, Layout::width, Layout::height, true);
            Graphics g (image);
            g.setImageResamplingQuality (Graphics::highResamplingQuality);

            // Order matters: each pass paints over the ones before, so the chassis lies under
            // everything and the section frames under the controls.
            g.fillAll (panel);
            drawChassis (g);
            drawSections (g);
            drawHeader (g);
            drawKeyDetection (g);
            drawDisplay (g);
            drawLiveLink (g);
            drawPitchCorrection (g);
            drawCompressor (g);
            drawTransport (g);
            return image;
        }

    private:
        const Fonts& fonts;

        //==============================================================================
        // Text

        void drawEngravedText (Graphics& g, const String& text, Rectangle<int> area, const Font& font,
                               Colour colour, Justification justification = Justification::centred) const
        {
            // A 75 % black copy one pixel lower, then the text in its colour on top, gives the
            // engraved look; both draw one line and may squeeze the text to 80 % of its width to
            // fit.
            g.setFont (font);
            g.setColour (Colours::black.withAlpha (0.75f));
            g.drawFittedText (text, area.translated (0, 1), justification, 1, 0.8f);
            g.setColour (colour);
            g.drawFittedText (text, area, justification, 1, 0.8f);
        }

        void drawCaption (Graphics& g, const String& text, Rectangle<int> area) const
        {
            // The caption font is one pixel shorter than its area, so a 14-px area sets 13-px
            // text, with slight extra letter spacing.
            drawEngravedText (g, text, area, fonts.caption ((float) area.getHeight() - 1.0f).withExtraKerningFactor (0.08f),
                              cream);
        }

        //==============================================================================
        // Chassis: rack ears, header band and screws

        void drawChassis (Graphics& g) const
        {
            // Both rack ears get the same horizontal gradient, groove and rack slots; only the
            // groove's side depends on which ear it is.
            for (const auto& ear : { Layout::Sections::leftEar, Layout::Sections::rightEar })
            {
                const auto r = ear.toFloat();
                g.setGradientFill (ColourGradient (Colour (0xff2f2d29), r.getX(), 0.0f,
                                                   Colour (0xff22201d), r.getRight(), 0.0f, false));
                g.fillRect (r);

                // The groove runs along the inner edge: two pixels in from the right of the left
                // ear, at the left edge of the right ear, dark line then light line.
                const auto seamX = ear == Layout::Sections::leftEar ? r.getRight() - 2.0f : r.getX();
                g.setColour (engraveDark);
                g.fillRect (seamX, 0.0f, 1.0f, r.getHeight());
                g.setColour (engraveLight);
                g.fillRect (seamX + 1.0f, 0.0f, 1.0f, r.getHeight());

                // Two slots per ear, 58 px from the top and 58 px from the bottom.
                for (const auto y : { 58.0f, (float) Layout::height - 58.0f })
                    drawRackSlot (g, { r.getCentreX(), y });
            }

            const auto header = Layout::Sections::header.toFloat();
            g.setGradientFill (ColourGradient (Colour (0xff2a2825), 0.0f, header.getY(),
                                               Colour (0xff201f1c), 0.0f, header.getBottom(), false));
            g.fillRect (header);

            // A fine horizontal grain; fixed seed, so the picture is the same on every run.
            Random grain (1678);
            // Stops two pixels above the header's bottom, where the dark and light rules below
            // draw its lower edge.
            for (auto y = header.getY(); y < header.getBottom() - 2.0f; y += 1.0f)
            {
                // Each one-pixel row gets its own random brightness, at most 1.8 % white.
                g.setColour (Colours::white.withAlpha (grain.nextFloat() * 0.018f));
                g.fillRect (header.getX(), y, header.getWidth(), 1.0f);
            }

            g.setColour (engraveDark);
            g.fillRect (header.getX(), header.getBottom() - 2.0f, header.getWidth(), 1.0f);
            g.setColour (engraveLight);
            g.fillRect (header.getX(), header.getBottom() - 1.0f, header.getWidth(), 1.0f);

            // The four screws sit at fixed points near the corners rather than at positions from
            // the layout.
            for (const auto& screw : { Point<float> (78.0f, 20.0f), Point<float> (1600.0f, 20.0f),
                                       Point<float> (78.0f, 917.0f), Point<float> (1600.0f, 917.0f) })
                drawScrew (g, screw);
        }

        static void drawRackSlot (Graphics& g, Point<float> centre)
        {
            // A 30 × 13 slot with corner 6.5, half its height, so both ends are fully round.
            const auto slot = Rectangle<float> (30.0f, 13.0f).withCentre (centre);
            g.setColour (socketBlack);
            g.fillRoundedRectangle (slot, 6.5f);
            g.setColour (engraveLight);
            // The light outline one pixel lower is then mostly covered by the black outline,
            // leaving only a lit lower lip.
            g.drawRoundedRectangle (slot.translated (0.0f, 1.0f), 6.5f, 1.0f);
            g.setColour (socketBlack);
            g.drawRoundedRectangle (slot, 6.5f, 1.0f);
        }

        static void drawScrew (Graphics& g, Point<float> centre)
        {
            const auto head = Rectangle<float> (15.0f, 15.0f).withCentre (centre);
            g.setColour (Colours::black.withAlpha (0.6f));
            // A shadow disc 1.5 px larger all round and one pixel lower.
            g.fillEllipse (head.expanded (1.5f).translated (0.0f, 1.0f));
            g.setGradientFill (ColourGradient (Colour (0xff9b978d), centre.x - 2.0f, centre.y - 3.0f,
                                               Colour (0xff45423c), head.getRight(), head.getBottom(), true));
            g.fillEllipse (head);
            g.setColour (Colour (0xff1c1b19));
            // Two slots through the centre at 0.7 and 2.27 rad, 1.57 rad apart, so they cross at
            // almost a right angle; each runs from its angle to the opposite side.
            g.drawLine ({ polar (centre, 5.5f, 0.7f), polar (centre, 5.5f, 0.7f + MathConstants<float>::pi) }, 1.8f);
            g.drawLine ({ polar (centre, 5.5f, 2.27f), polar (centre, 5.5f, 2.27f + MathConstants<float>::pi) }, 1.8f);
        }

        //==============================================================================
        // Section frames with their titles set into the top line

        void drawSections (Graphics& g) const
        {
            drawSectionFrame (g, Layout::Sections::keyDetection, "KEY DETECTION");
            drawSectionFrame (g, Layout::Sections::liveLink, "LIVE LINK");
            drawSectionFrame (g, Layout::Sections::pitchCorrection, "PITCH CORRECTION");
            drawSectionFrame (g, Layout::Sections::compressor, "COMPRESSOR");
            // The transport section gets a frame with no title.
            drawSectionFrame (g, Layout::Sections::transport, {});
        }

        void drawSectionFrame (Graphics& g, Rectangle<int> area, const String& title) const
        {
            // The frame sits one pixel inside its area; the dark line with a lighter copy shifted
            // one pixel right and down reads as a groove.
            const auto r = area.toFloat().reduced (1.0f);
            constexpr auto corner = 9.0f;
            g.setColour (engraveDark);
            g.drawRoundedRectangle (r, corner, 1.2f);
            g.setColour (engraveLight);
            g.drawRoundedRectangle (r.translated (1.0f, 1.0f), corner, 1.0f);

            // An empty title leaves the top line of the frame unbroken.
            if (title.isEmpty())
                return;

            const auto font = fonts.caption (16.0f).withExtraKerningFactor (0.16f);
            // Title width is the text's width plus 24 px, 12 each side, so the cut in the top line
            // is wider than the letters.
            const auto textWidth = (int) std::ceil (font.getStringWidthFloat (title)) + 24;
            // Centred on the area's top edge plus one, the row the reduced frame line passes
            // through, and 18 px tall.
            const auto titleArea = Rectangle<int> (textWidth, 18).withCentre ({ area.getCentreX(), area.getY() + 1 });
            // Filling with the panel colour hides the frame line behind the title before the text
            // goes on.
            g.setColour (panel);
            g.fillRect (titleArea);
            drawEngravedText (g, title, titleArea, font, gold);
        }

        //==============================================================================
        // Header: the name and the two trims

        void drawHeader (Graphics& g) const
        {
            const auto nameArea = Layout::Captions::brandName;
            // Wide letter spacing at 54 px; the name goes through drawText, which does not squeeze
            // it as drawFittedText would.
            const auto nameFont = fonts.caption (54.0f).withExtraKerningFactor (0.32f);
            g.setFont (nameFont);
            // Shadow two pixels below at 80 % black, then the same text filled with a vertical
            // gradient from pale cream to a darkened gold.
            g.setColour (Colours::black.withAlpha (0.8f));
            g.drawText ("BRONDEL", nameArea.translated (0, 2), Justification::centred, false);
            g.setGradientFill (ColourGradient (Colour (0xfff6e8c4), 0.0f, (float) nameArea.getY() + 10.0f,
                                               gold.darker (0.15f), 0.0f, (float) nameArea.getBottom() - 8.0f, false));
            g.drawText ("BRONDEL", nameArea, Justification::centred, false);

            const auto line = Layout::Captions::brandLine;
            const auto lineFont = fonts.plain (14.0f).withExtraKerningFactor (0.45f);
            const auto tagline = String ("VOCAL CHAIN");
            drawEngravedText (g, tagline, line, lineFont, Colour (0xffa59b86));

            // Half the tagline's width plus 14 px of gap: the distance from the line's centre to
            // the inner end of each rule.
            const auto halfText = lineFont.getStringWidthFloat (tagline) * 0.5f + 14.0f;
            const auto y = (float) line.getCentreY();
            g.setColour (gold.withAlpha (0.55f));
            // Rules 90 px long on either side of the tagline, one pixel thick at the line's centre
            // row.
            g.fillRect (Rectangle<float> ((float) line.getCentreX() - halfText - 90.0f, y, 90.0f, 1.0f));
            g.fillRect (Rectangle<float> ((float) line.getCentreX() + halfText, y, 90.0f, 1.0f));
            g.setColour (lampRed);
            // Red dots 96 px out, 6 px past each rule's outer end; y + 0.5 centres the 5-px dot on
            // the one-pixel rule.
            g.fillEllipse (Rectangle<float> (5.0f, 5.0f).withCentre ({ (float) line.getCentreX() - halfText - 96.0f, y + 0.5f }));
            g.fillEllipse (Rectangle<float> (5.0f, 5.0f).withCentre ({ (float) line.getCentreX() + halfText + 96.0f, y + 0.5f }));

            // Scale, then socket, then cap, so each later piece covers the inner part of the one
            // before.
            for (const auto& trim : { Layout::Controls::inputTrimKnob, Layout::Controls::outputTrimKnob })
            {
                drawKnobScale (g, trim.toFloat(), 36.0f, 41.0f, 11);
                drawSocket (g, trim.toFloat(), 2.5f);
                drawTrimCap (g, trim.toFloat());
            }

            drawCaption (g, "INPUT", Layout::Captions::inputTrim);
            drawCaption (g, "OUTPUT", Layout::Captions::outputTrim);
        }

        //==============================================================================
        // Knob caps. Every shade is concentric, so a cap rotated by the editor shows no turning light.

        static void drawKnobScale (Graphics& g, Rectangle<float> knob, float inner, float outer, int ticks)
        {
            const auto centre = knob.getCentre();
            for (int i = 0; i < ticks; ++i)
            {
                // Ticks spread evenly over the whole travel: with 11 ticks they are 0.47 rad apart
                // and tick 5 sits at 0, straight up.
                const auto angle = -knobTravel + 2.0f * knobTravel * (float) i / (float) (ticks - 1);
                // The two ends and the middle are major: brighter, wider and 1.5 px longer. ticks
                // must be at least 2, since ticks − 1 divides the angle.
                const auto major = i == 0 || i == ticks - 1 || i == ticks / 2;
                g.setColour (cream.withAlpha (major ? 0.85f : 0.45f));
                g.drawLine ({ polar (centre, inner, angle), polar (centre, major ? outer + 1.5f : outer, angle) },
                            major ? 1.6f : 1.1f);
            }
        }

        static void drawSocket (Graphics& g, Rectangle<float> knob, float width)
        {
            g.setColour (socketBlack);
            // The socket is a black disc width pixels larger than the knob all round, with a light
            // outline half a pixel further out.
            g.fillEllipse (knob.expanded (width));
            g.setColour (engraveLight);
            g.drawEllipse (knob.expanded (width + 0.5f), 1.0f);
        }

        static void drawConcentricRings (Graphics& g, Point<float> centre, float radius, Colour inner, Colour outer,
                                         int seed, float grainAlpha)
        {
            const auto disc = Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
            g.setGradientFill (ColourGradient (inner, centre.x, centre.y, outer, centre.x + radius, centre.y, true));
            g.fillEllipse (disc);

            Random grain (seed);
            // Rings every 0.75 px inward from radius − 1 while above 1.5 px; a radius of 37 gives
            // 46 rings.
            for (auto r = radius - 1.0f; r > 1.5f; r -= 0.75f)
            {
                const auto light = grain.nextFloat();
                // Each ring turns white when its random value is above 0.5 and black below, with
                // alpha grainAlpha × |light − 0.5|, so never above half of grainAlpha; the
                // caller's seed keeps each cap's grain the same on every run.
                g.setColour ((light > 0.5f ? Colours::white : Colours::black).withAlpha (grainAlpha * std::abs (light - 0.5f)));
                g.drawEllipse (Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre), 0.75f);
            }
        }

        static void drawTrimCap (Graphics& g, Rectangle<float> cap)
        {
            const auto centre = cap.getCentre();
            const auto radius = cap.getWidth() * 0.5f;
            g.setColour (Colour (0xff050505));
            g.fillEllipse (cap);
            drawConcentricRings (g, centre, radius - 1.0f, Colour (0xff1c1c1c), Colour (0xff0d0d0d), 11, 0.10f);
            g.setColour (Colour (0xff2e2e2c));
            g.drawEllipse (cap.reduced (1.0f), 1.2f);
            g.setColour (Colour (0xff070707));
            g.drawEllipse (cap.reduced (7.0f), 1.5f);
            g.setColour (Colour (0xff2a2a28));
            g.drawEllipse (cap.reduced (8.5f), 0.8f);

            g.setColour (Colour (0xfff4f0e6));
            // The pointer at angle 0, from 12 to 28 px out, points straight up, the middle tick of
            // the trims' scale.
            g.drawLine ({ polar (centre, 12.0f, 0.0f), polar (centre, 28.0f, 0.0f) }, 3.0f);
        }

        static void drawMetalCap (Graphics& g, Rectangle<float> cap, int seed)
        {
            const auto centre = cap.getCentre();
            const auto radius = cap.getWidth() * 0.5f;
            g.setColour (Colour (0xff2c2b28));
            g.fillEllipse (cap);
            // The metal's rings start 1.5 px inside the cap, leaving the darker base showing as a
            // rim.
            drawConcentricRings (g, centre, radius - 1.5f, Colour (0xffd8d5cc), Colour (0xff7d7a72), seed, 0.22f);
            g.setColour (Colour (0xff3a3935));
            g.drawEllipse (cap.reduced (1.5f), 1.2f);
            g.setColour (Colours::white.withAlpha (0.25f));
            g.drawEllipse (cap.reduced (3.0f), 0.8f);
            g.setColour (Colour (0xff6b6861));
            // A 7-px hub at the centre, filled and then outlined in a lighter shade.
            g.fillEllipse (Rectangle<float> (7.0f, 7.0f).withCentre (centre));
            g.setColour (Colour (0xffb9b5ab));
            g.drawEllipse (Rectangle<float> (7.0f, 7.0f).withCentre (centre), 0.8f);
        }

        static void drawCompressorCap (Graphics& g, Rectangle<float> cap)
        {
            g.setColour (Colour (0xff0c0c0c));
            g.fillEllipse (cap);
            drawConcentricRings (g, cap.getCentre(), cap.getWidth() * 0.5f - 1.0f, Colour (0xff1e1e1d),
                                 Colour (0xff101010), 23, 0.12f);
            g.setColour (Colour (0xff050505));
            g.drawEllipse (cap.reduced (7.5f), 2.0f);
            // The metal cap sits 8 px inside the dark outer ring; seeds 23 and 29 are fixed here,
            // so both compressor caps carry identical grain.
            drawMetalCap (g, cap.reduced (8.0f), 29);
        }

        static void drawRootCap (Graphics& g, Rectangle<float> cap)
        {
            const auto centre = cap.getCentre();
            // scale compares this cap with the layout's root cap width, so radii and strokes
            // written for that size follow the cap: a cap twice as wide draws the pointer from 38
            // to 62 px.
            const auto scale = cap.getWidth() / (float) Layout::Pieces::rootKnobCap.getWidth();
            g.setColour (Colour (0xff040404));
            g.fillEllipse (cap);
            drawConcentricRings (g, centre, cap.getWidth() * 0.5f - 1.0f, Colour (0xff1d1d1d), Colour (0xff0a0a0a), 31, 0.10f);
            g.setColour (Colour (0xff343432));
            g.drawEllipse (cap.reduced (1.0f), 1.2f);
            g.setColour (Colour (0xff060606));
            g.drawEllipse (cap.reduced (9.0f * scale), 1.6f);

            // Unlike the trim cap, the pointer angle comes from the layout instead of being fixed
            // at 0.
            const auto angle = Layout::Pieces::rootKnobCapPointerAngle;
            g.setColour (lampRed);
            g.drawLine ({ polar (centre, 19.0f * scale, angle), polar (centre, 31.0f * scale, angle) }, 2.5f * scale);
        }

        /** The dark disc of an LED-ring knob with its unlit ticks; the editor paints the same at run time. */
        static void drawRingKnob (Graphics& g, Rectangle<float> knob, float capSize, bool rootCap)
        {
            const auto centre = knob.getCentre();
            g.setColour (Colour (0xff101110));
            g.fillEllipse (knob);

            // Ticks end at 47 % of the knob's width from its centre and run 5 px inward, inside
            // the disc's radius of 50 %.
            const auto radius = 0.47f * knob.getWidth();
            g.setColour (Colour (0xff7a705b));
            // 41 ticks, i from 0 to 40 inclusive, so both ends of travel get one; neighbours are
            // 4.7 / 40, about 0.1175 rad, apart.
            for (int i = 0; i <= 40; ++i)
            {
                const auto angle = 2.0f * knobTravel * (float) i / 40.0f - knobTravel;
                g.drawLine ({ polar (centre, radius - 5.0f, angle), polar (centre, radius, angle) }, 1.0f);
            }

            const auto cap = Rectangle<float> (capSize, capSize).withCentre (centre);
            // A root cap scales itself to capSize; any other cap is a metal cap, every one with
            // seed 41.
            if (rootCap)
                drawRootCap (g, cap);
            else
                drawMetalCap (g, cap, 41);
        }

        //==============================================================================
        // Lever pieces. Their background is the flat panel colour and every shade is symmetric about
        // the horizontal centre line or fixed to the handle, so the editor's mirrored drawing is seamless.

        static Path batHandle (Point<float> root, float length, float rootWidth, float tipWidth)
        {
            // A positive length runs the handle downward and a negative one upward; direction
            // flips the tip's offsets to match.
            const auto direction = length > 0.0f ? 1.0f : -1.0f;
            Path handle;
            handle.startNewSubPath (root.x - rootWidth * 0.5f, root.y);
            // The sides taper from rootWidth to tipWidth and stop half a tip width short of the
            // length, where the curve rounds the end: with length 18 and tipWidth 6 the sides stop
            // 15 px out and the control point lies 20.1 px out.
            handle.lineTo (root.x - tipWidth * 0.5f, root.y + length - direction * tipWidth * 0.5f);
            handle.quadraticTo (root.x, root.y + length + direction * tipWidth * 0.35f,
                                root.x + tipWidth * 0.5f, root.y + length - direction * tipWidth * 0.5f);
            handle.lineTo (root.x + rootWidth * 0.5f, root.y);
            handle.closeSubPath();
            return handle;
        }

        static void fillChrome (Graphics& g, const Path& path)
        {
            const auto bounds = path.getBounds();
            // The gradient spans the path's own bounds, dark at both sides with the brightest stop
            // at 35 % and a mid grey at 60 %, so the highlight sits left of the handle's middle.
            ColourGradient chrome (Colour (0xff55524c), bounds.getX(), 0.0f, Colour (0xff4a4843), bounds.getRight(), 0.0f, false);
            chrome.addColour (0.35, Colour (0xfff2efe7));
            chrome.addColour (0.6, Colour (0xff9b978e));
            g.setGradientFill (chrome);
            g.fillPath (path);
            g.setColour (Colour (0xff1b1a18));
            g.strokePath (path, PathStrokeType (0.8f));
        }

        static void drawNut (Graphics& g, Point<float> centre, float radius, int sides)
        {
            g.setColour (Colours::black.withAlpha (0.55f));
            // A shadow disc 5 px wider than the nut across.
            g.fillEllipse (Rectangle<float> (2.0f * radius + 5.0f, 2.0f * radius + 5.0f).withCentre (centre));

            Path nut;
            // The polygon starts rotated by π / sides, 30° for the six-sided nuts here.
            nut.addPolygon (centre, sides, radius, MathConstants<float>::pi / (float) sides);
            g.setGradientFill (ColourGradient (Colour (0xffc9c5bb), centre.x, centre.y,
                                               Colour (0xff5d5a54), centre.x + radius, centre.y, true));
            g.fillPath (nut);
            g.setColour (Colour (0xff23221f));
            g.strokePath (nut, PathStrokeType (1.0f));

            // A round bushing 1.05 × radius across, about half the nut's width.
            const auto bushing = Rectangle<float> (radius * 1.05f, radius * 1.05f).withCentre (centre);
            g.setGradientFill (ColourGradient (Colour (0xffe6e2d8), centre.x, centre.y,
                                               Colour (0xff6f6c65), bushing.getRight(), centre.y, true));
            g.fillEllipse (bushing);
            g.setColour (Colour (0xff2a2926));
            g.drawEllipse (bushing, 0.8f);
        }

        static void drawTip (Graphics& g, Point<float> centre, float radius, Colour colour)
        {
            const auto tip = Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
            // Lit from a point 0.3 radius left of centre and dark toward the right edge; the
            // outline is the colour darkened further.
            g.setGradientFill (ColourGradient (colour.brighter (0.6f), centre.x - radius * 0.3f, centre.y,
                                               colour.darker (0.5f), centre.x + radius, centre.y, true));
            g.fillEllipse (tip);
            g.setColour (colour.darker (1.2f));
            g.drawEllipse (tip, 0.8f);
        }

        static void drawSmallToggle (Graphics& g, Rectangle<float> piece)
        {
            const auto centre = piece.getCentre();
            drawNut (g, centre, 9.5f, 6);
            // The handle runs 18 px down from the nut's centre and the red tip sits at its end.
            const auto handle = batHandle (centre, 18.0f, 4.0f, 6.0f);
            fillChrome (g, handle);
            drawTip (g, { centre.x, centre.y + 18.0f }, 4.2f, Colour (0xffe0281b));
        }

        static void drawModeSwitch (Graphics& g, Rectangle<float> piece)
        {
            const auto centre = piece.getCentre();
            g.setColour (Colours::black.withAlpha (0.55f));
            g.fillEllipse (Rectangle<float> (22.0f, 22.0f).withCentre (centre));
            g.setGradientFill (ColourGradient (Colour (0xffd7d3c9), centre.x, centre.y,
                                               Colour (0xff57544e), centre.x + 9.0f, centre.y, true));
            g.fillEllipse (Rectangle<float> (18.0f, 18.0f).withCentre (centre));
            g.setColour (Colour (0xff23221f));
            g.drawEllipse (Rectangle<float> (18.0f, 18.0f).withCentre (centre), 1.0f);
            // A shorter, thinner handle, 13.5 px down, with a pale tip at its end.
            fillChrome (g, batHandle (centre, 13.5f, 3.5f, 4.5f));
            drawTip (g, { centre.x, centre.y + 13.5f }, 3.0f, Colour (0xffbdb9ae));
        }

        static void drawPowerSwitch (Graphics& g, Rectangle<float> piece)
        {
            const auto centre = piece.getCentre();
            drawNut (g, centre, 10.0f, 6);
            // The power lever points up with length −13, and its red tip sits 13 px above the
            // centre over a faint red glow.
            fillChrome (g, batHandle (centre, -13.0f, 4.0f, 6.0f));
            const auto tip = Point<float> (centre.x, centre.y - 13.0f);
            g.setColour (lampRed.withAlpha (0.35f));
            g.fillEllipse (Rectangle<float> (10.0f, 10.0f).withCentre (tip));
            drawTip (g, tip, 4.6f, lampRed);
            g.setColour (Colours::white.withAlpha (0.8f));
            // A small white highlight up and to the left of the tip's centre.
            g.fillEllipse (Rectangle<float> (2.4f, 2.4f).withCentre (tip.translated (-1.2f, -1.0f)));
        }

        static void drawPianoToggle (Graphics& g, Rectangle<float> piece)
        {
            const auto centre = piece.getCentre();
            g.setColour (Colours::black.withAlpha (0.6f));
            g.fillEllipse (Rectangle<float> (44.0f, 44.0f).withCentre (centre));
            g.setGradientFill (ColourGradient (Colour (0xff8f8b82), centre.x, centre.y,
                                               Colour (0xff3c3a36), centre.x + 21.0f, centre.y, true));
            g.fillEllipse (Rectangle<float> (40.0f, 40.0f).withCentre (centre));
            g.setColour (Colour (0xff1d1c1a));
            // 36 knurl lines, 10° apart, on the ring between 16.5 and 19.5 px from the centre.
            for (int i = 0; i < 36; ++i)
            {
                const auto angle = MathConstants<float>::twoPi * (float) i / 36.0f;
                g.drawLine ({ polar (centre, 16.5f, angle), polar (centre, 19.5f, angle) }, 1.0f);
            }
            // Nut and a 20-px handle are drawn over the knurled disc.
            drawNut (g, centre, 14.0f, 6);
            fillChrome (g, batHandle (centre, 20.0f, 6.0f, 9.0f));
            drawTip (g, { centre.x, centre.y + 20.0f }, 5.0f, Colour (0xffd3cfc4));
        }

        //==============================================================================
        // Button faces with their captions

        void drawFace (Graphics& g, Rectangle<int> button, const StringArray& lines, bool lit) const
        {
            const auto r = button.toFloat();
            g.setColour (socketBlack);
            // Dark socket 2 px inside the button, with a light outline half a pixel lower for its
            // lip.
            g.fillRoundedRectangle (r.reduced (2.0f), 10.0f);
            g.setColour (engraveLight);
            g.drawRoundedRectangle (r.reduced (1.5f).translated (0.0f, 0.5f), 10.0f, 1.0f);

            // The face sits 5 px inside the button.
            const auto face = r.reduced (5.0f);
            // A lit face gets a radial gradient from its centre; an unlit one a vertical gradient
            // from top to bottom.
            if (lit)
            {
                g.setGradientFill (ColourGradient (Colour (0xffef5a34), face.getCentreX(), face.getCentreY(),
                                                   Colour (0xff8e1a0f), face.getRight(), face.getBottom(), true));
            }
            else
            {
                g.setGradientFill (ColourGradient (Colour (0xff3d3b36), 0.0f, face.getY(),
                                                   Colour (0xff24231f), 0.0f, face.getBottom(), false));
            }
            g.fillRoundedRectangle (face, 8.0f);

            // Gloss from the face's top fading to clear at its middle, stronger on lit faces.
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (lit ? 0.28f : 0.12f), 0.0f, face.getY(),
                                               Colours::white.withAlpha (0.0f), 0.0f, face.getCentreY(), false));
            g.fillRoundedRectangle (face.reduced (1.0f), 7.0f);
            g.setColour (Colours::black.withAlpha (0.6f));
            g.drawRoundedRectangle (face, 8.0f, 1.0f);

            const auto lineHeight = lines.size() > 1 ? 15 : 16;
            const auto textHeight = lineHeight * lines.size();
            auto text = Rectangle<int> (button.getWidth() - 12, textHeight).withCentre (button.getCentre());
            for (const auto& line : lines)
                drawEngravedText (g, line, text.removeFromTop (lineHeight),
                                  fonts.caption ((float) lineHeight).withExtraKerningFactor (0.06f),
                                  lit ? Colour (0xfffff3e0) : cream);
        }

        void drawRoundPowerButton (Graphics& g, Rectangle<int> button) const
        {
            const auto r = button.toFloat();
            const auto centre = r.getCentre();
            g.setColour (Colours::black.withAlpha (0.6f));
            // Shadow 2 px larger all round and one pixel lower.
            g.fillEllipse (r.expanded (2.0f).translated (0.0f, 1.0f));
            g.setGradientFill (ColourGradient (Colour (0xffb6b2a8), centre.x, r.getY(),
                                               Colour (0xff45433e), centre.x, r.getBottom(), false));
            g.fillEllipse (r);
            g.setColour (Colour (0xff1a1917));
            g.drawEllipse (r.reduced (4.5f), 1.2f);

            // The lens sits 6 px inside, with a dark red radial gradient centred slightly above
            // its middle.
            const auto lens = r.reduced (6.0f);
            g.setGradientFill (ColourGradient (Colour (0xff7a1c12), centre.x, centre.y - 3.0f,
                                               Colour (0xff260906), lens.getRight(), centre.y, true));
            g.fillEllipse (lens);
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.35f), centre.x, lens.getY(),
                                               Colours::white.withAlpha (0.0f), centre.x, centre.y, false));
            // The gloss is the lens reduced by 4 across and 2 down, with 45 % of the lens height
            // cut from its bottom, so it covers only the upper part.
            g.fillEllipse (lens.reduced (4.0f, 2.0f).withTrimmedBottom (lens.getHeight() * 0.45f));
        }

        //==============================================================================

        void drawKeyDetection (Graphics& g) const
        {
            // Only LISTEN is drawn lit.
            drawFace (g, Layout::Controls::listenButton, { "LISTEN" }, true);
            drawFace (g, Layout::Controls::importButton, { "IMPORT FILES" }, false);
            drawFace (g, Layout::Controls::manualButton, { "MANUAL" }, false);

            // The LED plate gets the same bevel as the rack slots: fill, light outline one pixel
            // lower, black outline on top.
            const auto plate = Layout::Bezels::ledPlate.toFloat();
            g.setColour (socketBlack);
            g.fillRoundedRectangle (plate, 6.0f);
            g.setColour (engraveLight);
            g.drawRoundedRectangle (plate.translated (0.0f, 1.0f), 6.0f, 1.0f);
            g.setColour (Colours::black);
            g.drawRoundedRectangle (plate, 6.0f, 1.0f);

            using namespace Layout::Painted;
            drawLed (g, listeningLed.toFloat(), Colour (0xff310c08));
            // A 4 × 4 grid placed from the layout's origin and steps; column 0 takes one colour
            // and the other three another, each darkened by 1.7 so they look unlit.
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    drawLed (g, { inputLedX + inputLedColumnStep * (float) column, inputLedY + inputLedRowStep * (float) row,
                                  inputLedSize, inputLedSize },
                             (column == 0 ? Colour (0xffff2915) : Colour (0xffc8dc25)).darker (1.7f));

            drawCaption (g, "LEVEL", Layout::Captions::inputLevel);
        }

        static void drawLed (Graphics& g, Rectangle<float> led, Colour unlit)
        {
            g.setColour (Colour (0xff2c2a26));
            // Each LED sits in a grey bezel 2 px wider all round, outlined in black.
            g.fillEllipse (led.expanded (2.0f));
            g.setColour (Colours::black);
            g.drawEllipse (led.expanded (2.0f), 0.8f);
            g.setColour (unlit);
            g.fillEllipse (led);
        }

        void drawDisplay (Graphics& g) const
        {
            using namespace Layout::Painted;
            const auto bezel = Layout::Bezels::display.toFloat();
            g.setColour (Colours::black.withAlpha (0.6f));
            // A shadow 2 px larger and 2 px lower under the bezel.
            g.fillRoundedRectangle (bezel.expanded (2.0f).translated (0.0f, 2.0f), 20.0f);
            g.setGradientFill (ColourGradient (Colour (0xff3a3833), 0.0f, bezel.getY(),
                                               Colour (0xff151412), 0.0f, bezel.getBottom(), false));
            g.fillRoundedRectangle (bezel, 19.0f);
            g.setColour (engraveLight.brighter (0.3f));
            g.drawRoundedRectangle (bezel.reduced (1.0f), 18.0f, 1.0f);

            const auto screen = display.toFloat();
            g.setColour (Colours::black);
            // A black rim 2 px around the screen, its corner 2 px larger so the rim keeps an even
            // width.
            g.fillRoundedRectangle (screen.expanded (2.0f), displayCorner + 2.0f);
            g.setGradientFill (ColourGradient (Colour (0xff2a1a0c), screen.getX(), screen.getY(),
                                               Colour (0xff080c0c), screen.getRight(), screen.getBottom(), false));
            g.fillRoundedRectangle (screen, displayCorner);
        }

        void drawLiveLink (Graphics& g) const
        {
            drawFace (g, Layout::Controls::sendWavesButton, { "SEND", "TO", "WAVES" }, false);
            drawFace (g, Layout::Controls::sendAntaresButton, { "SEND", "TO", "ANTARES" }, false);

            // Two arrows between the send buttons: key and scale leave for the tuners on either side.
            const auto left = (float) Layout::Controls::sendWavesButton.getRight();
            const auto right = (float) Layout::Controls::sendAntaresButton.getX();
            const auto y = (float) Layout::Controls::sendWavesButton.getCentreY();
            const auto middle = (left + right) * 0.5f;
            g.setColour (gold.withAlpha (0.7f));
            for (const auto direction : { -1.0f, 1.0f })
            {
                // Each arrow runs from 8 to 48 px off the middle with its head reaching 7 px
                // further, pointing away from the middle.
                const auto tipX = middle + direction * 48.0f;
                g.drawLine (middle + direction * 8.0f, y, tipX, y, 1.4f);
                Path head;
                head.addTriangle (tipX, y - 4.0f, tipX, y + 4.0f, tipX + direction * 7.0f, y);
                g.fillPath (head);
            }
            g.setColour (lampRed);
            // A red dot in the 16-px gap between the arrows' inner ends.
            g.fillEllipse (Rectangle<float> (7.0f, 7.0f).withCentre ({ middle, y }));
            // The caption is 120 × 14 px, centred 22 px below the arrows.
            drawCaption (g, "KEY + SCALE", Rectangle<int> (120, 14).withCentre ({ (int) middle, (int) y + 22 }));
        }

        void drawPitchCorrection (Graphics& g) const
        {
            using namespace Layout::Controls;
            // The root knob is its cap alone, sized to the whole control, so scale in drawRootCap
            // is 1 when rootKnob is as wide as rootKnobCap.
            drawRootCap (g, rootKnob.toFloat());
            drawCaption (g, "ROOT", Layout::Captions::root);
            drawCaption (g, "SCALE", Layout::Captions::scale);

            drawSmallToggle (g, formantLever.toFloat());
            drawCaption (g, "FORMANT", Layout::Captions::formant);

            // Harmony uses the ring knob with a 73-px root cap; the three below use 76-px metal
            // caps.
            drawRingKnob (g, harmonyKnob.toFloat(), 73.0f, true);
            drawCaption (g, "HARMONY", Layout::Captions::harmony);

            drawRingKnob (g, speedKnob.toFloat(), 76.0f, false);
            drawRingKnob (g, humanizeKnob.toFloat(), 76.0f, false);
            drawRingKnob (g, mixKnob.toFloat(), 76.0f, false);
            drawCaption (g, "SPEED", Layout::Captions::speed);
            drawCaption (g, "HUMANIZE", Layout::Captions::humanize);
            drawCaption (g, "MIX", Layout::Captions::mix);
        }

        void drawCompressor (Graphics& g) const
        {
            using namespace Layout::Controls;
            const auto bezel = Layout::Bezels::vuMeter.toFloat();
            g.setGradientFill (ColourGradient (Colour (0xff3a3833), 0.0f, bezel.getY(),
                                               Colour (0xff151412), 0.0f, bezel.getBottom(), false));
            // The bezel's corner is 8 px larger than the face's, and its outline 7 px larger after
            // the one-pixel inset, so the curves run parallel.
            g.fillRoundedRectangle (bezel, Layout::Painted::vuFaceCorner + 8.0f);
            g.setColour (engraveLight.brighter (0.3f));
            g.drawRoundedRectangle (bezel.reduced (1.0f), Layout::Painted::vuFaceCorner + 7.0f, 1.0f);
            const auto face = Layout::Painted::vuFace.toFloat();
            // The face's radial gradient runs from its centre toward its top-left corner.
            g.setGradientFill (ColourGradient (Colour (0xffffd285), face.getCentreX(), face.getCentreY(),
                                               Colour (0xffd68a2a), face.getX(), face.getY(), true));
            g.fillRoundedRectangle (face, Layout::Painted::vuFaceCorner);

            // Scale radii 46 to 51 and a 2-px socket, against 36 to 41 and 2.5 for the trims.
            for (const auto& knob : { peakKnob, gainKnob })
            {
                drawKnobScale (g, knob.toFloat(), 46.0f, 51.0f, 11);
                drawSocket (g, knob.toFloat(), 2.0f);
                drawCompressorCap (g, knob.toFloat());
            }
            drawCaption (g, "PEAK REDUCTION", Layout::Captions::peak);
            drawCaption (g, "GAIN", Layout::Captions::gain);

            drawPowerSwitch (g, Layout::Pieces::compressorPowerSwitch.toFloat());
            drawModeSwitch (g, modeLever.toFloat());
            drawCaption (g, "LIMIT", Layout::Captions::limit);
            drawCaption (g, "COMP", Layout::Captions::comp);

            drawRoundPowerButton (g, powerToggle);
            drawCaption (g, "POWER", Layout::Captions::power);
        }

        void drawTransport (Graphics& g) const
        {
            using namespace Layout::Controls;
            // Vents go down first, before the other transport pieces.
            drawVents (g, Layout::Sections::vents.toFloat());

            drawPianoToggle (g, pianoRollToggle.toFloat());
            drawCaption (g, "PIANO ROLL", Layout::Captions::pianoRoll);

            const auto slot = Layout::Bezels::pianoSlot.toFloat();
            g.setColour (Colour (0xff050505));
            g.fillRoundedRectangle (slot, 4.0f);
            g.setColour (engraveLight);
            // The slot's bevel sits 1 px outside its fill, light shifted down then black on top,
            // so only the lower light edge shows.
            g.drawRoundedRectangle (slot.expanded (1.0f).translated (0.0f, 1.0f), 5.0f, 1.0f);
            g.setColour (Colours::black);
            g.drawRoundedRectangle (slot.expanded (1.0f), 5.0f, 1.0f);

            for (const auto& bezel : { Layout::Bezels::compare, Layout::Bezels::preset })
                drawRecess (g, bezel.toFloat(), 7.0f);
            drawCaption (g, "COMPARE", Layout::Captions::compare);
            drawCaption (g, "PRESET", Layout::Captions::preset);
            // The two compare buttons get only a dark rounded plate and outline, and the preset
            // box is a flat dark plate.
            for (const auto& button : { compareAButton, compareBButton })
            {
                g.setColour (Colour (0xff2b2925));
                g.fillRoundedRectangle (button.toFloat(), 4.0f);
                g.setColour (Colours::black);
                g.drawRoundedRectangle (button.toFloat(), 4.0f, 1.0f);
            }
            g.setColour (Colour (0xff10100f));
            g.fillRoundedRectangle (Layout::Painted::presetBox.toFloat(), 4.0f);

            drawFace (g, bypassToggle, { "BYPASS" }, false);
        }

        static void drawRecess (Graphics& g, Rectangle<float> area, float corner)
        {
            g.setColour (Colour (0xff121110));
            g.fillRoundedRectangle (area, corner);
            g.setColour (engraveLight);
            g.drawRoundedRectangle (area.translated (0.0f, 1.0f), corner, 1.0f);
            g.setColour (Colours::black);
            g.drawRoundedRectangle (area, corner, 1.0f);
        }

        static void drawVents (Graphics& g, Rectangle<float> area)
        {
            constexpr int slots = 9;
            // Nine slots share the width; each is 40 % of its share and starts 30 % in, leaving
            // equal margins: in a 180-px area each share is 20 px and each slot 8 px wide.
            const auto pitch = area.getWidth() / (float) slots;
            for (int i = 0; i < slots; ++i)
            {
                const auto slot = Rectangle<float> (area.getX() + pitch * (float) i + pitch * 0.3f, area.getY(),
                                                    pitch * 0.4f, area.getHeight());
                g.setColour (engraveLight);
                // A corner of half the slot's width rounds both ends; the light copy one pixel
                // lower shows as a lip below the black.
                g.fillRoundedRectangle (slot.translated (0.0f, 1.0f), slot.getWidth() * 0.5f);
                g.setColour (socketBlack);
                g.fillRoundedRectangle (slot, slot.getWidth() * 0.5f);
            }
        }
    };

    // PNG bytes in memory; the same bytes are either written out or compared, so the check is
    // exact to the byte.
    MemoryBlock encode (const Image& image)
    {
        MemoryOutputStream stream;
        PNGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }
    } // namespace

    int main (int argc, char* argv[])
    {
        const juce::StringArray args (argv + 1, argc - 1);
        // Checking needs exactly two arguments with --check first; anything else except a single
        // path is a usage error.
        const auto checking = args.size() == 2 && args[0] == "--check";

        if (! checking && args.size() != 1)
        {
            std::cerr << "usage: ArtworkGenerator OUTPUT.png | ArtworkGenerator --check FILE.png\n";
            // Exit 2 for usage errors and missing fonts, 1 for a mismatch or a failed write, 0
            // otherwise.
            return 2;
        }

        const Fonts fonts;
        if (! fonts.isValid())
            return 2;

        // The image is painted and encoded before the file is touched, in either mode.
        const auto png = encode (ArtworkPainter (fonts).paint());
        // The last argument names the file, taken relative to the working directory.
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (args[args.size() - 1]));

        if (checking)
        {
            juce::MemoryBlock committed;
            // A file that cannot be read counts as different; MemoryBlock's == compares both size
            // and bytes.
            if (file.loadFileAsData (committed) && committed == png)
                return 0;

            std::cerr << file.getFullPathName() << " differs from the artwork that the layout draws: "
                      << "run ArtworkGenerator " << file.getFullPathName() << " and commit the result\n";
            return 1;
        }

        // The whole file is replaced with the new bytes, so nothing of an older image remains.
        if (! file.replaceWithData (png.getData(), png.getSize()))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }

        return 0;
}
