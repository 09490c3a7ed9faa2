// The per-user defaults file: what a new instance starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/UserFolder.h"
#include "reverb/Reverb.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how a Reverb takes its starting values from the defaults file and how saveDefaults
// replaces that file. The constructor reads the file, so a test that needs certain contents writes
// them before it calls newReverb. Instances share nothing but this file, which is how one passes
// values, names and key bindings to the next. Problems reach the user as message boxes, and a
// recorder must be in place before the step that is expected to show one.
Reverb* newReverb() { return new Reverb(&TestSupport::hostCallback); }

std::string makerFolder() {
    std::string folder;
    Platform::userDataFolder(folder);
    return folder + Platform::kPathSeparator + "Norvekraft";
}

TEST(Defaults, WithoutAFileANewInstanceHoldsTheFactoryBank) {
    std::unique_ptr<Reverb> r(newReverb());
    EXPECT_EQ(r->getProgram(), 0);
    EXPECT_STREQ(r->program(0).name, "Default");
    EXPECT_STREQ(r->program(15).name, "Space");
    EXPECT_EQ(r->param(2).defaultValue, 0.24f) << "the engine's own default stays";
    // Stored values are whole steps of 1/64000, which is 1.5625e-5, so this one is 15359 steps or
    // about 0.239984, one step short of 0.24.
    EXPECT_EQ(r->getParameter(2), 15359 * 1.5625e-5f) << "the stored value, not 0.24";
    // Creating an instance only looks for the file and must not write one.
    EXPECT_FALSE(TestSupport::fileExists(TestSupport::defaultsFilePath()));
}

TEST(Defaults, SaveAndLoadRestoreValuesProgramsAndBindings) {
    {
        std::unique_ptr<Reverb> r(newReverb());
        r->setParameter(5, 0.9f);
        // 0xB016 does not fit a positive 16-bit value, so the cast stores it as -20458; the check
        // further down casts the same way.
        r->bindMidiKey(5, static_cast<std::int16_t>(0xB016));
        r->setProgramName(const_cast<char*>("Mine"));
        r->saveDefaults();
        // Saving takes the exact float as the default, hence the tight tolerance; once the value
        // has been through the file it is only good to one step of 1/64000.
        EXPECT_NEAR(r->param(5).defaultValue, 0.9f, 1e-6);
        r->setParameter(5, 0.1f);
        // The factory bank wipes the edited values first, so what is found after loadDefaults must
        // come from the file.
        r->loadFactoryBank();
        r->loadDefaults();
        EXPECT_NEAR(r->getParameter(5), 0.9f, 1.0 / 64000);
        EXPECT_STREQ(r->program(0).name, "Mine");
        r->setParameter(5, 0.3f);
        r->loadFactoryBank();  // factory defaults: the saved values stay the defaults
        EXPECT_EQ(r->getParameter(5), 0.5f);
        EXPECT_STREQ(r->program(0).name, "Default");
        EXPECT_NEAR(r->param(5).defaultValue, 0.9f, 1.0 / 64000);
    }
    // The first instance is gone by now, so these values can only have come from the file.
    std::unique_ptr<Reverb> fresh(newReverb());
    EXPECT_NEAR(fresh->getParameter(5), 0.9f, 1.0 / 64000);
    EXPECT_EQ(fresh->getMidiKey(5), static_cast<std::int16_t>(0xB016));
    EXPECT_STREQ(fresh->program(0).name, "Mine");
    EXPECT_NEAR(fresh->param(5).defaultValue, 0.9f, 1.0 / 64000);
}

TEST(Defaults, IgnoresFilesOfOneMebibyteOrMore) {
    Platform::createFolder(makerFolder());
    std::unique_ptr<Reverb> source(newReverb());
    source->setParameter(1, 1.0f);
    std::vector<std::uint8_t> chunk;
    // With false the chunk is the whole bank, the same bytes saveDefaults puts in the file.
    source->buildChunk(false, chunk);
    Bytes big = chunk;
    big.resize(0x100000, 0);  // valid records, then padding that would read as corrupt
    TestSupport::writeFile(TestSupport::defaultsFilePath(), big);
    // At exactly 1048576 bytes the file is passed over, and parameter 1 keeps its factory value of
    // 0.5 instead of the 1.0 in the records.
    std::unique_ptr<Reverb> r(newReverb());
    EXPECT_EQ(r->getParameter(1), 0.5f);
    // Dropping one padding byte brings the size to 1048575, just under the limit. The records at
    // the front are applied before the padding is found corrupt, so the value and the message both
    // appear.
    big.resize(0x100000 - 1);
    TestSupport::writeFile(TestSupport::defaultsFilePath(), big);
    TestSupport::MessageBoxRecorder boxes;
    std::unique_ptr<Reverb> read(newReverb());
    EXPECT_EQ(read->getParameter(1), 1.0f) << "one byte less is read";
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Error loading chunk: Chunk appears corrupted.");
}

TEST(Defaults, ADamagedFileAppliesWhatCameBeforeTheDamage) {
    Platform::createFolder(makerFolder());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    } const cases[] = {
        {"empty", {}, "Error loading chunk: No header"},
        {"cut after a value", {0x75, 0x3D, 0x8C, 0x28, 5, 0, 0, 0, 0, 1, 0, 0, 0, 2}, "Error loading chunk: Chunk appears corrupted."},
        {"garbage", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}, "Error loading chunk: Invalid header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::writeFile(TestSupport::defaultsFilePath(), c.bytes);
        TestSupport::MessageBoxRecorder boxes;
        std::unique_ptr<Reverb> r(newReverb());
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, c.message);
        // Both sides come from the same instance, so the check holds whether or not the file got
        // as far as changing parameter 1.
        EXPECT_EQ(r->param(1).defaultValue, r->getParameter(1)) << "the values in force become the defaults";
    }
}

TEST(Defaults, AFailedSaveKeepsTheOldFileAndTheOldDefaults) {
    std::unique_ptr<Reverb> r(newReverb());
    r->setParameter(3, 0.75f);
    r->saveDefaults();
    // These bytes are the reference for the blocked save, which must leave the file exactly as it
    // is here.
    const Bytes saved = TestSupport::readFile(TestSupport::defaultsFilePath());
    ASSERT_FALSE(saved.empty());

    r->setParameter(3, 0.25f);
    TestSupport::MessageBoxRecorder boxes;
    {
        // The inner block ends the blocker's life before the file and the folder are examined.
        TestSupport::SaveBlocker blocker(TestSupport::defaultsFilePath());
        r->saveDefaults();
    }
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, "Brisolen Caverns");
    EXPECT_EQ(boxes.calls()[0].style, Platform::kMbTaskModal | Platform::kMbIconError);
    const std::string& text = boxes.calls()[0].text;
    // A search that may only match at position 0 is a test for the beginning of the text.
    EXPECT_EQ(text.rfind("The defaults could not be saved to \"" + TestSupport::defaultsFilePath() + "\".\n", 0), 0u)
        << text;
    // Two line breaks make three lines; the wording of the middle one is left open here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "the reason between the two lines: " << text;
    EXPECT_NE(text.find("\nThe previous defaults are kept."), std::string::npos) << text;
    EXPECT_EQ(TestSupport::readFile(TestSupport::defaultsFilePath()), saved);
    EXPECT_EQ(TestSupport::filesIn(makerFolder()), std::vector<std::string>{"Brisolen Caverns.defaults"})
        << "no temporary file stays behind";
    EXPECT_NEAR(r->param(3).defaultValue, 0.75f, 1e-6) << "values become defaults only when saved";
}

// Two instances (here in one process, as in a host) saving at the same
// moment: each save is whole, none is told it failed, and the file holds one
// of the two banks, never a mixture.
TEST(Defaults, TwoInstancesSavingAtOnceLeaveOneWholeBank) {
    // Neither instance loads the file again after this point, so the chunks taken below stay valid
    // as references for every round.
    std::unique_ptr<Reverb> a(newReverb()), b(newReverb());
    a->setParameter(1, 0.125f);
    b->setParameter(1, 0.875f);
    a->setProgramName(const_cast<char*>("Saved by a"));
    b->setProgramName(const_cast<char*>("Saved by b"));
    Bytes bankA, bankB;
    a->buildChunk(false, bankA);
    b->buildChunk(false, bankB);
    // If the banks were equal, a mixture could not be told from a whole save.
    ASSERT_NE(bankA, bankB);
    constexpr int kRounds = 60;
    std::atomic<int> arrived{0};
    // The counter only grows, so no meeting point has to be reset. Each thread arrives twice a
    // round, making four arrivals: round 0 waits for 2 and then 4, round 1 for 6 and then 8.
    const auto meet = [&](int target) {
        arrived.fetch_add(1);
        while (arrived.load() < target) std::this_thread::yield();
    };
    std::atomic<int> mixed{0};
    const auto saver = [&](Reverb* r, bool checks) {
        for (int round = 0; round < kRounds; ++round) {
            meet(4 * round + 2);  // both start together
            r->saveDefaults();    // a failure is an unexpected message box
            meet(4 * round + 4);
            // Only one thread reads. The other may already be waiting at the start of the next
            // round, but it cannot save until the reader arrives there too, so the file is at rest
            // during the check.
            if (checks) {
                const Bytes file = TestSupport::readFile(TestSupport::defaultsFilePath());
                if (file != bankA && file != bankB) mixed.fetch_add(1);
            }
        }
    };
    std::thread first(saver, a.get(), true), second(saver, b.get(), false);
    first.join();
    second.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(TestSupport::filesIn(makerFolder()), std::vector<std::string>{"Brisolen Caverns.defaults"});
}

TEST(Defaults, SaveTellsTheUserWhenTheFolderCannotBeMade) {
    // The path below a plain file cannot exist, so the constructor treats the defaults as absent
    // and shows no message.
    TestSupport::writeFile(makerFolder(), {1, 2, 3});  // a file where the folder should be
    std::unique_ptr<Reverb> r(newReverb());
    const float before = r->param(3).defaultValue;
    r->setParameter(3, 0.75f);
    TestSupport::MessageBoxRecorder boxes;
    r->saveDefaults();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, "Brisolen Caverns");
    EXPECT_NE(boxes.calls()[0].text.find("could not be saved"), std::string::npos);
    // The line breaks on both sides pin the reason to a line of its own.
    EXPECT_NE(boxes.calls()[0].text.find("\nA part of the path is not a folder.\n"), std::string::npos)
        << boxes.calls()[0].text;
    EXPECT_EQ(r->param(3).defaultValue, before) << "values become defaults only when saved";
    // Left in place, this file would keep later saves from making the folder.
    TestSupport::removeFile(makerFolder());
}

}  // namespace
