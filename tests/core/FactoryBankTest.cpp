// The factory bank resource: its bytes, and what loading it does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/BankFile.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "reverb/FactoryPrograms.h"
#include "tests/TestSupport.h"
#include "tests/core/RecordingPlug.h"
#include "tools/FactoryBankBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Follows the factory bank from the generator to a loaded plug-in. The committed file and the
// linked resource must both equal what buildFactoryBankResource makes, so the later tests can use
// the builder's bytes in their place. Loading is then checked for what it resets and what it
// leaves alone, and damaged copies for the message they cause. A damaged wrapper must be refused
// before any program changes.
TEST(FactoryBank, CommittedFileIsWhatTheGeneratorMakes) {
    const Bytes committed = TestSupport::readFile(BRISOLEN_RESOURCE_DIR "/FactoryBank.fxb");
    EXPECT_EQ(committed, buildFactoryBankResource()) << "run make-factory-bank to update resources/";
}

TEST(FactoryBank, LinkedResourceHasTheWrapperFields) {
    Platform::Resource r;
    ASSERT_TRUE(Platform::findResource("FXB", "FactoryBank", r));
    ASSERT_EQ(r.size, 1194u);
    const Bytes linked(r.data, r.data + r.size);
    EXPECT_EQ(linked, buildFactoryBankResource());
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 0), 0x43636E4Bu);  // CcnK
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 4), 1086u);
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 8), 0x46424368u);  // FBCh
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 12), 1u);
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 16), static_cast<std::uint32_t>(PlugCore::productUniqueId("Brisolen Caverns")));
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 20), 1u);
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 24), 16u);
    // The chunk's length, which closes the 160-byte header: 160 + 1034 = 1194, the whole resource.
    EXPECT_EQ(PlugCore::readBigEndian32(r.data + 156), 1034u);
    for (int i = 28; i < 156; ++i) ASSERT_EQ(r.data[i], 0) << i;
    // The last eight records bind nothing: key 0xFFFF for every parameter.
    for (int i = 0; i < 8; ++i) {
        // The records are four bytes each, so the first starts at 1162 and the last at 1190.
        const std::uint8_t* rec = r.data + 1194 - 32 + 4 * i;
        EXPECT_EQ(Bytes(rec, rec + 4), (Bytes{1, std::uint8_t(i), 0xFF, 0xFF}));
    }
    Platform::Resource none;
    EXPECT_FALSE(Platform::findResource("FXB", "Nothing", none));
    // Type and name must both match for a resource to be found.
    EXPECT_FALSE(Platform::findResource("PNG", "FactoryBank", none));
}

TEST(FactoryBank, LoadsTheSixteenPrograms) {
    RecordingPlug plug;
    // A binding, another program and a changed default come first, so the checks show what the
    // load resets and what it keeps.
    plug.bindMidiKey(2, static_cast<std::int16_t>(0xB001));
    plug.setProgram(5);
    plug.param(2).defaultValue = 0.7f;
    plug.loadFactoryBank();
    EXPECT_EQ(plug.getProgram(), 0);
    for (int p = 0; p < kFactoryProgramCount; ++p) {
        EXPECT_STREQ(plug.program(p).name, kFactoryPrograms[p].name);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(plug.program(p).values[i], float(kFactoryPrograms[p].values[i]) * 1.5625e-5f) << p << " " << i;
    }
    EXPECT_EQ(plug.getParameter(2), 15359 * 1.5625e-5f) << "the stored value, not 0.24";
    // -1 is the stored key 0xFFFF read as a signed 16-bit value, meaning no binding.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(plug.getMidiKey(i), -1);
    EXPECT_EQ(plug.param(2).defaultValue, 0.7f) << "the factory bank changes no default";
}

TEST(FactoryBank, ReportsADamagedWrapper) {
    const Bytes good = buildFactoryBankResource();
    // Returns a copy of the good bank with v written at the offset, high byte first: 1187 becomes
    // 00 00 04 A3.
    auto with = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
        return b;
    };
    // The sizes sit right at the limits: 8 + 1186 = 1194 just fits and 8 + 1187 does not, nor does
    // 160 + 1035 = 1195. In 32 bits 0xFFFFFFFC + 8 wraps to 4 and 0xFFFFFFF0 + 160 to 144, which
    // would both pass a careless comparison.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;  // null: loads without a message
    } const cases[] = {
        {"bad chunk magic", with(0, 0x43636E4C), "Bad chunk magic in factory bank!"},
        {"bank of parameter lists", with(8, 0x4678426B), "Invalid chunk type in factory bank!"},
        {"byte size beyond the resource", with(4, 1187), "Truncated or corrupt factory bank!"},
        {"chunk size beyond the resource", with(156, 1035), "Truncated or corrupt factory bank!"},
        {"size fields that wrap in 32 bits", with(4, 0xFFFFFFFC), "Truncated or corrupt factory bank!"},
        {"chunk size that wraps in 32 bits", with(156, 0xFFFFFFF0), "Truncated or corrupt factory bank!"},
        {"too short for a header", Bytes(good.begin(), good.begin() + 3), "Bad chunk magic in factory bank!"},
        {"too short for a bank", Bytes(good.begin(), good.begin() + 100), "Truncated or corrupt factory bank!"},
        {"byte size smaller than the conventional one", with(4, 900), nullptr},
        {"byte size of the convention", with(4, 1186), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::MessageBoxRecorder boxes;
        RecordingPlug plug;
        plug.loadFactoryBankFile(c.bytes.data(), c.bytes.size());
        if (!c.message) {
            EXPECT_TRUE(boxes.calls().empty());
            // The sixteenth name shows that loading reached the last program.
            EXPECT_STREQ(plug.program(15).name, "Space");
            continue;
        }
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, c.message);
        EXPECT_EQ(boxes.calls()[0].caption, "Brisolen Caverns");
        EXPECT_EQ(boxes.calls()[0].style, Platform::kMbTaskModal | Platform::kMbIconError);
        EXPECT_STREQ(plug.program(15).name, "Init 16") << "nothing loaded";
    }
}

}  // namespace
