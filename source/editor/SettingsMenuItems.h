#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings menu behind PRESET: its items' IDs and the menu built from them. */
struct SettingsMenuItems
{
    enum ItemId
    {
        defaultPresetItem = 1, naturalVocalItem, tightVocalItem, opticalWarmthItem,
        smallRackItem, mediumRackItem, largeRackItem,
        checkLiveLinkItem,
        halfTempoItem, measuredTempoItem, doubleTempoItem
    };

    /** The presets, the rack sizes and the live-link check, then the tempo display's sub-menu. */
    static juce::PopupMenu create();
};
