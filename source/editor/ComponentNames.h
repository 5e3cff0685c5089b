#pragma once

/** The component names that the editor gives its controls and that the look and feel draws by;
    buttons not named here keep their caption as their name. */
namespace ComponentNames
{
    inline constexpr auto listen          = "listen";
    inline constexpr auto linkDisplay     = "linkDisplay";
    inline constexpr auto spectrumDisplay = "spectrumDisplay";
    inline constexpr auto power           = "power";
    inline constexpr auto voiceType       = "voiceType";
    inline constexpr auto flatNotes       = "flatNotes";
    inline constexpr auto scaleLock       = "scaleLock";
    inline constexpr auto piano           = "piano";
    inline constexpr auto listenerStatus  = "listenerStatus";

    inline constexpr auto retune   = "retune";
    inline constexpr auto humanize = "humanize";
    inline constexpr auto mix      = "mix";
    inline constexpr auto peak     = "peak";
    inline constexpr auto gain     = "gain";
    inline constexpr auto input    = "input";
    inline constexpr auto output   = "output";

    /** The root knob and the key box share one name, as the scale lever and the scale box do. */
    inline constexpr auto key   = "key";
    inline constexpr auto scale = "scale";

    inline constexpr auto harmonyAmount = "harmonyAmount";
    inline constexpr auto formantLever  = "formantLever";
    inline constexpr auto modeLever     = "modeLever";
    inline constexpr auto pitchLever    = "pitchLever";
    inline constexpr auto powerLever    = "powerLever";

    /** The property that says whether a pitch knob's effect is on; its LED ring goes dark when not. */
    inline constexpr auto effectEnabled = "effectEnabled";
}
