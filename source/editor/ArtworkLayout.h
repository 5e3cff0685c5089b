#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every rectangle of the editor in artwork units, the pixel space of the 1678 x 937 artwork image.

    The editor places its controls from here and the artwork generator draws the image from here,
    so the picture and the layout cannot drift apart: move a control and its artwork moves with it.
*/
namespace ArtworkLayout
{
    using Area = juce::Rectangle<int>;

    inline constexpr int width = 1678;
    inline constexpr int height = 937;

    //==============================================================================
    /** Bounds of the editor's controls inside its content component. */
    namespace Controls
    {
        inline const Area listenButton      { 176, 287, 74, 73 };
        inline const Area importButton      { 175, 451, 112, 73 };
        inline const Area manualButton      { 175, 608, 112, 74 };
        inline const Area sendWavesButton   { 485, 612, 77, 71 };
        inline const Area sendAntaresButton { 696, 612, 77, 71 };
        inline const Area inputTrimKnob     { 153, 34, 64, 64 };
        inline const Area outputTrimKnob    { 1460, 34, 64, 64 };
        inline const Area rootKnob          { 955, 273, 82, 82 };
        inline const Area scaleLever        { 1128, 258, 16, 136 };
        inline const Area voiceTypeToggle   { 924, 387, 60, 22 };
        inline const Area lockToggle        { 1008, 387, 60, 22 };
        inline const Area formantLever      { 981, 468, 30, 48 };
        inline const Area harmonyKnob       { 1132, 433, 103, 103 };
        inline const Area speedKnob         { 915, 593, 112, 112 };
        inline const Area humanizeKnob      { 1038, 593, 112, 112 };
        inline const Area mixKnob           { 1168, 593, 112, 112 };
        inline const Area peakKnob          { 1391, 456, 82, 82 };
        inline const Area gainKnob          { 1391, 610, 82, 82 };
        inline const Area powerToggle       { 1423, 751, 53, 53 };
        inline const Area powerLever        { 1525, 561, 33, 43 };
        inline const Area modeLever         { 1342, 782, 27, 37 };
        inline const Area bypassToggle      { 1165, 793, 89, 41 };
        inline const Area pitchLever        { 924, 566, 24, 26 };
        inline const Area pianoRollToggle   { 423, 783, 56, 57 };
        inline const Area compareAButton    { 713, 793, 44, 41 };
        inline const Area compareBButton    { 781, 793, 44, 41 };
        inline const Area presetButton      { 842, 792, 297, 42 };
        inline const Area waveformView      { 439, 282, 387, 182 };
        inline const Area linkButton        { 639, 249, 31, 23 };
        inline const Area spectrumButton    { 673, 249, 31, 23 };
        inline const Area linkStatusLabel   { 454, 721, 387, 16 };
        inline const Area pianoView         { 491, 864, 278, 47 };
    }

    //==============================================================================
    /** Pieces cut from the artwork and drawn elsewhere: knob caps, lever faces and plain patches. */
    namespace Pieces
    {
        inline const Area panelPatch            { 120, 540, 52, 60 };
        inline const Area harmonyPatch          { 1089, 484, 30, 25 };
        inline const Area linkLinePatch         { 849, 655, 10, 12 };
        inline const Area smallToggleLever      { 981, 468, 30, 48 };
        inline const Area modeSwitch            { 1342, 782, 27, 37 };
        inline const Area compressorPowerSwitch { 1525, 561, 33, 43 };
        inline const Area pianoRollToggle       { 423, 783, 56, 57 };
        inline const Area trimKnobCap           { 153, 34, 64, 64 };
        inline const Area compressorKnobCap     { 1391, 456, 82, 82 };
        inline const Area rootKnobCap           { 955, 273, 82, 82 };
        inline const Area metalKnobCap          { 933, 611, 76, 76 };

        /** The angle, clockwise from straight up, at which the root knob cap's own pointer is painted. */
        inline constexpr float rootKnobCapPointerAngle = 0.52f;
    }

    //==============================================================================
    /** Where the editor stretches a plain patch over print that it replaces with painted text. */
    namespace Patches
    {
        inline const Area powerSwitchPlate { 1506, 535, 70, 100 };
        inline const Area pitchLeverStrip  { 920, 565, 135, 29 };
        inline const Area rootNoteRing     { 916, 251, 162, 136 };
        inline const Area scaleList        { 1154, 251, 130, 149 };
        inline const Area harmonyAmount    { 1156, 520, 72, 24 };
        inline const Area linkLine         { 460, 719, 370, 18 };
    }

    //==============================================================================
    /** Areas the editor paints over completely, and the sockets it lights. */
    namespace Painted
    {
        inline const Area display        { 426, 239, 411, 293 };
        inline constexpr float displayCorner = 13.0f;
        inline const Area waveformFrame  { 438, 281, 388, 184 };
        inline const Area vuFace         { 1358, 263, 178, 109 };
        inline constexpr float vuFaceCorner = 37.0f;
        inline const Area presetBox      { 844, 795, 294, 36 };
        inline const Area compareAFace   { 716, 797, 38, 30 };
        inline const Area compareBFace   { 784, 797, 38, 30 };
        inline const Area listeningLed   { 281, 259, 16, 16 };

        /** The 4 x 4 input meter: LED (row, column) sits at (264 + 15.5 column, 293 + 16 row), 8 units wide. */
        inline constexpr float inputLedX = 264.0f, inputLedY = 293.0f;
        inline constexpr float inputLedColumnStep = 15.5f, inputLedRowStep = 16.0f, inputLedSize = 8.0f;

        /** Captions painted over the plain patches beside the compressor power switch and the pitch lever. */
        inline const Area powerOnCaption   { 1530, 536, 42, 20 };
        inline const Area powerOffCaption  { 1527, 607, 48, 21 };
        inline const Area pitchLeverCaption { 952, 568, 93, 23 };

        /** The display screen's captions and values, above and below the waveform view. */
        inline const Area tempoCaption     { 453, 246, 61, 31 };
        inline const Area tempoValue       { 517, 246, 114, 31 };
        inline const Area keyCaption       { 716, 246, 55, 31 };
        inline const Area keyValue         { 773, 246, 55, 31 };
        inline const Area scaleCaption     { 452, 474, 76, 28 };
        inline const Area scaleValue       { 530, 474, 163, 28 };
        inline const Area rootCaption      { 702, 474, 63, 28 };
        inline const Area rootValue        { 766, 474, 62, 28 };
        inline const Area listenerStatus   { 452, 510, 372, 17 };

        /** The scale list's top row and its highlight; each further row lies 24 units lower. */
        inline const Area scaleRow          { 1154, 254, 130, 21 };
        inline const Area scaleRowHighlight { 1147, 253, 132, 21 };
        inline constexpr int scaleRowStep = 24;

        inline const Area harmonyAmount    { 1161, 535, 70, 16 };
        inline const Area presetText       { 860, 800, 246, 25 };
        inline const Area compareAMark     { 715, 796, 40, 33 };
        inline const Area compareBMark     { 783, 796, 40, 33 };
        inline const Area compareACaption  { 725, 800, 24, 27 };
        inline const Area compareBCaption  { 789, 800, 24, 27 };

        /** The VU meter's face fill (wider than its clip, so the rounded face has no seam) and caption;
            the needle turns about the pivot. */
        inline const Area vuFaceFill       { 1355, 260, 186, 118 };
        inline const Area vuCaption        { 1431, 314, 40, 30 };
        inline const juce::Point<float> vuPivot { 1448.0f, 365.0f };

        /** The gold of the display's and the panel's painted captions and values. */
        inline constexpr juce::uint32 captionColour = 0xffffd68b;
    }

    //==============================================================================
    /** The artwork's flat panel colour. Every patch source, every patch destination with its margin and
        the background of every lever piece is this colour, so patches and mirrored levers leave no seams.
    */
    inline constexpr juce::uint32 panelColour = 0xff1d1c1a;

    /** Patch destinations with the margin that the editor's painted text reaches beyond them: the
        artwork shows nothing but panel colour here (the lever pieces inside excepted).
    */
    namespace PlainPlates
    {
        inline const Area rootNoteRing     { 912, 240, 170, 152 };
        inline const Area scaleList        { 1144, 249, 144, 153 };
        inline const Area powerSwitchPlate { 1504, 533, 74, 104 };
        inline const Area pitchLeverStrip  { 918, 563, 139, 33 };
        inline const Area harmonyAmount    { 1154, 518, 80, 36 };
        inline const Area linkLine         { 452, 717, 392, 22 };
    }

    //==============================================================================
    /** Frames and bezels the artwork draws around painted areas and sockets. */
    namespace Bezels
    {
        inline const Area display     { 414, 227, 435, 317 };
        inline const Area vuMeter     { 1348, 253, 198, 129 };
        inline const Area ledPlate    { 256, 251, 72, 112 };
        inline const Area compare     { 708, 788, 122, 51 };
        inline const Area preset      { 838, 788, 305, 50 };
        inline const Area pianoSlot   { 489, 862, 282, 51 };
    }

    /** The panel's sections: the header band, the rack ears and the engraved frames around each group. */
    namespace Sections
    {
        inline const Area header          { 56, 0, 1566, 150 };
        inline const Area leftEar         { 0, 0, 56, 937 };
        inline const Area rightEar        { 1622, 0, 56, 937 };
        inline const Area keyDetection    { 100, 180, 302, 538 };
        inline const Area liveLink        { 414, 558, 474, 192 };
        inline const Area pitchCorrection { 900, 180, 398, 556 };
        inline const Area compressor      { 1312, 180, 276, 744 };
        inline const Area transport       { 100, 762, 1198, 162 };
        inline const Area vents           { 124, 790, 184, 108 };
    }

    /** Engraved captions beside the controls; none overlaps a plate, a face or a piece. */
    namespace Captions
    {
        inline const Area brandName  { 640, 26, 400, 56 };
        inline const Area brandLine  { 640, 84, 400, 16 };
        inline const Area inputTrim  { 145, 100, 80, 16 };
        inline const Area outputTrim { 1452, 100, 80, 16 };
        inline const Area root       { 950, 222, 92, 16 };
        inline const Area scale      { 1144, 222, 144, 16 };
        inline const Area formant    { 950, 450, 92, 16 };
        inline const Area harmony    { 1132, 410, 103, 18 };
        inline const Area speed      { 915, 708, 112, 18 };
        inline const Area humanize   { 1038, 708, 112, 18 };
        inline const Area mix        { 1168, 708, 112, 18 };
        inline const Area peak       { 1366, 541, 132, 16 };
        inline const Area gain       { 1391, 695, 82, 16 };
        inline const Area limit      { 1330, 766, 52, 14 };
        inline const Area comp       { 1330, 821, 52, 14 };
        inline const Area power      { 1410, 806, 80, 14 };
        inline const Area pianoRoll  { 326, 803, 90, 18 };
        inline const Area inputLevel { 256, 366, 72, 14 };
        inline const Area compare    { 708, 770, 122, 14 };
        inline const Area preset     { 838, 770, 305, 14 };
    }
}
