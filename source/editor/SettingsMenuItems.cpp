/*
 * Builds the PRESET menu with ItemId values as item IDs: one item per preset name counted up from
 * defaultPresetItem, then the three rack sizes, then the link check, with separators between the
 * groups, and the tempo items in a sub-menu.
 */
#include "SettingsMenuItems.h"

#include "Presets.h"

juce::PopupMenu SettingsMenuItems::create()
{
    juce::PopupMenu menu;

    for (int preset = 0; preset < Presets::presetNames.size(); ++preset)
        menu.addItem (defaultPresetItem + preset, Presets::presetNames[preset]);

    menu.addSeparator();
    menu.addItem (smallRackItem, "Small rack");
    menu.addItem (mediumRackItem, "Medium rack");
    menu.addItem (largeRackItem, "Large rack");
    menu.addSeparator();
    menu.addItem (checkLiveLinkItem, "Check Waves / Auto-Tune Live link");

    juce::PopupMenu tempoMenu;
    tempoMenu.addItem (halfTempoItem, "Half BPM");
    tempoMenu.addItem (measuredTempoItem, "Measured BPM");
    tempoMenu.addItem (doubleTempoItem, "Double BPM");
    menu.addSubMenu ("Tempo display", tempoMenu);

    return menu;
}
