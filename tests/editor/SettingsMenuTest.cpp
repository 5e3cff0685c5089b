/*
 * Tests the editor's settings menu: the item list SettingsMenuItems builds, where and in which
 * colours the PRESET button opens it, and what each menu result does. Results are fed straight to
 * the editor's handler through the test access class, with no menu on screen. The tests check that
 * presets, rack sizes and tempo items produce the expected parameters, sizes and gestures. Unknown
 * results, and a result arriving after the editor is gone, must change nothing. The A/B compare
 * buttons must swap whole parameter sets without gestures.
 */
#include "EditorFixture.h"

#include "editor/SettingsMenuItems.h"
#include "processor/ParameterLayout.h"
#include "support/MessageLoop.h"

#include <set>

namespace
{
    namespace id = ParameterIDs;
    using Editor = TovarinAudioProcessorEditor;

    class SettingsMenu : public EditorFixture
    {
    protected:
        // Passes the id to the editor's menu-result handler exactly as a chosen item would, so no
        // menu needs to open.
        void choose (int itemId) { TovarinAudioProcessorEditorTestAccess::handleSettingsMenuResult (editor.get(), itemId); }

        // The normalised value of every parameter in the processor's order, so whole states can be
        // compared with one equality check.
        std::vector<float> allValues() const
        {
            std::vector<float> values;

            for (auto* each : processor.getParameters())
                values.push_back (each->getValue());

            return values;
        }
    };

    /** The parameters a preset sets, in the order it sets them. */
    const std::array<const char*, 14> presetParameters { id::retune, id::humanize, id::tuneMix, id::formant,
                                                         id::harmony, id::harmonyAmount, id::tuneOn, id::compOn,
                                                         id::peak, id::gain, id::mode, id::bypass,
                                                         id::inputTrim, id::outputTrim };

    /** The parameters whose values the host heard of, by index. */
    struct HostEar : private juce::AudioProcessorListener
    {
        // Registers in the constructor and unregisters in the destructor, so the processor holds
        // no pointer to this listener once it goes out of scope.
        explicit HostEar (juce::AudioProcessor& p) : processor (p)   { processor.addListener (this); }
        ~HostEar() override                                         { processor.removeListener (this); }

        // A set, so repeated notices for one index count once and its size is the number of
        // distinct parameters heard.
        std::set<int> heard;

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& processor;
    };

    /** The menu windows on screen: JUCE puts each on the desktop under the name "menu". */
    std::vector<juce::Component*> openMenus()
    {
        // Collects visible desktop windows named "menu"; the count shows whether the PRESET menu
        // is open.
        std::vector<juce::Component*> menus;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window->isVisible() && window->getName() == "menu")
                menus.push_back (window);

        return menus;
    }

    // The six on/off parameters among the preset ones; the preset test flips these rather than
    // setting them to an arbitrary number.
    bool isSwitch (const char* parameterID)
    {
        for (auto* each : { id::formant, id::harmony, id::tuneOn, id::compOn, id::mode, id::bypass })
            if (juce::String (each) == parameterID)
                return true;

        return false;
    }
}

TEST (SettingsMenuItems, OfferedInOrderAllEnabledAndNoneTicked)
{
    struct Item { int id; const char* text; };
    // An id of 0 with empty text marks a separator. The last entry also has id 0, but it is the
    // "Tempo display" submenu header.
    const std::vector<Item> expectedTop { { 1, "DEFAULT" }, { 2, "NATURAL VOCAL" }, { 3, "TIGHT VOCAL" },
                                          { 4, "OPTICAL WARMTH" }, { 0, "" }, { 5, "Small rack" },
                                          { 6, "Medium rack" }, { 7, "Large rack" }, { 0, "" },
                                          { 8, "Check Waves / Auto-Tune Live link" }, { 0, "Tempo display" } };
    const std::vector<Item> expectedTempo { { 9, "Half BPM" }, { 10, "Measured BPM" }, { 11, "Double BPM" } };

    const auto check = [] (const juce::PopupMenu& menu, const std::vector<Item>& expected)
    {
        std::vector<const juce::PopupMenu::Item*> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (&it.getItem());

        // ASSERT here returns only from the lambda, so a size mismatch skips the per-item checks
        // but not the rest of the test.
        ASSERT_EQ (items.size(), expected.size());

        for (size_t i = 0; i < items.size(); ++i)
        {
            SCOPED_TRACE (expected[i].text);
            EXPECT_EQ (items[i]->itemID, expected[i].id);
            EXPECT_EQ (items[i]->text, expected[i].text);
            // A separator is an id-0 item without a submenu, so the id-0 tempo header must not
            // count as one.
            EXPECT_EQ (items[i]->isSeparator, expected[i].id == 0 && items[i]->subMenu == nullptr);
            EXPECT_TRUE (items[i]->isEnabled);
            EXPECT_FALSE (items[i]->isTicked);
        }
    };

    const auto menu = SettingsMenuItems::create();
    check (menu, expectedTop);

    // Advances to the first item that has a submenu; the next line fails the test if the loop ran
    // off the end instead.
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next() && it.getItem().subMenu == nullptr) {}
    ASSERT_NE (it.getItem().subMenu, nullptr);
    check (*it.getItem().subMenu, expectedTempo);
}

// PRESET opens the menu at its own button, in the editor's colours; closing the editor closes it.
TEST_F (SettingsMenu, OpensAtPresetInTheEditorsColoursAndClosesWithTheEditor)
{
    openEditor();
    // The editor must be on the desktop for a menu to attach to it; the empty check proves no menu
    // was open beforehand.
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (openMenus().empty());

    ui (*editor).presetButton.onClick();
    // The menu is checked only after pending messages are dispatched.
    dispatchPendingMessages();

    const auto menus = openMenus();
    ASSERT_EQ (menus.size(), 1u);
    auto& menu = *menus.front();

    struct Colour { const char* what; int id; juce::uint32 argb; };
    for (const auto& c : { Colour { "background", juce::PopupMenu::backgroundColourId, 0xff242423 },
                           Colour { "text", juce::PopupMenu::textColourId, 0xffd4c7a8 },
                           Colour { "highlighted background", juce::PopupMenu::highlightedBackgroundColourId, 0xff7a6440 },
                           Colour { "highlighted text", juce::PopupMenu::highlightedTextColourId, 0xffffe6b3 } })
        EXPECT_EQ (menu.findColour (c.id).getARGB(), c.argb) << c.what;

    // JUCE puts the menu against its target's lower edge (or the upper one without room below),
    // starting at the target's left edge; a pixel either way is its rounding of the scaled button.
    const auto button = ui (*editor).presetButton.getScreenBounds();
    const auto placed = menu.getScreenBounds();
    // The menu may sit below the button or above it, so the smaller of the two edge gaps must be
    // within a pixel.
    const auto touches = std::min (std::abs (placed.getY() - button.getBottom()), std::abs (placed.getBottom() - button.getY()));
    EXPECT_NEAR (placed.getX(), button.getX(), 1) << placed.toString() << " beside " << button.toString();
    EXPECT_LE (touches, 1) << placed.toString() << " beside " << button.toString();

    // Destroying the editor and dispatching messages must leave no menu window visible.
    editor.reset();
    dispatchPendingMessages();
    EXPECT_TRUE (openMenus().empty());
}

// Each preset sets its fourteen values as fourteen gestures in order, names itself on the
// button and leaves everything else as it was, even when started from the opposite settings.
TEST_F (SettingsMenu, PresetsSetTheirValuesAndNothingElse)
{
    openEditor();

    struct Preset { int itemId; const char* caption; std::array<float, 14> values; };
    const std::vector<Preset> presets
    {
        //                                           retune hum  mix  form harm amt tune comp peak gain mode byp in out
        { 1, "PRESET: DEFAULT",        { 45, 65, 100, 0, 0, 0, 0, 0, 28, 2, 0, 0, 0, 0 } },
        { 2, "PRESET: NATURAL VOCAL",  { 45, 65, 100, 1, 0, 0, 1, 1, 28, 2, 0, 0, 0, 0 } },
        { 3, "PRESET: TIGHT VOCAL",    { 95, 10, 100, 0, 0, 0, 1, 1, 28, 2, 0, 0, 0, 0 } },
        { 4, "PRESET: OPTICAL WARMTH", { 45, 65, 100, 0, 0, 0, 0, 1, 50, 2, 0, 0, 0, 0 } },
    };

    const std::vector<std::pair<const char*, float>> untouched { { id::key, 3 }, { id::scale, 4 }, { id::linkInstance, 1234 },
                                                                 { id::scaleLock, 1 }, { id::flatNotes, 1 },
                                                                 { id::tempoOctave, 2 }, { id::voiceType, 1 } };

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.caption);

        // Starts each preset from the opposite settings: each switch is set to 1 minus its preset
        // value, and each continuous parameter to 13.7, a value no preset uses. Every write the
        // preset makes therefore shows in the readback.
        for (size_t row = 0; row < presetParameters.size(); ++row)
            setRaw (presetParameters[row], isSwitch (presetParameters[row]) ? 1.0f - preset.values[row] : 13.7f);

        setRaw (id::harmony, 1.0f);     // a harmony amount above 0 with the voice on, the awkward case
        setRaw (id::harmonyAmount, 30.0f);

        for (const auto& [parameterID, value] : untouched)
            setRaw (parameterID, value);

        // Created after the setup writes, so only the preset's own gestures are counted.
        GestureCounter gestures (processor);
        choose (preset.itemId);

        for (size_t row = 0; row < presetParameters.size(); ++row)
            EXPECT_NEAR (raw (presetParameters[row]), preset.values[row], 1.0e-4f) << presetParameters[row];

        for (const auto& [parameterID, value] : untouched)
            EXPECT_EQ (raw (parameterID), value) << parameterID;

        EXPECT_EQ (ui (*editor).presetButton.getButtonText(), preset.caption);
        // The gestures must begin in exactly the order of presetParameters, one per parameter.
        EXPECT_EQ (gestures.begunInOrder(), juce::StringArray (presetParameters.data(), (int) presetParameters.size()));
        EXPECT_TRUE (gestures.balanced());
    }
}

TEST_F (SettingsMenu, RackSizesAndTempoDisplayItems)
{
    openEditor();

    struct Size { int itemId, width, height; };
    // Item 6 comes twice to check that choosing the current size again is harmless. editorSizeMode
    // is itemId − 5, so item 7 gives 2 and item 5 gives 0.
    for (const auto& size : { Size { 7, 1651, 922 }, Size { 5, 1032, 576 }, Size { 6, 1376, 768 }, Size { 6, 1376, 768 } })
    {
        choose (size.itemId);
        EXPECT_EQ (editor->getWidth(), size.width);
        EXPECT_EQ (editor->getHeight(), size.height);
        EXPECT_EQ (processor.editorSizeMode.load(), size.itemId - 5);
    }

    GestureCounter gestures (processor);
    // Items 9, 10 and 11 give tempoOctave 0, 1 and 2. Item 10 comes twice, and four gestures are
    // still expected, so repeating a value still sends one.
    for (const auto& [itemId, octave] : std::vector<std::pair<int, float>> { { 9, 0 }, { 11, 2 }, { 10, 1 }, { 10, 1 } })
    {
        choose (itemId);
        EXPECT_EQ (raw (id::tempoOctave), octave) << itemId;
    }

    EXPECT_EQ (gestures.begun (id::tempoOctave), 4);
    EXPECT_TRUE (gestures.balanced());
}

// A dismissed menu (0), IDs no item has, and a result arriving after the editor closed.
TEST_F (SettingsMenu, OtherResultsChangeNothing)
{
    openEditor();
    // Choosing preset 3 sets a known caption first, so the loop can check that no other result
    // changes it.
    choose (3);
    setRaw (id::retune, 12.0f);

    const auto state = processor.parameters.copyState();
    const auto requests = ui (*editor).liveLink.getRequestCounter();
    GestureCounter gestures (processor);

    // Covers a dismissed menu (0), the id just past the last item (12), negative ids and the most
    // negative int.
    for (const auto itemId : { 0, 12, -1, 5000, std::numeric_limits<int>::min() })
    {
        choose (itemId);
        EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (state)) << itemId;
        EXPECT_EQ (ui (*editor).presetButton.getButtonText(), "PRESET: TIGHT VOCAL") << itemId;
        // 1376 is the width the editor has at opening, here unchanged by any result.
        EXPECT_EQ (editor->getWidth(), 1376) << itemId;
        EXPECT_EQ (ui (*editor).liveLink.getRequestCounter(), requests) << itemId;
    }

    // The SafePointer becomes null when the editor is deleted, so the handler is called with a
    // null editor and must change nothing.
    const juce::Component::SafePointer<Editor> closed (editor.get());
    editor.reset();
    TovarinAudioProcessorEditorTestAccess::handleSettingsMenuResult (closed, 1);
    EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (state));
    EXPECT_EQ (gestures.totalBegun(), 0);
}

TEST_F (SettingsMenu, CompareRestoresEachSlotExactly)
{
    // Set before opening, so the B slot's starting state, taken at opening, includes this value.
    setRaw (id::retune, 61.0f);
    openEditor();
    const auto atOpening = allValues();

    setRaw (id::retune, 20.0f);
    setRaw (id::bypass, 1.0f);
    setRaw (id::key, 2.0f);
    const auto editedInA = allValues();
    const auto stateOfA = processor.parameters.copyState();

    GestureCounter gestures (processor);
    HostEar host (processor);
    ui (*editor).compareBButton.onClick();
    EXPECT_EQ (allValues(), atOpening) << "B starts as the state at opening";
    // Switching slots notifies the host of every parameter index, including values that did not
    // change.
    EXPECT_EQ (host.heard.size(), processor.getParameters().size()) << "every value, changed or not";
    EXPECT_EQ (ui (*editor).compareSlots.activeCompareSlot, 1);

    setRaw (id::retune, 80.0f);
    setRaw (id::outputTrim, -6.0f);
    const auto editedInB = allValues();

    ui (*editor).compareAButton.onClick();
    EXPECT_EQ (allValues(), editedInA);
    EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (stateOfA));
    EXPECT_EQ (ui (*editor).compareSlots.activeCompareSlot, 0);

    // The active slot's own button stores nothing and loads nothing.
    setRaw (id::retune, 33.0f);
    const auto edited = allValues();
    // A deep copy, so the later check compares against the slot as it was, not a shared reference.
    const auto slotA = ui (*editor).compareSlots.compareSlotA.createCopy();
    ui (*editor).compareAButton.onClick();
    EXPECT_EQ (allValues(), edited);
    EXPECT_TRUE (ui (*editor).compareSlots.compareSlotA.isEquivalentTo (slotA));
    EXPECT_EQ (ui (*editor).compareSlots.activeCompareSlot, 0);

    ui (*editor).compareBButton.onClick();
    EXPECT_EQ (allValues(), editedInB);
    ui (*editor).compareAButton.onClick();
    EXPECT_EQ (allValues(), edited);

    // Slot switches send values to the host but begin no gestures, unlike presets.
    EXPECT_EQ (gestures.totalBegun(), 0) << "switching sends values without gestures";
    // No preset was chosen in this test, so the caption stays at its default.
    EXPECT_EQ (ui (*editor).presetButton.getButtonText(), "PRESET: DEFAULT");
}
