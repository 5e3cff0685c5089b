/*
 * Tests ValueTreeBlobCheck::isSafeToRead, which must accept everything JUCE writes and refuse
 * everything else. It is fed hostile shapes, each size limit passed by one, hand-broken bytes,
 * null data and every truncated prefix. The helpers build trees with a chosen number of
 * properties, array nesting depth or children, so each limit can be tested exactly at its edge and
 * one past it. Every blob the check accepts must also parse as a valid tree through
 * ValueTree::readFromData.
 */
#include <gtest/gtest.h>

#include "processor/TovarinAudioProcessor.h"
#include "processor/ValueTreeBlobCheck.h"
#include "support/HostileBlobs.h"
#include "support/StateBlobs.h"

namespace
{
    bool isSafe (const juce::MemoryBlock& blob)
    {
        return ValueTreeBlobCheck::isSafeToRead (blob.getData(), blob.getSize());
    }

    // Covers each kind of value JUCE serialises. That includes negative int, int64, NaN double,
    // both bools, multibyte text, a non-ASCII property name, empty text, 300 zero bytes, empty
    // binary, void, undefined and a nested array. A child with a grandchild adds depth.
    juce::ValueTree treeWithEveryValueType()
    {
        juce::ValueTree tree ("T");
        tree.setProperty ("int", -7, nullptr)
            .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
            .setProperty ("double", std::numeric_limits<double>::quiet_NaN(), nullptr)
            .setProperty ("true", true, nullptr)
            .setProperty ("false", false, nullptr)
            .setProperty ("text", juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9d\x84\x9e"), nullptr)
            .setProperty (juce::Identifier (juce::String::fromUTF8 ("caf\xc3\xa9")), "", nullptr)
            .setProperty ("emptyText", "", nullptr)
            .setProperty ("binary", juce::MemoryBlock (300, true), nullptr)
            .setProperty ("emptyBinary", juce::MemoryBlock(), nullptr)
            .setProperty ("void", juce::var(), nullptr)
            .setProperty ("undefined", juce::var::undefined(), nullptr)
            .setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0, juce::var() } }, nullptr);

        tree.appendChild (juce::ValueTree ("Child", { { "id", "gain" } }), nullptr);
        tree.getChild (0).appendChild (juce::ValueTree ("Grandchild"), nullptr);
        return tree;
    }

    juce::MemoryBlock treeWithProperties (int count)
    {
        juce::ValueTree tree ("T");
        for (int i = 0; i < count; ++i)
            tree.setProperty ("p" + juce::String (i), i, nullptr);

        return toBlob (tree);
    }

    // Writes the binary tree form by hand: type name "T", property count 1, property name "a", the
    // value from nestedArrays and a child count of 0. Depth maxDepth - 1 must pass and maxDepth
    // must fail.
    juce::MemoryBlock treeWithArrays (int depth)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (1);
        out.writeString ("a");
        out << HostileBlobs::nestedArrays (depth);
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }

    // maxEntries - 1 children must be accepted and maxEntries children refused.
    juce::MemoryBlock treeWithChildren (int count)
    {
        juce::ValueTree tree ("T");
        for (int i = 0; i < count; ++i)
            tree.appendChild (juce::ValueTree ("C"), nullptr);

        return toBlob (tree);
    }
}

TEST (ValueTreeBlobCheck, AcceptsWhatJuceWrites)
{
    auto withTrailer = toBlob (treeWithEveryValueType());
    // Appends 15 bytes after the tree. The check must ignore bytes past the end of the tree, as
    // readFromData does.
    withTrailer.append ("JUCEPrivateData", 15);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases
    {
        { "processor state",               stateWithImportedResult() },
        { "every value type",              toBlob (treeWithEveryValueType()) },
        { "bytes after the tree",          withTrailer },
        { "trees nested to the limit",     HostileBlobs::nestedTrees (ValueTreeBlobCheck::maxDepth) },
        { "arrays nested to the limit",    treeWithArrays (ValueTreeBlobCheck::maxDepth - 1) },
        { "properties up to the limit",    treeWithProperties ((int) ValueTreeBlobCheck::maxPropertiesPerTree) },
        { "entries up to the limit",       treeWithChildren ((int) ValueTreeBlobCheck::maxEntries - 1) },
    };

    for (const auto& [name, blob] : cases)
    {
        EXPECT_TRUE (isSafe (blob)) << name;
        // Parsing each accepted blob as well ties the check's verdict to what JUCE can actually
        // read.
        EXPECT_TRUE (juce::ValueTree::readFromData (blob.getData(), blob.getSize()).isValid()) << name;
    }
}

TEST (ValueTreeBlobCheck, RefusesHostileShapesAndEveryLimitPassed)
{
    auto blobs = HostileBlobs::all();

    // "T", one property "i" holding an int, no child; its length byte claims 8 bytes of content.
    auto wrongLength = toBlob (juce::ValueTree ("T", { { "i", 1 } }));
    static_cast<char*> (wrongLength.getData())[7] = 9;

    // "T", no property, one child whose type is empty.
    const uint8_t emptyChild[] { 'T', 0, 0, 1, 1, 0, 0, 0 };

    // Each added blob passes exactly one limit by one step beyond the value the accepting test
    // uses.
    blobs.push_back ({ "trees nested past the limit",   HostileBlobs::nestedTrees (ValueTreeBlobCheck::maxDepth + 1) });
    blobs.push_back ({ "arrays nested past the limit",  treeWithArrays (ValueTreeBlobCheck::maxDepth) });
    blobs.push_back ({ "properties past the limit",     treeWithProperties ((int) ValueTreeBlobCheck::maxPropertiesPerTree + 1) });
    blobs.push_back ({ "entries past the limit",        treeWithChildren ((int) ValueTreeBlobCheck::maxEntries) });
    blobs.push_back ({ "a length that is not its type's", wrongLength });
    blobs.push_back ({ "a child with an empty type",    juce::MemoryBlock (emptyChild, sizeof (emptyChild)) });
    // An empty blob holds no tree at all and must be refused.
    blobs.push_back ({ "nothing",                       {} });

    for (const auto& blob : blobs)
        EXPECT_FALSE (isSafe (blob.bytes)) << blob.name;

    // A null pointer must be refused even when paired with a nonzero size.
    EXPECT_FALSE (ValueTreeBlobCheck::isSafeToRead (nullptr, 100));
}

TEST (ValueTreeBlobCheck, RefusesEveryCutOfATree)
{
    const auto blob = toBlob (treeWithEveryValueType());

    // Every strict prefix, from zero bytes up to one byte short, must be refused. ASSERT stops at
    // the first accepted cut.
    for (size_t size = 0; size < blob.getSize(); ++size)
        ASSERT_FALSE (ValueTreeBlobCheck::isSafeToRead (blob.getData(), size)) << "cut at " << size;
}
