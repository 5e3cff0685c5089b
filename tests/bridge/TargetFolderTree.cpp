/*
 * Builds a temporary folder of VST3 bundles for one test, each NAME.vst3 with
 * Contents/x86_64-linux and a module file where TargetDiscovery looks. Shell bundles get a copied
 * module and side files beside it, named like it with another extension: .conf written here, .log
 * read by getCalls, .release made by release. Tuner bundles get a symbolic link to the tuner
 * module.
 */
#include "TargetFolderTree.h"

#include "bridge/TargetDiscovery.h"

// Never a path used before in the process: the loader and JUCE's module cache know modules by path.
TargetFolderTree::TargetFolderTree()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brondel-targets-" + juce::Uuid().toString()))
{
    root.createDirectory();
}

TargetFolderTree::~TargetFolderTree()
{
    // Symbolic links are deleted, not followed, so the tuner module that tuner bundles point to is
    // left in place.
    root.deleteRecursively (false);
}

juce::File TargetFolderTree::getFolder (const juce::String& relativePath) const
{
    const auto folder = root.getChildFile (relativePath);
    folder.createDirectory();
    return folder;
}

juce::File TargetFolderTree::addBundle (const juce::String& bundleName, const juce::File& folder) const
{
    // A default File means the root, so addBundle ("A", {}) gives ROOT/A.vst3; only the
    // directories are made here, no module file.
    const auto bundle = (folder == juce::File() ? root : folder).getChildFile (bundleName + ".vst3");
    bundle.getChildFile ("Contents/x86_64-linux").createDirectory();
    return bundle;
}

juce::File TargetFolderTree::sideFile (const juce::File& bundle, const juce::String& extension)
{
    return TargetDiscovery::getModuleFile (bundle).withFileExtension (extension);
}

juce::File TargetFolderTree::addShell (const juce::String& bundleName, const juce::String& configuration,
                                      const juce::File& folder, bool withTuner) const
{
    const auto bundle = addBundle (bundleName, folder);

    // A copy, not a link: the loader would take a link for the module it already has.
    juce::File (BRONDEL_STANDIN_SHELL_MODULE).copyFileTo (TargetDiscovery::getModuleFile (bundle));

    auto conf = "configuration " + configuration + "\n";

    if (withTuner)
        conf << "tuner " << getTunerModule().getFullPathName() << "\n";

    sideFile (bundle, "conf").replaceWithText (conf, false, false, "\n");
    return bundle;
}

juce::File TargetFolderTree::addTuner (const juce::String& bundleName, const juce::File& folder) const
{
    const auto bundle = addBundle (bundleName, folder);
    getTunerModule().createSymbolicLink (TargetDiscovery::getModuleFile (bundle), true);
    return bundle;
}

juce::StringArray TargetFolderTree::getCalls (const juce::File& shellBundle)
{
    juce::StringArray lines;
    sideFile (shellBundle, "log").readLines (lines);
    // Empty lines, such as one after a final newline, are dropped.
    lines.removeEmptyStrings();
    return lines;
}

void TargetFolderTree::release (const juce::File& shellBundle)
{
    sideFile (shellBundle, "release").create();
}

juce::File TargetFolderTree::getTunerModule()
{
    return juce::File (BRONDEL_STANDIN_TUNER_MODULE);
}
