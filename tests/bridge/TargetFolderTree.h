#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder of VST3 bundles for one test, deleted with it. Shell bundles hold copies of the
    stand-in shell module, each one a module of its own with its own configuration and call log;
    tuner bundles link to the stand-in tuner. Bundle names must follow the module file rules of
    the kind they stand in for. */
class TargetFolderTree
{
public:
    TargetFolderTree();
    ~TargetFolderTree();

    /** The search folder itself. */
    const juce::File& getRoot() const noexcept { return root; }

    /** A folder below the root, created if need be. */
    juce::File getFolder (const juce::String& relativePath) const;

    /** NAME.vst3 in the folder (the root by default), a shell in one of the stand-in's
        configurations. Its tuner classes forward their creation to the stand-in tuner unless
        it is told of no tuner, in which case no instance of them can be created. */
    juce::File addShell (const juce::String& bundleName, const juce::String& configuration,
                         const juce::File& folder = {}, bool withTuner = true) const;

    /** NAME.vst3 in the folder (the root by default), the stand-in tuner. */
    juce::File addTuner (const juce::String& bundleName, const juce::File& folder = {}) const;

    /** The entry points that a shell bundle's module saw called, in order. */
    static juce::StringArray getCalls (const juce::File& shellBundle);

    /** Lets a shell that waits in its entry point go on. */
    static void release (const juce::File& shellBundle);

    static juce::File getTunerModule();

private:
    juce::File addBundle (const juce::String& bundleName, const juce::File& folder) const;
    static juce::File sideFile (const juce::File& bundle, const juce::String& extension);

    juce::File root;
};
