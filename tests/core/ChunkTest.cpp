// The state chunk: what the writer produces and what the reader does with
// good, damaged and foreign chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Chunk.h"
#include "platform/MessageBox.h"
#include "tests/core/RecordingPlug.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Eight bytes: four of magic, then version and reserved field, both low byte first. The version is
// signed, so -1 becomes FF FF.
Bytes header(std::int16_t version = 5, std::uint16_t reserved = 0) {
    return {0x75, 0x3D, 0x8C, 0x28, std::uint8_t(version), std::uint8_t(std::uint16_t(version) >> 8),
            std::uint8_t(reserved), std::uint8_t(reserved >> 8)};
}

// The left side is taken by value, so chained sums build a new chunk and leave their operands
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n must not exceed b.size(), or the range runs past the end.
Bytes firstBytes(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// Four bytes: tag 0, parameter index, then the stored value low byte first; 32000 is 0x7D00 and
// becomes 00 7D.
Bytes valueRecord(std::uint8_t index, std::uint16_t stored) {
    return {0, index, std::uint8_t(stored), std::uint8_t(stored >> 8)};
}
Bytes bindingRecord(std::uint8_t index, std::uint16_t key) { return {1, index, std::uint8_t(key), std::uint8_t(key >> 8)}; }
// Tag 4 and 31 name bytes. Shorter names are padded with zeros; longer ones are cut and leave no
// terminator in the record.
Bytes productRecord(const char* name) {
    Bytes r(32, 0);
    r[0] = 4;
    std::memcpy(r.data() + 1, name, std::min<std::size_t>(std::strlen(name), 31));
    return r;
}

// The bytes are always passed as a bank (isPreset false), even when they came from a program
// chunk, so what gets loaded depends on the records.
void load(RecordingPlug& plug, const Bytes& chunk) {
    plug.setChunk(const_cast<std::uint8_t*>(chunk.data()), static_cast<VstInt32>(chunk.size()), false);
}

// Copies the bytes out, so the result stays valid whatever the plug later does with its own
// buffer.
Bytes chunkOf(RecordingPlug& plug, bool isPreset) {
    void* data = nullptr;
    const VstInt32 size = plug.getChunk(&data, isPreset);
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + size);
}

// One third times 64000 is 21333.33 and is stored as 21333. The 0.24f case sits on an edge: its
// exact product is just under 15360, which a single-precision multiply rounds up to 15360, while
// truncating a double product would give 15359.
TEST(ChunkValue, EncodesBy64000Truncated) {
    struct Case {
        float value;
        std::uint16_t stored;
        float decoded;
    } const cases[] = {
        {0.0f, 0, 0.0f},          {1.0f, 64000, 1.0f},         {0.5f, 32000, 0.5f},
        {1.0f / 3.0f, 21333, 0.3333281f}, {0.24f, 15360, 0.24f}, {0.2399844f, 15359, 0.2399844f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlugCore::encodeChunkValue(c.value), c.stored) << c.value;
        EXPECT_FLOAT_EQ(PlugCore::decodeChunkValue(c.stored), c.decoded);
    }
}

TEST(Chunk, ProgramChunkLayout) {
    RecordingPlug plug;
    plug.setParameter(2, 1.0f);
    plug.setParameter(3, 0.5f);
    const Bytes chunk = chunkOf(plug, true);
    // 8 header bytes, 32 for the product record and 8 values of 4 bytes make 72.
    ASSERT_EQ(chunk.size(), 72u);
    const Bytes start = {0x75, 0x3D, 0x8C, 0x28, 0x05, 0x00, 0x00, 0x00, 0x04};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), chunk.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chunk[9])), "Brisolen Caverns");
    // Offset 39 is the last byte of the product record, so the name is terminated even at full
    // length.
    EXPECT_EQ(chunk[9 + 30], 0);
    // Value records start at 40, so index 2 lies at 48. 64000 is 0xFA00, stored as 00 FA.
    EXPECT_EQ(Bytes(chunk.begin() + 40 + 8, chunk.begin() + 40 + 12), (Bytes{0x00, 0x02, 0x00, 0xFA}));
    EXPECT_EQ(Bytes(chunk.begin() + 40 + 12, chunk.begin() + 40 + 16), (Bytes{0x00, 0x03, 0x00, 0x7D}));
}

TEST(Chunk, SizesFollowProgramsParametersAndBindings) {
    RecordingPlug plug;
    // 8 header + 32 product + 16 programs of 58 (a 26-byte program record and 32 bytes of values)
    // + 32 for the current values + 2 for the current program = 1002. Each binding adds 4.
    EXPECT_EQ(chunkOf(plug, false).size(), 1002u);
    plug.bindMidiKey(1, static_cast<std::int16_t>(0xB007));
    plug.bindMidiKey(6, static_cast<std::int16_t>(0xB040));
    EXPECT_EQ(chunkOf(plug, false).size(), 1010u);
    EXPECT_EQ(chunkOf(plug, true).size(), 80u);
}

TEST(Chunk, BankRoundTripReproducesTheState) {
    RecordingPlug a;
    for (int p = 0; p < 16; ++p) {
        a.setProgram(p);
        // The modulus 17 shifts the pattern from program to program, and the last term moves
        // values off the sixteenths: program 1, parameter 0 gets 0.5001. Mixed-up programs or
        // parameters therefore show.
        for (int i = 0; i < 8; ++i) a.setParameter(i, float((p * 8 + i) % 17) / 16.0f + 0.0001f * float(p));
        char name[32];
        std::snprintf(name, sizeof name, "Program number %d", p);
        a.setProgramName(name);
    }
    a.setProgram(11);
    a.setParameter(4, 0.123f);
    a.bindMidiKey(2, static_cast<std::int16_t>(0xB015));
    const Bytes bank = chunkOf(a, false);

    RecordingPlug b;
    load(b, bank);
    EXPECT_EQ(b.getProgram(), 11);
    for (int p = 0; p < 16; ++p) {
        EXPECT_STREQ(b.program(p).name, a.program(p).name);
        for (int i = 0; i < 8; ++i) {
            // Truncation loses less than one step of 1/64000, hence the tolerance.
            EXPECT_NEAR(b.program(p).values[i], a.program(p).values[i], 1.0 / 64000) << p << " " << i;
        }
    }
    EXPECT_NEAR(b.getParameter(4), 0.123f, 1.0 / 64000);
    EXPECT_EQ(b.getMidiKey(2), static_cast<std::int16_t>(0xB015));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b.getMidiKey(i), i == 2 ? std::int16_t(0xB015) : -1);
}

// A program chunk carries no program records, so its values reach only the current parameters:
// parameter 5 reads 0.8 while program 4 still stores 0.
TEST(Chunk, ProgramChunkLeavesTheProgramsAlone) {
    RecordingPlug a;
    a.setParameter(5, 0.8f);
    a.bindMidiKey(0, static_cast<std::int16_t>(0xB001));
    const Bytes program = chunkOf(a, true);
    RecordingPlug b;
    b.setProgram(4);
    b.setProgramName(const_cast<char*>("kept"));
    load(b, program);
    EXPECT_EQ(b.getProgram(), 4);
    EXPECT_STREQ(b.program(4).name, "kept");
    EXPECT_EQ(b.program(4).values[5], 0.0f);
    EXPECT_NEAR(b.getParameter(5), 0.8f, 1.0 / 64000);
    EXPECT_EQ(b.getMidiKey(0), static_cast<std::int16_t>(0xB001));
}

TEST(Chunk, ValueRecordsTellTheHost) {
    TestSupport::HostLog host;
    TestSupport::setHostLog(&host);
    RecordingPlug plug;
    // Index 8 is the first one past the eight parameters.
    load(plug, header() + valueRecord(2, 32000) + valueRecord(7, 64000) + valueRecord(8, 100));
    TestSupport::setHostLog(nullptr);
    const auto automation = host.of(audioMasterAutomate);
    ASSERT_EQ(automation.size(), 2u) << "an index beyond the table stores nothing";
    EXPECT_EQ(automation[0].index, 2);
    EXPECT_EQ(automation[0].opt, 0.5f);
    EXPECT_EQ(plug.getParameter(7), 1.0f);
}

TEST(Chunk, BindingRecords) {
    RecordingPlug plug;
    plug.bindMidiKey(4, static_cast<std::int16_t>(0xB009));
    // The second record takes key 0xB007 away from parameter 1. 0xFFFF is -1 as a signed 16-bit
    // number, the same value an unbound parameter reports. Index 9 has no parameter.
    load(plug, header() + bindingRecord(1, 0xB007) + bindingRecord(2, 0xB007) + bindingRecord(4, 0xFFFF) +
                   bindingRecord(9, 0xB008));
    EXPECT_EQ(plug.getMidiKey(1), -1) << "one key, one parameter";
    EXPECT_EQ(plug.getMidiKey(2), static_cast<std::int16_t>(0xB007));
    EXPECT_EQ(plug.getMidiKey(4), -1) << "key 0xFFFF clears the binding";
}

TEST(Chunk, ProgramAndCurrentProgramRecords) {
    RecordingPlug plug;
    Bytes program = {2, 3};
    const char name[24] = "Twenty-four characters!";  // byte 23 is forced to the terminator
    program.insert(program.end(), name, name + 24);
    // Overwrites the name's terminator, so the expected text appears only if the reader restores
    // it.
    program[2 + 23] = 'X';
    // Program 16 is one past the last, but the record has its full 26 bytes, so reading must go on
    // to the records behind it.
    Bytes beyond = {2, 16};
    beyond.resize(26, 'y');
    // The value comes before the program record that stores it: 16000 / 64000 = 0.25 ends up in
    // program 3. The final record names program 200, which must leave 7 selected.
    load(plug, header() + valueRecord(1, 16000) + program + beyond + Bytes{3, 7} + Bytes{3, 200});
    EXPECT_STREQ(plug.program(3).name, "Twenty-four characters!");
    EXPECT_EQ(plug.program(3).values[1], 0.25f);
    EXPECT_EQ(plug.getProgram(), 7);
}

TEST(Chunk, ReportsDamage) {
    struct Case {
        const char* what;
        Bytes chunk;
        const char* reason;
        int applied;  // value records applied before the damage
    } const cases[] = {
        {"7 bytes", firstBytes(header(), 7), "No header", 0},
        {"empty", {}, "No header", 0},
        {"wrong magic", Bytes{0x75, 0x3D, 0x8C, 0x29, 5, 0, 0, 0}, "Invalid header", 0},
        {"version 6", header(6), "Program or bank was saved with a later version.\nPlease update the plugin and try again.", 0},
        {"reserved field", header(5, 1), "Program or bank was saved with a later version.\nPlease update the plugin and try again.", 0},
        {"unknown tag", header() + valueRecord(1, 100) + Bytes{5, 0, 0, 0}, "Chunk appears corrupted.", 1},
        {"value record cut short", header() + valueRecord(1, 100) + Bytes{0, 2, 0}, "Chunk appears corrupted.", 1},
        {"product record cut short", header() + Bytes(30, 4), "Chunk appears corrupted.", 0},
        {"program record cut short", header() + valueRecord(3, 7) + Bytes{2, 1, 'a'}, "Chunk appears corrupted.", 1},
        {"tag 255", header() + Bytes{255}, "Chunk appears corrupted.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::MessageBoxRecorder boxes;
        TestSupport::HostLog host;
        TestSupport::setHostLog(&host);
        RecordingPlug plug;
        plug.setChunk(c.chunk.empty() ? nullptr : const_cast<std::uint8_t*>(c.chunk.data()),
                      static_cast<VstInt32>(c.chunk.size()), false);
        // Cleared before the first ASSERT, which returns from the test on failure and would leave
        // the pointer aimed at a dead log.
        TestSupport::setHostLog(nullptr);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, std::string("Error loading chunk: ") + c.reason);
        EXPECT_EQ(boxes.calls()[0].caption, "Brisolen Caverns error");
        EXPECT_EQ(boxes.calls()[0].style, Platform::kMbTaskModal | Platform::kMbIconError);
        // Each applied value record sends one automation call, so the count shows how far reading
        // got before the damage.
        EXPECT_EQ(static_cast<int>(host.of(audioMasterAutomate).size()), c.applied) << "nothing is rolled back";
    }
}

TEST(Chunk, ReadsEarlierAndNegativeVersionsAndBareHeaders) {
    // Only versions above 5 are refused; -32768 checks that the comparison is signed.
    for (std::int16_t version : {5, 4, 0, -1, -32768}) {
        RecordingPlug plug;
        load(plug, header(version) + valueRecord(1, 64000));
        EXPECT_EQ(plug.getParameter(1), 1.0f) << version;
    }
    RecordingPlug plug;
    load(plug, header());  // no records, no message
}

TEST(Chunk, AsksBeforeLoadingAnotherProductsPreset) {
    struct Case {
        int answer;
        float loaded;
    } const cases[] = {{Platform::kIdYes, 1.0f}, {Platform::kIdNo, 0.0f}};
    for (const Case& c : cases) {
        TestSupport::MessageBoxRecorder boxes;
        boxes.answerNext(c.answer);
        RecordingPlug plug;
        // The record keeps 31 bytes, up to and including the comma. The expected question ends
        // before the comma, because the last name byte gives way to the terminator.
        load(plug, header() + productRecord("A very long other product name, longer than 31") + valueRecord(1, 64000));
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text,
                  "Trying to load a preset for \"A very long other product name\"\nDo you want to continue?");
        EXPECT_EQ(boxes.calls()[0].caption, "Brisolen Caverns");
        EXPECT_EQ(boxes.calls()[0].style, Platform::kMbTaskModal | Platform::kMbIconQuestion | Platform::kMbYesNo);
        // After No the value record behind the product record is not applied, so the parameter
        // stays at 0.
        EXPECT_EQ(plug.getParameter(1), c.loaded);
    }
    RecordingPlug plug;
    load(plug, header() + productRecord("Brisolen Caverns") + valueRecord(1, 64000));  // its own: no question
}

TEST(Chunk, ReadsEveryTruncationAndByteDamageSafely) {
    RecordingPlug source;
    source.bindMidiKey(3, static_cast<std::int16_t>(0xB011));
    const Bytes bank = chunkOf(source, false);
    // Takes the error boxes and answers No to product questions; without it the boxes would reach
    // the previously installed hook. Their number is not checked.
    TestSupport::MessageBoxRecorder boxes;
    // A step of 7 shares no factor with the record sizes 2, 4, 26 and 32, so the cuts fall at
    // varying places within records.
    for (std::size_t n = 0; n <= bank.size(); n += 7) {
        RecordingPlug plug;
        load(plug, Bytes(bank.begin(), bank.begin() + static_cast<long>(n)));
    }
    for (std::size_t i = 0; i < bank.size(); i += 3) {
        Bytes damaged = bank;
        // XOR with a nonzero constant changes the byte whatever its value.
        damaged[i] ^= 0xA7;
        RecordingPlug plug;
        load(plug, damaged);
        // Whatever was damaged, names must stay terminated and the current program within the 16.
        for (int p = 0; p < 16; ++p) EXPECT_EQ(plug.program(p).name[23], 0);
        EXPECT_LT(plug.getProgram(), 16);
    }
}

}  // namespace
