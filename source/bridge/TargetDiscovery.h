#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Finding a target's VST3 module among the installed plug-ins: the name keys, each kind's file
    and class rules, the candidate list, and the reading of a shell module's class list. The
    kinds are those of TargetKind. */
struct TargetDiscovery
{
    /** The key that names are compared by: lower case, keeping only letters, digits and "#",
        so "Tune Real-Time" and "tune_realtime" both become "tunerealtime". */
    static juce::String normaliseName (const juce::String& text);

    /** Whether a bundle folder or module file may hold the kind's target, judged by its name. */
    static bool matchesModuleFile (const juce::File& candidate, int kind);

    /** Whether a description is the kind's target, judged by its class name and input channels. */
    static bool matchesTarget (const juce::PluginDescription& description, int kind);

    /** The Linux VST3 folders in search order: ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3. */
    static juce::Array<juce::File> getDefaultSearchFolders();

    /** The kind's candidates under the folders, highest version first. The walk follows
        symbolic links, except to a search folder, to a folder that holds one, or to a folder
        it has been through already; it asks shouldStop at every entry and gives up with an
        empty list once it is true. */
    static juce::Array<juce::File> findCandidates (const juce::Array<juce::File>& folders,
                                                   int kind,
                                                   const std::function<bool()>& shouldStop);

    /** The file the module loader opens: NAME.vst3/Contents/x86_64-linux/NAME.so for a bundle,
        the candidate itself otherwise. */
    static juce::File getModuleFile (const juce::File& candidate);

    /** The tuner classes that a shell module lists, read through its entry points and factory
        without creating an instance of any class. */
    static juce::Array<juce::PluginDescription> probeModuleClasses (const juce::File& candidate);
};
