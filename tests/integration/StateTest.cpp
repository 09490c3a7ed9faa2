// State through the built binary: the factory bank it starts with, the chunks
// it writes, and what loading a chunk does to programs, values and bindings.
// Every chunk here is one the plug-in accepts without asking the user: a
// message box would block the run under Wine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/ChunkBytes.h"
#include "tests/integration/Plugin.h"

namespace {

using integration::ChunkRecord;
using integration::ChunkWriter;
using integration::decoded;
using integration::kFactory;
using integration::kNumParams;
using integration::kNumPrograms;
using integration::kProduct;
using vsthost::TestHost;

using Bytes = std::vector<std::uint8_t>;
using Bindings = std::vector<std::pair<int, std::uint16_t>>;

// One stored step: the most a value may lose on its way through a chunk.
constexpr float kStep = 1.0f / 64000.0f;

// Names are asked for by index, so the current program need not change; moving through the
// programs with setProgram would store the current values as a side effect.
std::vector<std::string> programNames(TestHost& host) {
    std::vector<std::string> names;
    for (int p = 0; p < kNumPrograms; ++p) names.push_back(host.getProgramNameIndexed(p).text);
    return names;
}

// Returned by value as a std::array, so two snapshots can be compared with one exact ==.
std::array<float, kNumParams> currentValues(TestHost& host) {
    std::array<float, kNumParams> v{};
    for (int i = 0; i < kNumParams; ++i) v[i] = host.getParameter(i);
    return v;
}

// Uses EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
// After a failure the caller goes on with whatever was split off, so callers check the size before
// they index the result.
std::vector<ChunkRecord> recordsOf(const Bytes& chunk) {
    std::vector<ChunkRecord> records;
    EXPECT_TRUE(integration::splitChunk(chunk, records)) << "the plug-in wrote a chunk it could not read back";
    return records;
}

// --- what a new instance holds ---

TEST(State, NewInstanceHoldsTheFactoryBank) {
    // The ASSERT after each openedPlugin ends the test when no host came back, before the pointer
    // is used.
    std::unique_ptr<TestHost> host = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->getProgram(), 0);
    EXPECT_EQ(host->getProgramName().text, "Default");
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host->getParameter(i), decoded(kFactory[0].stored[i])) << "parameter " << i;

    // "mode" belongs to no program: switching programs leaves it alone.
    host->setParameter(0, 1.0f);
    // The loop starts by selecting program 0 again, which is already current. Parameter 0 was set
    // to 1.0 above and must keep that value through all 16 switches, so the inner loop compares
    // the factory values from parameter 1 on.
    for (int p = 0; p < kNumPrograms; ++p) {
        SCOPED_TRACE(kFactory[p].name);
        host->setProgram(p);
        EXPECT_EQ(host->getProgramName().text, kFactory[p].name);
        EXPECT_EQ(host->getParameter(0), 1.0f);
        for (int i = 1; i < kNumParams; ++i)
            EXPECT_EQ(host->getParameter(i), decoded(kFactory[p].stored[i])) << "parameter " << i;
    }
}

TEST(State, ChunkLayout) {
    std::unique_ptr<TestHost> host = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(host);
    // The argument picks the kind of chunk: true gives the current program's, false the whole
    // bank.
    const Bytes program = host->getChunk(true);
    const Bytes bank = host->getChunk(false);
    // 8 + 32 + 16 x (4 x 8 + 26) + 2 + 4 x 8, and 8 + 32 + 4 x 8: no bindings yet.
    ASSERT_EQ(bank.size(), 1002u);
    ASSERT_EQ(program.size(), 72u);

    // Eight header bytes, then the product record: its tag byte and a name field of 31 bytes.
    // Program and bank chunks open with the same 40 bytes.
    Bytes begin = {0x75, 0x3D, 0x8C, 0x28, 0x05, 0x00, 0x00, 0x00, 0x04};
    const std::string name = kProduct;
    begin.insert(begin.end(), name.begin(), name.end());
    // Fills the rest of the name field with zeros: 8 + 1 + 31 = 40 bytes, the length compared
    // below.
    begin.resize(9 + 31, 0);
    for (const Bytes* chunk : {&program, &bank})
        EXPECT_EQ(Bytes(chunk->begin(), chunk->begin() + 40), begin);

    // Program chunk: the current values, in parameter order.
    const std::vector<ChunkRecord> values = recordsOf(program);
    // One product record and eight values; the header is not counted as a record. The ASSERT
    // guards the indexing below.
    ASSERT_EQ(values.size(), 9u);
    for (int i = 0; i < kNumParams; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        // Record 0 is the product record, so parameter i is record 1 + i.
        const ChunkRecord& r = values[1 + i];
        EXPECT_EQ(r.tag, integration::kValueTag);
        EXPECT_EQ(r.index, i);
        // Compared in stored units, where 64000 stands for 1.0. One unit of slack allows for the
        // rounding from stored number to float and back.
        EXPECT_NEAR(r.value, kFactory[0].stored[i], 1.0);
    }

    // Bank: every program's values and name, the current program, the current values.
    const std::vector<ChunkRecord> records = recordsOf(bank);
    // 1 product record, 16 x 9 for the programs, 1 for the current program and 8 current values:
    // 154 records.
    ASSERT_EQ(records.size(), 1u + kNumPrograms * (kNumParams + 1) + 1 + kNumParams);
    // Starts behind the product record and then moves one record at a time, eight values and one
    // name per program.
    std::size_t at = 1;
    for (int p = 0; p < kNumPrograms; ++p) {
        SCOPED_TRACE(kFactory[p].name);
        for (int i = 0; i < kNumParams; ++i, ++at) {
            EXPECT_EQ(records[at].tag, integration::kValueTag);
            EXPECT_EQ(records[at].index, i);
            EXPECT_NEAR(records[at].value, kFactory[p].stored[i], 1.0) << "parameter " << i;
        }
        // A program's name record comes after its eight values and carries the program's number,
        // so a reader meets the values before it knows which program they belong to.
        EXPECT_EQ(records[at].tag, integration::kProgramTag);
        EXPECT_EQ(records[at].index, p);
        EXPECT_EQ(records[at].name, kFactory[p].name);
        ++at;
    }
    // Here at is 1 + 16 x 9 = 145, the record between the last program's name and the current
    // values.
    EXPECT_EQ(records[at].tag, integration::kCurrentTag);
    EXPECT_EQ(records[at].index, 0);
}

// --- loading chunks ---

TEST(State, BankMovesEverythingToAnotherInstance) {
    std::unique_ptr<TestHost> source = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(source);
    // Column 0 is never filled or read, because parameter 0 belongs to no program. The loops over
    // this table start at 1.
    float programValues[kNumPrograms][kNumParams];
    for (int p = 0; p < kNumPrograms; ++p) {
        // Selecting the next program stores the edited values into the one being left, so each
        // pass also saves the pass before it.
        source->setProgram(p);
        source->setProgramName("Moved " + std::to_string(p));
        for (int i = 1; i < kNumParams; ++i) {
            // Gives every program and parameter its own value, from 1/130 up to (15 x 8 + 7)/130,
            // about 0.977. Records landing in the wrong program or parameter would therefore show.
            programValues[p][i] = static_cast<float>(p * kNumParams + i) / 130.0f;
            source->setParameter(i, programValues[p][i]);
        }
    }
    source->setProgram(5);  // keeps program 15's values, recalls 5's
    const float current[kNumParams] = {1.0f, 0.9f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    // These edits come after the switch, so they are the current values only. Program 5's stored
    // ones stay at 41/130 to 47/130, and the bank has to carry both sets.
    for (int i = 0; i < kNumParams; ++i) source->setParameter(i, current[i]);
    // A program chunk holding nothing but binding records adds the bindings and leaves the current
    // values as they were set above.
    source->setChunk(ChunkWriter().binding(2, 0xB00B).binding(6, 0xB04A).bytes(), true);
    const Bytes bank = source->getChunk(false);
    // Each binding adds a record of four bytes, so two make 1010 bytes.
    ASSERT_EQ(bank.size(), 1002u + 2 * 4);

    std::unique_ptr<TestHost> target = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(target);
    // Drops the calls recorded while the target was being opened, so that the automation counted
    // below comes from setChunk alone.
    target->clearCalls();
    target->setChunk(bank, false);

    // Every value record reaches the host as automation, in the order stored.
    const std::vector<vsthost::Automation> automation = target->automation();
    // 16 x 8 program values and 8 current ones: 136 calls.
    ASSERT_EQ(automation.size(), static_cast<std::size_t>(kNumPrograms * kNumParams + kNumParams));
    for (int i = 0; i < kNumParams; ++i) {
        // The last eight calls, 128 to 135, belong to the current values. They come after the
        // programs in the bank, so they are what the host is left with.
        const vsthost::Automation& last = automation[kNumPrograms * kNumParams + i];
        EXPECT_EQ(last.index, i);
        // An exact comparison: the host must be told the same float that getParameter returns.
        EXPECT_EQ(last.value, target->getParameter(i));
    }

    EXPECT_EQ(target->getProgram(), 5);
    for (int i = 0; i < kNumParams; ++i) EXPECT_NEAR(target->getParameter(i), current[i], kStep) << "parameter " << i;
    EXPECT_EQ(integration::bindingsOf(target->getChunk(true)), (Bindings{{2, 0xB00B}, {6, 0xB04A}}));
    for (int p = 0; p < kNumPrograms; ++p) EXPECT_EQ(target->getProgramNameIndexed(p).text, "Moved " + std::to_string(p));

    // Program 5 still holds its stored values behind the edited current ones.
    const std::vector<ChunkRecord> records = recordsOf(target->getChunk(false));
    // Makes sure that the first six programs' records are there. The highest index read below is 1
    // + 5 x 9 + 7 = 53.
    ASSERT_GT(records.size(), static_cast<std::size_t>(1 + 6 * (kNumParams + 1)));
    // Multiplying by kStep turns a stored number back into 0 to 1. Two steps are allowed because
    // these values have gone through a chunk twice by now, once out of the source and once out of
    // the target.
    for (int i = 1; i < kNumParams; ++i)
        EXPECT_NEAR(records[1 + 5 * (kNumParams + 1) + i].value * kStep, programValues[5][i], 2 * kStep);

    for (int p = 0; p < kNumPrograms; ++p) {
        if (p == 5) continue;  // leaving 5 stores the current values into it
        SCOPED_TRACE("program " + std::to_string(p));
        // The first switch leaves program 5. The later ones leave programs whose values were only
        // recalled, so storing those again changes nothing that is checked here.
        target->setProgram(p);
        EXPECT_NEAR(target->getParameter(0), current[0], kStep) << "mode is global";
        for (int i = 1; i < kNumParams; ++i)
            EXPECT_NEAR(target->getParameter(i), programValues[p][i], kStep) << "parameter " << i;
    }
}

TEST(State, ProgramChunkChangesOnlyTheCurrentValues) {
    std::unique_ptr<TestHost> source = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(source);
    // A different program from the target's, so a program number carried over by the chunk would
    // show.
    source->setProgram(9);
    // An eighth is exactly 8000 stored steps, so parameter 3, for instance, is 0.375 or 24000.
    for (int i = 0; i < kNumParams; ++i) source->setParameter(i, 0.125f * static_cast<float>(i));
    const Bytes program = source->getChunk(true);

    std::unique_ptr<TestHost> target = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(target);
    target->setProgram(2);
    // Taken after the switch to program 2, so that the switch is not among the differences between
    // the two banks.
    const Bytes bankBefore = target->getChunk(false);
    target->clearCalls();
    target->setChunk(program, true);

    EXPECT_EQ(target->getProgram(), 2);
    for (int p = 0; p < kNumPrograms; ++p) EXPECT_EQ(target->getProgramNameIndexed(p).text, kFactory[p].name);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(target->getParameter(i), 0.125f * static_cast<float>(i), kStep) << "parameter " << i;
    const std::vector<vsthost::Automation> automation = target->automation();
    ASSERT_EQ(automation.size(), static_cast<std::size_t>(kNumParams));
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(automation[i].index, i);
        EXPECT_EQ(automation[i].value, target->getParameter(i));
    }
    // Programs and the current program number as before; only the trailing values moved.
    const Bytes bankAfter = target->getChunk(false);
    ASSERT_EQ(bankAfter.size(), bankBefore.size());
    // With no bindings the bank ends in eight value records of four bytes each, so the part that
    // must stay equal is the first 1002 - 32 = 970 bytes.
    const std::size_t valuesStart = bankBefore.size() - 4 * kNumParams;
    EXPECT_EQ(Bytes(bankAfter.begin(), bankAfter.begin() + valuesStart),
              Bytes(bankBefore.begin(), bankBefore.begin() + valuesStart));
}

TEST(State, OlderVersionsAndBareChunksLoad) {
    struct Case {
        const char* what;
        Bytes chunk;
        float expected;  // parameter 3 afterwards
    };
    // The header-only case uses this same float as its expected value, so the exact comparison
    // further down recognises it.
    const float untouched = decoded(kFactory[0].stored[3]);
    // The version is a signed number and anything up to 5 loads. -1 and -32768 therefore count as
    // old versions, not as large unsigned ones later than 5. A stored 32000 reads back as 32000 /
    // 64000 = 0.5.
    const Case cases[] = {
        {"header only", ChunkWriter().bytes(), untouched},
        {"version 5", ChunkWriter(5).product(kProduct).value(3, 64000).bytes(), 1.0f},
        {"version 0", ChunkWriter(0).product(kProduct).value(3, 48000).bytes(), decoded(48000)},
        {"version 3", ChunkWriter(3).value(3, 8000).bytes(), decoded(8000)},
        {"negative version", ChunkWriter(-1).value(3, 0).bytes(), 0.0f},
        {"most negative version", ChunkWriter(-32768).value(3, 32000).bytes(), 0.5f},
        {"no product record", ChunkWriter().value(3, 16000).bytes(), decoded(16000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each case, so no value is left over from the case before.
        std::unique_ptr<TestHost> host = integration::openedPlugin(44100.0f, 512);
        ASSERT_TRUE(host);
        const Bytes before = host->getChunk(false);
        host->setChunk(c.chunk, true);
        EXPECT_EQ(host->getParameter(3), c.expected);
        // If parameter 3 is expected to keep its factory value, the whole bank must also be the
        // same byte for byte.
        if (c.expected == untouched) {
            EXPECT_EQ(host->getChunk(false), before);
        }
    }
}

TEST(State, RecordsOutsideTheTablesAreSkipped) {
    std::unique_ptr<TestHost> host = integration::openedPlugin(44100.0f, 512);
    ASSERT_TRUE(host);
    // Moves away from program 0, so that a rejected program number which reset the selection would
    // be noticed.
    host->setProgram(4);
    const std::vector<std::string> names = programNames(*host);
    const std::array<float, kNumParams> values = currentValues(*host);
    // Each index is either the first one past its table, 8 for parameters and 16 for programs, or
    // 255. It is loaded as a bank, so that program and current-program records are in their usual
    // place.
    host->setChunk(ChunkWriter()
                       .product(kProduct)
                       .value(8, 64000)
                       .value(255, 64000)
                       .program(16, "Nowhere")
                       .program(255, "Nowhere")
                       .current(16)
                       .binding(8, 0xB007)
                       .bytes(),
                   false);
    EXPECT_EQ(host->getProgram(), 4);
    EXPECT_EQ(programNames(*host), names);
    EXPECT_EQ(currentValues(*host), values);
    // 72 bytes is a program chunk without bindings; a single binding would make it 76.
    EXPECT_EQ(host->getChunk(true).size(), 72u) << "no binding was made";
}

// Bindings are one to one: a key drives one parameter and a parameter has one key, and the later
// record wins on either side.
TEST(State, BindingRecords) {
    struct Case {
        const char* what;
        Bytes chunk;
        Bindings expected;  // as the plug-in writes them back
    };
    const Case cases[] = {
        {"one binding", ChunkWriter().binding(3, 0xB007).bytes(), {{3, 0xB007}}},
        {"the same key twice: the later parameter keeps it",
         ChunkWriter().binding(1, 0xB007).binding(2, 0xB007).bytes(),
         {{2, 0xB007}}},
        {"a parameter bound twice keeps its last key", ChunkWriter().binding(4, 0xB001).binding(4, 0xB002).bytes(),
         {{4, 0xB002}}},
        {"key 0xFFFF clears", ChunkWriter().binding(3, 0xB007).binding(6, 0xB010).binding(3, 0xFFFF).bytes(),
         {{6, 0xB010}}},
        {"written in parameter order", ChunkWriter().binding(7, 0xB001).binding(0, 0xB002).bytes(),
         {{0, 0xB002}, {7, 0xB001}}},
    };
    // In the clearing case parameter 3 is bound, parameter 6 is bound and then 3 is cleared, which
    // leaves one binding and a chunk of 72 + 4 = 76 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestHost> host = integration::openedPlugin(44100.0f, 512);
        ASSERT_TRUE(host);
        host->setChunk(c.chunk, true);
        const Bytes program = host->getChunk(true);
        EXPECT_EQ(program.size(), 72u + 4 * c.expected.size());
        EXPECT_EQ(integration::bindingsOf(program), c.expected);
        // Bindings are written to both kinds of chunk, so the bank must list the same ones.
        EXPECT_EQ(integration::bindingsOf(host->getChunk(false)), c.expected);
    }
}

}  // namespace
