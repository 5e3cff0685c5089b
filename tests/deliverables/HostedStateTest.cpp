#include "HostedBrondel.h"
#include "processor/ValueTreeBlobCheck.h"
#include "support/BlobMutator.h"
#include "support/HostileBlobs.h"
#include "support/StateBlobs.h"

// Damaged and hostile states handed to the built VST3, through JUCE's VST3 client as a host's
// project would hand them.
namespace
{
    constexpr const char* privateDataIdentifier = "JUCEPrivateData";
    constexpr size_t identifierSize = 15;

    /** The processor's tree at the front of a component blob, without the client's trailer. */
    juce::MemoryBlock treeBytesOf (const juce::MemoryBlock& component)
    {
        return toBlob (juce::ValueTree::readFromData (component.getData(), component.getSize()));
    }

    /** The tree, then the client's trailer: a zero int64, the private data, the size stored
        for it, the identifier. */
    juce::MemoryBlock withTrailer (const juce::MemoryBlock& tree, const juce::MemoryBlock& privateData, juce::uint64 storedSize)
    {
        juce::MemoryOutputStream out;
        out << tree;
        out.writeInt64 (0);
        out << privateData;
        out.writeInt64 ((juce::int64) storedSize);
        out.write (privateDataIdentifier, identifierSize);
        return out.getMemoryBlock();
    }

    /** The client's own private tree, as it writes it. */
    juce::MemoryBlock privateBypass (bool bypassed)
    {
        return toBlob (juce::ValueTree (privateDataIdentifier, { { "Bypass", bypassed } }));
    }

    bool allParametersFinite (juce::AudioPluginInstance& instance)
    {
        for (auto* parameter : instance.getParameters())
            if (! std::isfinite (parameter->getValue()))
                return false;

        return true;
    }
}

TEST_F (HostedBrondel, HostileBlobsChangeNothing)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    findParameter (*instance, "Retune speed")->setValueNotifyingHost (0.25f);
    const auto before = treeOf (*instance);

    for (const auto& blob : HostileBlobs::all())
    {
        SCOPED_TRACE (blob.name);
        restoreComponentState (*instance, blob.bytes);
        EXPECT_TRUE (treeOf (*instance).isEquivalentTo (before));
        EXPECT_FLOAT_EQ (findParameter (*instance, "Retune speed")->getValue(), 0.25f);
    }
}

// The client reads the trailer from the end of the blob and trusts the size stored in it. A size
// that does not fit means no trailer: the whole blob goes to the processor, whose tree reader
// stops where the tree ends. A wrong size that fits moves the tree's end into the tree, which the
// processor then refuses. A private tree that JUCE's reader cannot take safely is ignored.
TEST_F (HostedBrondel, DamagedTrailersNeverReadOutsideTheBlob)
{
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    findParameter (*source, "Retune speed")->setValueNotifyingHost (0.25f);
    const auto tree = treeBytesOf (componentStateOf (*source));
    const auto bypass = privateBypass (true);

    struct Case { std::string name; juce::MemoryBlock privateData; juce::uint64 storedSize; bool treeRestored, bypassed; };

    const auto largestThatFits = tree.getSize() + bypass.getSize();

    std::vector<Case> cases
    {
        { "intact",                         bypass, bypass.getSize(),               true,  true },
        { "size one byte too large",        bypass, bypass.getSize() + 1,           false, false },
        { "size as large as still fits",    bypass, largestThatFits,                false, false },
        { "size one past what fits",        bypass, largestThatFits + 1,            true,  false },
        { "size of the whole blob",         bypass, largestThatFits + 2 * sizeof (juce::uint64) + identifierSize, true, false },
        { "size 2^32",                      bypass, (juce::uint64) 1 << 32,         true,  false },
        { "size 2^63",                      bypass, (juce::uint64) 1 << 63,         true,  false },
        { "size 2^64 - 22",                 bypass, ~(juce::uint64) 0 - 21,         true,  false },
        { "size 2^64 - 1",                  bypass, ~(juce::uint64) 0,              true,  false },
    };

    for (auto& hostile : HostileBlobs::all())
        cases.push_back ({ "private data: " + hostile.name, hostile.bytes, hostile.bytes.getSize(), true, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        restoreComponentState (*instance, withTrailer (tree, c.privateData, c.storedSize));

        EXPECT_FLOAT_EQ (findParameter (*instance, "Retune speed")->getValue(), c.treeRestored ? 0.25f : 0.72f);
        EXPECT_EQ (instance->getParameters().getLast()->getValue() >= 0.5f, c.bypassed) << "the client's own bypass";
    }
}

// BRONDEL_FUZZ_BLOBS sets how many.
TEST_F (HostedBrondel, DamagedStatesNeverCrashNorLeaveNonFiniteParameters)
{
    const auto localState = stateWithImportedResult();

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    restoreComponentState (*instance, localState);
    const auto valid = componentStateOf (*instance);
    ASSERT_GT (valid.getSize(), localState.getSize()) << "the client's trailer follows the tree";

    BlobMutator mutator (valid, 4711);
    const auto rounds = HostileBlobs::fuzzRounds (600);

    for (int round = 0; round < rounds; ++round)
    {
        restoreComponentState (*instance, mutator.next());
        ASSERT_TRUE (allParametersFinite (*instance)) << "round " << round;

        // Whatever was taken is saved so that the next load takes it back as it was.
        const auto saved = componentStateOf (*instance);
        ASSERT_TRUE (ValueTreeBlobCheck::isSafeToRead (saved.getData(), saved.getSize())) << "round " << round;
        restoreComponentState (*instance, saved);
        ASSERT_EQ (componentStateOf (*instance), saved) << "round " << round;
    }

    // Whatever was restored last, the instance still processes finite audio.
    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 512; ++i)
        block.setSample (0, i, 0.25f * std::sin ((float) i * 0.06f));
    block.copyFrom (1, 0, block, 0, 0, 512);

    for (int b = 0; b < 8; ++b)
    {
        instance->processBlock (block, midi);
        ASSERT_TRUE (std::isfinite (block.getMagnitude (0, 512)));
    }

    instance->releaseResources();
}
