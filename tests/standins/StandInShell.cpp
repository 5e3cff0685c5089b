/*  A stand-in for a shell module that houses several tuner classes, written by hand on the VST3
    SDK's interface headers for the bridge's tests.

    One build serves every configuration of the table below. A test copies the module into a
    bundle of its own and writes NAME.conf beside NAME.so: the line "configuration <name>" picks
    a row, and an optional line "tuner <path>" names the stand-in tuner's module, to which the
    classes marked for it forward their instance creation. Each entry point appends its name to
    NAME.log, so a test can tell which were called and how often. A module configured to wait
    in its entry point returns once NAME.release exists.
*/

#include "pluginterfaces/base/ipluginbase.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace Steinberg;

    // These category texts are compared with strcmp in Tuner::open to find the component and
    // controller classes, and with entry->category in createInstance to choose between them.
    constexpr auto audioModuleClass = "Audio Module Class";
    constexpr auto controllerClass = "Component Controller Class";

    // accepts makes ModuleEntry succeed and count the entry, and refuses makes it return false
    // without counting. waitsForRelease blocks in waitForRelease first and then accepts.
    enum class Entry { accepts, refuses, waitsForRelease };

    // One row of a configuration's class list. getClassInfo reports it at its index, and findClass
    // matches createInstance's class ID against it.
    struct ClassEntry
    {
        std::array<unsigned char, 16> classId;
        std::string category;   // copied into the class info byte for byte, at most its 32 bytes
        std::string name;       // likewise, at most its 64 bytes: a name of 64 has no zero byte
        // When set, creating this class opens the tuner module and creates the tuner's component
        // or controller instead. When clear, creating it returns kResultFalse.
        bool forwardsToTuner;
        // When set, getClassInfo returns kInvalidArgument at this index and findClass skips the
        // entry, but countClasses still counts it.
        bool failsToDescribe;
    };

    struct Configuration
    {
        std::string name;
        Entry entry;
        // When false, GetPluginFactory returns nullptr, though it still logs the call.
        bool hasFactory;
        std::string vendor;
        std::vector<ClassEntry> classes;
    };

    // Class IDs with bytes above 0x7f, so that a hash must treat bytes as signed to agree with JUCE's.
    const ClassEntry monoTuner { { 0xb1, 0x7e, 0x00, 0x9c, 0x41, 0xd2, 0x8f, 0x10, 0x23, 0xee, 0x05, 0x66, 0x90, 0xab, 0x3c, 0x01 },
                                 audioModuleClass, "Tune Real-Time Mono", true, false };
    const ClassEntry stereoTuner { { 0xb1, 0x7e, 0x00, 0x9c, 0x41, 0xd2, 0x8f, 0x10, 0x23, 0xee, 0x05, 0x66, 0x90, 0xab, 0x3c, 0x02 },
                                   audioModuleClass, "Tune Real-Time Stereo", true, false };
    const ClassEntry tunerController { { 0xb1, 0x7e, 0x00, 0x9c, 0x41, 0xd2, 0x8f, 0x10, 0x23, 0xee, 0x05, 0x66, 0x90, 0xab, 0x3c, 0x03 },
                                       controllerClass, "Tune Real-Time Controller", true, false };
    const ClassEntry failingIndex { {}, audioModuleClass, "Tune Real-Time Broken", false, true };
    const ClassEntry otherEffect { { 0x07, 0x81, 0xf3, 0x5a, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc },
                                   audioModuleClass, "Vocal Level Rider", false, false };

    // Five entries in this order, so the entry that fails to describe itself sits at index 3,
    // between the tuner's three classes and one class that neither forwards nor fails.
    const std::vector<ClassEntry> tunerClasses { monoTuner, stereoTuner, tunerController, failingIndex, otherEffect };

    // The first row is the default whenever no configuration line names a row. In longNames, the
    // mono name is 19 characters plus 45 spaces, and the stereo name and the vendor are 64 bytes
    // each, so each fills its field with no closing zero. The third category is 32 bytes, which
    // fills its field and so never equals audioModuleClass under strcmp.
    const std::vector<Configuration> configurations
    {
        { "tuners",       Entry::accepts,         true,  "Brondel Test Shell", tunerClasses },
        { "noFactory",    Entry::accepts,         false, "Brondel Test Shell", {} },
        { "refusesEntry", Entry::refuses,         true,  "Brondel Test Shell", tunerClasses },
        { "slowEntry",    Entry::waitsForRelease, true,  "Brondel Test Shell", {} },
        { "longNames",    Entry::accepts,         true,
          "Brondel Test Shell, a vendor name that fills all sixty-four byte",
          {
              { { 0x81, 1 }, audioModuleClass, "Tune Real-Time Mono" + std::string (45, ' '), false, false },
              { { 0x81, 2 }, audioModuleClass, "Tune Real-Time Stereo, a class name that fills all sixty-four by", false, false },
              { { 0x81, 3 }, "Audio Module Class and then more", "Tune Real-Time Hidden", false, false },
          } },
        { "autoTune",     Entry::accepts,         true,  "Brondel Test Shell",
          {
              { { 0xa7, 0x10 }, audioModuleClass, "Auto-Tune Pro Shell Edition", true, false },
              { { 0xa7, 0x20 }, audioModuleClass, "Auto-Tune Artist Shell Edition", true, false },
          } },
        // Texts in a legacy code page, as an old module may hold them: Windows-1252 writes
        // "à" as E0 and the euro sign as 80.
        { "legacyNames",  Entry::accepts,         true,  "Brondel Test Shell \x80",
          {
              { { 0xc1, 0x10 }, audioModuleClass, "Tune Real-Time Mono \x80", false, false },
              { { 0xc1, 0x20 }, audioModuleClass, "Tune Real-Time Stereo", false, false },
              { { 0xc1, 0x30 }, audioModuleClass, "Auto-Tune Pro \xe0 la carte", true, false },
              { { 0xc1, 0x40 }, audioModuleClass, "Auto-Tune Pro Shell Edition", true, false },
          } },
    };

    // The whole field is zeroed first and then at most size bytes are copied. A source of exactly
    // size bytes leaves no closing zero, a longer one is cut, and an empty one leaves all zeros.
    template <size_t size>
    void copyBytes (char8 (&destination)[size], const std::string& source)
    {
        std::memset (destination, 0, size);
        std::memcpy (destination, source.data(), std::min (size, source.size()));
    }

    //==============================================================================
    /** The stand-in tuner's module, opened on the first forwarded creation. */
    struct Tuner
    {
        // Set by dlopen in open and cleared by close.
        void* library = nullptr;
        IPluginFactory* factory = nullptr;
        TUID component {}, controller {};

        // Once a factory is held, this returns true at once, so the module is loaded once and
        // reused by later forwarded creations. An empty path or a failed dlopen gives false.
        // ModuleEntry is called before GetPluginFactory, and any failure unloads the library
        // again.
        bool open (const std::string& path)
        {
            if (factory != nullptr)
                return true;

            if (path.empty() || (library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
                return false;

            auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
            auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (library, "GetPluginFactory"));

            if (entry == nullptr || getFactory == nullptr || ! entry (library) || (factory = getFactory()) == nullptr)
            {
                close();
                return false;
            }

            // If several classes share a category, the last one found wins. Classes whose info
            // cannot be read are skipped.
            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info;

                if (factory->getClassInfo (i, &info) != kResultOk)
                    continue;

                if (std::strcmp (info.category, audioModuleClass) == 0)
                    std::memcpy (component, info.cid, sizeof (TUID));
                else if (std::strcmp (info.category, controllerClass) == 0)
                    std::memcpy (controller, info.cid, sizeof (TUID));
            }

            return true;
        }

        // ModuleExit is only called when a factory was held, and it runs after the factory's
        // release and before dlclose. Called from the shell's ModuleExit once entries drops to
        // zero.
        void close()
        {
            if (factory != nullptr)
            {
                factory->release();
                factory = nullptr;

                if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                    exit();
            }

            if (library != nullptr)
                dlclose (library);

            library = nullptr;
        }
    };

    //==============================================================================
    struct Shell
    {
        // dladdr on a function inside this module gives the file name this copy was loaded from,
        // wherever the test put it. Dropping the last three characters removes ".so", and a path
        // shorter than that leaves an empty stem. Each configuration line picks again, so the last
        // matching line wins, and an unknown name keeps the earlier choice.
        Shell()
        {
            Dl_info info {};
            dladdr (reinterpret_cast<void*> (&shellIdentity), &info);

            std::string path (info.dli_fname != nullptr ? info.dli_fname : "");
            stem = path.substr (0, path.size() - std::min<size_t> (path.size(), 3));   // without ".so"

            std::ifstream conf (stem + ".conf");
            std::string key, value;

            while (conf >> key && std::getline (conf >> std::ws, value))
            {
                // Trailing spaces, tabs and carriage returns are removed, so "tuners \r" still
                // matches the row named "tuners".
                value.erase (value.find_last_not_of (" \t\r") + 1);

                if (key == "configuration")
                    for (const auto& candidate : configurations)
                        if (candidate.name == value)
                            configuration = &candidate;

                if (key == "tuner")
                    tunerPath = value;
            }
        }

        // Never called. Only its address matters, because that address lies inside this module.
        static void shellIdentity() {}

        // A fresh stream is opened in append mode for each call and closed at the end of the
        // statement, so each name reaches the file before the entry point goes on.
        void log (const char* call) const
        {
            std::ofstream (stem + ".log", std::ios::app) << call << '\n';
        }

        // Checks for NAME.release every millisecond and gives up after 20 seconds, after which
        // ModuleEntry goes on to accept anyway.
        void waitForRelease() const
        {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

            while (access ((stem + ".release").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        // A linear search that ignores entries which fail to describe themselves. nullptr tells
        // createInstance that the ID is not one of the table's classes.
        const ClassEntry* findClass (FIDString classId) const
        {
            for (const auto& entry : configuration->classes)
                if (! entry.failsToDescribe && std::memcmp (entry.classId.data(), classId, sizeof (TUID)) == 0)
                    return &entry;

            return nullptr;
        }

        std::string stem, tunerPath;
        const Configuration* configuration = &configurations.front();
        // The number of accepted ModuleEntry calls not yet matched by ModuleExit. The tuner is
        // closed when this reaches zero.
        int entries = 0;
        Tuner tuner;
    };

    // Built on the first call from any entry point or factory method, so NAME.conf is read once
    // for each time the module is loaded.
    Shell& shell()
    {
        static Shell instance;
        return instance;
    }

    //==============================================================================
    class Factory : public IPluginFactory
    {
    public:
        // Only FUnknown and IPluginFactory are answered, each adding a reference. Any other IID
        // clears object and returns kNoInterface.
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, IPluginFactory_iid))
            {
                addRef();
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // One static factory for the module's life: the count is kept only to be honest.
        uint32 PLUGIN_API addRef() override  { return ++references; }
        uint32 PLUGIN_API release() override { return --references; }

        // url and email are left empty, and the flags report kUnicode.
        tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
        {
            copyBytes (info->vendor, shell().configuration->vendor);
            copyBytes (info->url, "");
            copyBytes (info->email, "");
            info->flags = PFactoryInfo::kUnicode;
            return kResultOk;
        }

        int32 PLUGIN_API countClasses() override
        {
            return (int32) shell().configuration->classes.size();
        }

        // Indices outside the list and entries marked failsToDescribe both return
        // kInvalidArgument. Every class reports kManyInstances.
        tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
        {
            const auto& classes = shell().configuration->classes;

            if (index < 0 || index >= (int32) classes.size() || classes[(size_t) index].failsToDescribe)
                return kInvalidArgument;

            const auto& entry = classes[(size_t) index];
            std::memcpy (info->cid, entry.classId.data(), sizeof (TUID));
            info->cardinality = PClassInfo::kManyInstances;
            copyBytes (info->category, entry.category);
            copyBytes (info->name, entry.name);
            return kResultOk;
        }

        // In the "tuners" configuration, the mono or stereo ID creates the tuner's component class
        // and the controller ID creates its controller, so both audio IDs lead to the same tuner
        // class.
        tresult PLUGIN_API createInstance (FIDString classId, FIDString iid, void** object) override
        {
            *object = nullptr;
            auto& s = shell();

            if (const auto* entry = s.findClass (classId))
            {
                // A class that does not forward, a missing tuner line or a module that will not
                // open all give kResultFalse.
                if (! entry->forwardsToTuner || ! s.tuner.open (s.tunerPath))
                    return kResultFalse;

                const auto& tunerClass = entry->category == controllerClass ? s.tuner.controller : s.tuner.component;
                return s.tuner.factory->createInstance (tunerClass, iid, object);
            }

            // Not one of the table's classes: the tuner's own, such as the controller its component names.
            if (s.tuner.factory != nullptr)
                return s.tuner.factory->createInstance (classId, iid, object);

            return kResultFalse;
        }

    private:
        uint32 references = 0;
    };

    // The one factory. GetPluginFactory gives out its address, and it lives as long as the module.
    Factory factory;
}

//==============================================================================
extern "C"
{
    // The call is logged before any decision, so refused and waiting calls also reach NAME.log.
    // Only accepted calls raise entries.
    SMTG_EXPORT_SYMBOL bool ModuleEntry (void*)
    {
        auto& s = shell();
        s.log ("ModuleEntry");

        if (s.configuration->entry == Entry::refuses)
            return false;

        if (s.configuration->entry == Entry::waitsForRelease)
            s.waitForRelease();

        ++s.entries;
        return true;
    }

    // Every call is logged. When the count of accepted entries reaches zero, the tuner module is
    // closed as well.
    SMTG_EXPORT_SYMBOL bool ModuleExit()
    {
        auto& s = shell();
        s.log ("ModuleExit");

        if (--s.entries == 0)
            s.tuner.close();

        return true;
    }

    SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        auto& s = shell();
        s.log ("GetPluginFactory");

        if (! s.configuration->hasFactory)
            return nullptr;

        // Each call that hands out the factory adds one reference.
        factory.addRef();
        return &factory;
    }
}
