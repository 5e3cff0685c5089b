#include "TargetDiscovery.h"

#include "TargetKind.h"
#include "ScopedVST3HostingLock.h"
#include "shared/Utf8.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wnon-virtual-dtor",
                                     "-Wsign-conversion", "-Wextra-semi", "-Wunused-parameter")
#include "pluginterfaces/base/ipluginbase.h"
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{

    /** A module's text fields are fixed-size arrays that need not end in a zero byte, and a
        module of another maker may fill them in any code page: text that is not UTF-8 reads as
        none. */
    template <size_t size>
    juce::String readFixedText (const Steinberg::char8 (&text)[size])
    {
        const auto length = strnlen (text, size);
        return Utf8::isWellFormed (text, length) ? juce::String::fromUTF8 (text, (int) length) : juce::String();
    }

    /** The hash by which JUCE's hosting finds a class again: h = h * 31 + byte over the 16
        class-ID bytes, each byte signed, wrapping in 32 bits. */
    int hashClassId (const Steinberg::TUID& classId)
    {
        juce::uint32 hash = 0;

        for (auto byte : classId)
            hash = hash * 31u + (juce::uint32) (juce::int8) byte;

        return (int) hash;
    }

    const juce::String audioModuleCategory { "Audio Module Class" };

    bool isTunerClassKey (const juce::String& key)
    {
        return key.contains ("tune") && key.contains ("realtime");
    }

    juce::PluginDescription describeClass (const juce::File& candidate,
                                           const juce::String& vendor,
                                           const Steinberg::PClassInfo& info,
                                           const juce::String& name)
    {
        juce::PluginDescription description;
        description.name = name;
        description.descriptiveName = name;
        description.pluginFormatName = "VST3";
        description.category = "Fx|Pitch Shift";
        description.manufacturerName = vendor;
        description.fileOrIdentifier = candidate.getFullPathName();
        description.lastFileModTime = candidate.getLastModificationTime();
        description.lastInfoUpdateTime = juce::Time::getCurrentTime();
        description.deprecatedUid = hashClassId (info.cid);
        description.uniqueId = 0;

        const auto channels = TargetDiscovery::normaliseName (name).contains ("mono") ? 1 : 2;
        description.numInputChannels = channels;
        description.numOutputChannels = channels;
        return description;
    }

    juce::Array<juce::PluginDescription> readTunerClasses (Steinberg::IPluginFactory& factory, const juce::File& candidate)
    {
        Steinberg::PFactoryInfo factoryInfo;   // zero-filled by its constructor
        factory.getFactoryInfo (&factoryInfo);
        const auto vendor = readFixedText (factoryInfo.vendor);

        juce::Array<juce::PluginDescription> found;
        const auto numClasses = factory.countClasses();

        for (Steinberg::int32 index = 0; index < numClasses; ++index)
        {
            Steinberg::PClassInfo info;

            if (factory.getClassInfo (index, &info) != Steinberg::kResultOk)
                continue;

            const auto name = readFixedText (info.name).trim();

            if (readFixedText (info.category) == audioModuleCategory && isTunerClassKey (TargetDiscovery::normaliseName (name)))
                found.add (describeClass (candidate, vendor, info, name));
        }

        return found;
    }

    /** The path of a file with every symbolic link on the way resolved, or no file when it
        leads nowhere, or to a path that is not UTF-8. */
    juce::File resolveLinks (const juce::File& file)
    {
        std::error_code error;
        const auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error).string();

        if (error || ! Utf8::isWellFormed (path.data(), path.size()))
            return {};

        return juce::File (juce::String (path));
    }

    /** Unlike getChildFile, takes the name as it is, even one that begins with "~". */
    juce::File childOf (const juce::File& folder, const juce::String& name)
    {
        return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    }

    /** Walks search folders for a kind's candidates, looking at every entry on the way so that
        it can be stopped anywhere. Symbolic links are followed, out of the search folders too
        (a vendor's folder is often linked into ~/.vst3), but never to a search folder, to a
        folder that holds one, or to a folder walked before: those would walk a tree again,
        or without end. */
    class CandidateWalk
    {
    public:
        CandidateWalk (const juce::Array<juce::File>& searchFolders, int kindToFind, const std::function<bool()>& stop)
            : kind (kindToFind),
              shouldStop (stop)
        {
            for (const auto& folder : searchFolders)
                if (const auto resolved = resolveLinks (folder); resolved != juce::File())
                    resolvedSearchFolders.add (resolved);
        }

        /** Adds the search folder's candidates; false when told to stop on the way. */
        bool addCandidates (const juce::File& searchFolder, juce::Array<juce::File>& candidates)
        {
            if (! searchFolder.isDirectory())
                return true;

            const auto root = resolveLinks (searchFolder);

            if (root == juce::File() || ! markWalked (root))
                return true;

            juce::Array<Folder> pending { Folder { searchFolder, root } };

            while (! pending.isEmpty())
            {
                const auto folder = pending.removeAndReturn (pending.size() - 1);

                for (const auto& entry : juce::RangedDirectoryIterator (folder.path, false, "*", juce::File::findFilesAndDirectories))
                {
                    if (shouldStop())
                        return false;

                    const auto file = entry.getFile();

                    // Leaves out whatever lies inside a bundle, so a bundle is listed once, by its
                    // folder. Only the part below the search folder counts: a home folder may be
                    // called anything.
                    if (file.getRelativePathFrom (searchFolder).containsIgnoreCase ("contents"))
                        continue;

                    if (file.getFileName().matchesWildcard ("*.vst3", ! juce::File::areFileNamesCaseSensitive())
                        && TargetDiscovery::matchesModuleFile (file, kind))
                        candidates.add (file);

                    if (entry.isDirectory())
                    {
                        const auto isLink = file.isSymbolicLink();
                        const auto resolved = isLink ? resolveLinks (file)
                                                     : childOf (folder.resolved, file.getFileName());

                        if ((! isLink || mayFollowLinkTo (resolved)) && markWalked (resolved))
                            pending.add ({ file, resolved });
                    }
                }
            }

            return true;
        }

    private:
        struct Folder
        {
            juce::File path, resolved;
        };

        /** False if the walk has been through the resolved folder before. */
        bool markWalked (const juce::File& resolved)
        {
            return walked.insert (resolved.getFullPathName()).second;
        }

        /** False for a link that leads nowhere, to a search folder or to a folder that holds one. */
        bool mayFollowLinkTo (const juce::File& resolved) const
        {
            if (resolved == juce::File())
                return false;

            for (const auto& searchFolder : resolvedSearchFolders)
                if (searchFolder == resolved || searchFolder.isAChildOf (resolved))
                    return false;

            return true;
        }

        const int kind;
        const std::function<bool()>& shouldStop;
        juce::Array<juce::File> resolvedSearchFolders;
        std::set<juce::String> walked;
    };
}

//==============================================================================
juce::String TargetDiscovery::normaliseName (const juce::String& text)
{
    return text.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789#");
}

bool TargetDiscovery::matchesModuleFile (const juce::File& candidate, int kind)
{
    const auto key = normaliseName (candidate.getFileName());

    if (TargetKind::isWavesKind (kind))
        return key.startsWith ("waveshell") && ! key.contains ("ara");

    if (kind == TargetKind::autoTunePro)
        return key.contains ("autotunepro");

    if (kind == TargetKind::autoTuneArtist)
        return key.contains ("autotuneartist");

    return false;
}

bool TargetDiscovery::matchesTarget (const juce::PluginDescription& description, int kind)
{
    const auto key = normaliseName (description.name);
    const auto inputs = description.numInputChannels;

    switch (kind)
    {
        case TargetKind::wavesTuneRealTimeMono:
            return isTunerClassKey (key) && (key.contains ("mono") || (! key.contains ("stereo") && inputs == 1));

        case TargetKind::wavesTuneRealTimeStereo:
            return isTunerClassKey (key) && (key.contains ("stereo") || (! key.contains ("mono") && inputs == 2));

        case TargetKind::autoTunePro:
            return key.contains ("autotunepro") && ! key.contains ("vocalcompressor");

        case TargetKind::autoTuneArtist:
            return key.contains ("autotuneartist");

        default:
            return false;
    }
}

juce::Array<juce::File> TargetDiscovery::getDefaultSearchFolders()
{
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"),
             juce::File ("/usr/lib/vst3"),
             juce::File ("/usr/local/lib/vst3") };
}

juce::Array<juce::File> TargetDiscovery::findCandidates (const juce::Array<juce::File>& folders,
                                                         int kind,
                                                         const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> candidates;
    CandidateWalk walk (folders, kind, shouldStop);

    for (const auto& folder : folders)
        if (! walk.addCandidates (folder, candidates))
            return {};

    // Descending natural order, so that the highest version of a module is probed first.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName(), false) > 0;
    });

    return candidates;
}

juce::File TargetDiscovery::getModuleFile (const juce::File& candidate)
{
    if (! candidate.isDirectory())
        return candidate;

    return candidate.getChildFile ("Contents")
                    .getChildFile ("x86_64-linux")
                    .getChildFile (candidate.getFileNameWithoutExtension() + ".so");
}

juce::Array<juce::PluginDescription> TargetDiscovery::probeModuleClasses (const juce::File& candidate)
{
    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*)();

    const ScopedVST3HostingLock hostingLock;

    juce::DynamicLibrary module;   // closed by its destructor, after the exit call below

    if (! module.open (getModuleFile (candidate).getFullPathName()))
        return {};

    // A module that refuses to start has nothing to wind down: no exit call.
    if (auto* entry = reinterpret_cast<EntryFunction> (module.getFunction ("ModuleEntry")))
        if (! entry (module.getNativeHandle()))
            return {};

    juce::Array<juce::PluginDescription> found;

    if (auto* getFactory = reinterpret_cast<FactoryFunction> (module.getFunction ("GetPluginFactory")))
    {
        if (auto* factory = getFactory())
        {
            found = readTunerClasses (*factory, candidate);
            factory->release();
        }
    }

    if (auto* exit = reinterpret_cast<ExitFunction> (module.getFunction ("ModuleExit")))
        exit();

    return found;
}
