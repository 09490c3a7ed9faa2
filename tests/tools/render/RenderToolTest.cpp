// brisolen-render, run as a user runs it: option parsing and unit conversion,
// preset files, the error paths and the rendered output.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/BankFile.h"
#include "tests/tools/render/ToolRunner.h"

namespace {

using RenderTest::ToolRun;
using RenderTest::runTool;
using RenderTest::scratchFolder;

// The samples are interleaved, so frame f of channel c sits at index f * channels + c. A format of
// 0 makes writeAudio choose float WAV, and an object left at its defaults is what readAudio
// returns for a file it cannot open.
struct Audio {
    int channels = 0, rate = 0, format = 0;
    std::vector<float> samples;  // interleaved
    // Zero channels gives zero frames instead of a division by zero. Two channels and 8820 samples
    // give 4410 frames.
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};

// The ASSERT returns from this helper alone, so the calling test goes on after a failed open, with
// the failure recorded. Closing the file completes it on disk, which has to happen before the tool
// is started on it.
void writeAudio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.rate;
    // The conditional binds more loosely than the bitwise or, so the or belongs to the default
    // branch and a caller's own format is passed on unchanged.
    info.format = a.format ? a.format : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path;
    sf_writef_float(f, a.samples.data(), sf_count_t(a.frames()));
    sf_close(f);
}

// Samples come back as float whatever the file stores, so a file written in double precision can
// be compared directly with a single precision one. A file that will not open gives zero channels
// and no samples, which the caller's own checks then report.
Audio readAudio(const std::string& path) {
    Audio a;
    // libsndfile wants the format field zero when it opens a file for reading; it fills the
    // structure in from the header.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.format = info.format;
    a.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    // The count is in frames, not samples, which is why the buffer above is sized as frames times
    // channels.
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

// A decaying noise burst: a percussive test signal with energy in every band.
Audio burst(int channels, int rate, double seconds) {
    Audio a;
    a.channels = channels;
    a.rate = rate;
    // The product is truncated to whole frames: 0.25 s at 48000 is 12000 frames.
    const std::size_t n = std::size_t(seconds * rate);
    // A fixed seed makes the signal identical from run to run, so a failing render can be
    // repeated.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            // The generator steps once per sample rather than once per frame, so the channels
            // carry different noise. Unsigned overflow wraps modulo 2^32, which the sequence
            // relies on.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 lie in [0, 1), which the scaling turns into [-1,
            // 1). The low bits, the least random in a generator of this kind, are dropped.
            const double noise = double(seed >> 8) / double(1 << 24) * 2.0 - 1.0;
            // The envelope falls by a factor of e every 50 ms, which is 2205 frames at 44100.
            // After 0.2 s it is down to e^-4, about 0.018 of its start, and the factor 0.5 keeps
            // the peak well below full scale.
            a.samples.push_back(float(0.5 * noise * std::exp(-double(i) / (0.05 * rate))));
        }
    return a;
}

// Binary mode keeps the bytes exact for the comparisons of whole files. A file that cannot be
// opened reads as an empty string, so two missing files would compare equal.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// tool run can look at the file.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One row of the parameter table: display is the text the plug-in shows, compared as a string, and
// value is the number in the row's last column.
struct ListedParam {
    std::string name, display;
    double value = 0;
};

// Programs and parameters are indexed from 0 here while current counts from 1, so program 10 is
// programs[9]. A current of -1 means no row carried the star.
struct Listing {
    int current = -1;  // 1-based as printed
    std::vector<std::string> programs;
    std::vector<ListedParam> params;
};

// What --list printed; names with spaces ("LF cut") are taken by their column.
Listing parseList(const std::string& out) {
    Listing l;
    std::istringstream in(out);
    std::string line;
    // 0 until a heading is seen, 1 within the programs, 2 within the parameters. Lines before the
    // first heading are ignored, and a heading itself is skipped by the continue.
    int section = 0;
    while (std::getline(in, line)) {
        if (line.rfind("programs", 0) == 0) { section = 1; continue; }
        if (line.rfind("parameters", 0) == 0) { section = 2; continue; }
        // A program's name starts at column 6, so a shorter line, such as a blank one between the
        // sections, holds none.
        if (section == 1 && line.size() > 6) {
            // The star in column 0 marks the current program and the number fills the next three
            // columns; stoi skips the padding in front of it.
            if (line[0] == '*') l.current = std::stoi(line.substr(1, 3));
            l.programs.push_back(line.substr(6));
        } else if (section == 2 && line.size() > 40 && line.find("name") == std::string::npos) {
            ListedParam p;
            p.name = line.substr(5, 9);
            // Cuts the padding after the name but keeps inner spaces, so "LF cut   " becomes "LF
            // cut". If the field is blank, npos + 1 wraps to 0 and the whole string is erased.
            p.name.erase(p.name.find_last_not_of(' ') + 1);
            std::istringstream rest(line.substr(28));
            std::string unit;
            rest >> p.display;
            std::string tail;
            std::getline(rest, tail);
            // The number is whatever follows the last space, so a unit between the display and the
            // value does not matter. A row ending in something other than a number makes stod
            // throw, which fails the test.
            p.value = std::stod(tail.substr(tail.find_last_of(' ') + 1));
            l.params.push_back(p);
        }
    }
    return l;
}

// Takes its arguments by value because it appends --list. A failed run is recorded as a test
// failure but its output is still parsed, so the listing may be empty and callers that index it
// should check its size or use at().
Listing list(std::vector<std::string> args) {
    args.push_back("--list");
    const ToolRun r = runTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return parseList(r.out);
}

// One line that names the tool: what a script or a user reads.
void expectOneLineError(const ToolRun& r, const std::string& fragment) {
    EXPECT_NE(r.status, 0);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(r.err.rfind("brisolen-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(fragment), std::string::npos) << "wanted \"" << fragment << "\" in: " << r.err;
    // Exactly one newline means the message is both complete and a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Standard output must stay empty, so a script that reads it cannot take a failed run for a
    // result.
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// ---- Option parsing

struct BadCommand {
    // The arguments, the exact exit status and a piece of the message that tells this failure from
    // the others.
    std::vector<std::string> args;
    int status;
    std::string fragment;
};

// Each command, with the arguments of `then` after its own, fails with its
// status and one line of error naming its fragment.
template <std::size_t n>
void expectRefused(const BadCommand (&cases)[n], const std::vector<std::string>& then = {}) {
    for (const BadCommand& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), then.begin(), then.end());
        const ToolRun r = runTool(args);
        // The exact status is checked here because expectOneLineError accepts anything but 0.
        EXPECT_EQ(r.status, c.status);
        expectOneLineError(r, c.fragment);
    }
}

// The input is a real, readable file, so a refusal comes from the options and not from a missing
// input. Status 2 goes with a malformed command line; status 1 goes with a well-formed --program
// that matches none of the 16 programs.
TEST(Options, BadCommandLinesAreRefusedNamingTheOption) {
    const std::string folder = scratchFolder();
    const std::string in = folder + "/in.wav";
    writeAudio(in, burst(1, 44100, 0.1));
    const std::string out = folder + "/out.wav";
    const BadCommand cases[] = {
        {{}, 2, "nothing to do"},
        {{in}, 2, "needs an OUTPUT"},
        {{in, out, "extra"}, 2, "extra: unexpected argument"},
        {{"--impulse"}, 2, "--impulse: needs OUTPUT"},
        {{"--impulse", in, out}, 2, "takes only OUTPUT"},
        {{"--frobnicate"}, 2, "--frobnicate: unknown option"},
        {{"--list", "--yes=1"}, 2, "--yes: takes no value"},
        {{"--set"}, 2, "--set: needs a value"},
        {{"--block", "0", in, out}, 2, "--block 0: not a whole number"},
        {{"--block", "12.5", in, out}, 2, "--block 12.5"},
        {{"--block", "abc", in, out}, 2, "--block abc: not a number"},
        {{"--block=70000", in, out}, 2, "--block 70000"},
        {{"--tail", "-1", in, out}, 2, "--tail -1"},
        {{"--tail", "nan", in, out}, 2, "--tail nan: not a number"},
        {{"--band", "5", in, out}, 2, "--band 5"},
        {{"--rate", "1000", "--impulse", out}, 2, "--rate 1000"},
        {{"--plot", folder + "/p.png", "--list"}, 2, "--plot: needs a render"},
        {{"--save", out, in, out}, 2, "is also OUTPUT"},
        {{"--format", "mp3", in, out}, 2, "--format mp3: unknown type"},
        {{"--format", "wav:12", in, out}, 2, "--format wav:12: unknown sample type"},
        {{"--format", "flac:float", in, out}, 2, "flac cannot hold"},
        {{"--program", "17", "--list"}, 1, "--program 17: no such program (1..16)"},
        {{"--program", "0", "--list"}, 1, "--program 0: no such program"},
        {{"--program", "Nowhere hall", "--list"}, 1, "--program Nowhere hall: no program of that name"},
        {{"--name", "a name far longer than twenty-four", "--list"}, 2, "longer than 24"},
        {{"--scale", "125", "--snapshot", folder + "/e.png"}, 2, "--scale 125: not one of the editor's sizes"},
        {{"--scale", "2", "--snapshot", folder + "/e.png"}, 2, "--scale 2: not one of"},
        {{"--scale=", "--snapshot", folder + "/e.png"}, 2, "--scale : not one of"},
        {{"--scale", "200", "--list"}, 2, "--scale: goes with --snapshot"},
    };
    expectRefused(cases);
    // Many of the commands name this path, so one that began rendering before it checked its
    // options would leave a file here.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Options, HelpPrintsUsage) {
    const ToolRun r = runTool({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: brisolen-render"), std::string::npos);
}

// ---- Unit conversion

struct Setting {
    // The argument given to --set, in any of the spellings the tool accepts: letter case, longer
    // names and a space before the unit are all tried.
    const char* set;
    const char* param;  // host name
    const char* display;
};

TEST(Units, ValuesInDisplayUnitsGiveThoseDisplays) {
    const Setting cases[] = {
        {"RT=2.5s", "RT", "2.50"},
        {"reverb time=800ms", "RT", "0.80"},
        {"rt=0.5", "RT", "2.50"},
        {"RT=25s", "RT", "25.00"},
        {"RT=0.25 s", "RT", "0.25"},
        {"output=-6dB", "output", "-6.0"},
        {"output=-12 dB", "output", "-12.0"},
        {"output=-inf", "output", "-inf"},
        {"output=0dB", "output", "0.0"},
        {"LF cut=40Hz", "LF cut", "40"},
        {"LF damp=1kHz", "LF cut", "1000"},
        {"LF cut=200Hz", "LF cut", "200"},
        {"HF cut=16k", "HF cut", "16.00"},
        {"HF cutoff=4000Hz", "HF cut", "4.00"},
        {"HF cut=2.5kHz", "HF cut", "2.50"},
        {"predel.=25ms", "predel.", "25"},
        {"pre-delay=0.05s", "predel.", "50"},
        {"HF damp=2s", "HF damp", "2.00"},
        {"HF decay=1500ms", "HF damp", "1.50"},
        {"mod.=50%", "mod.", "50"},
        {"modulation=0.3", "mod.", "30"},
        {"mode=insert", "mode", "insert"},
        {"MODE=Insert", "mode", "insert"},
        {"mode=send", "mode", "send"},
        {"mode=1", "mode", "insert"},
    };
    for (const Setting& c : cases) {
        SCOPED_TRACE(c.set);
        const Listing l = list({"--set", c.set});
        // Without this flag a parameter missing from the listing would pass, since the loop would
        // have nothing to compare.
        bool found = false;
        for (const ListedParam& p : l.params)
            if (p.name == c.param) {
                found = true;
                EXPECT_EQ(p.display, c.display);
            }
        EXPECT_TRUE(found);
    }
}

// Covers both kinds of number: with a unit, the value is held to the range of the display; without
// one, to 0..1, so RT=1.5 is refused although 1.5 s would be allowed. An unknown parameter name
// has status 1, the other cases 2.
TEST(Units, WrongUnitsAndOutOfRangeValuesAreRefused) {
    const BadCommand cases[] = {
        {{"--set", "RT=30s"}, 2, "--set RT=30s: out of range (RT is 0.25..25 s)"},
        {{"--set", "RT=0.1s"}, 2, "out of range"},
        {{"--set", "RT=40Hz"}, 2, "--set RT=40Hz: \"Hz\" is not a unit of RT"},
        {{"--set", "RT=2.5 parsecs"}, 2, "is not a unit of RT"},
        {{"--set", "RT=1.5"}, 2, "--set RT=1.5: a normalised value is 0..1"},
        {{"--set", "RT=-0.1"}, 2, "a normalised value is 0..1"},
        {{"--set", "RT=nan"}, 2, "--set RT=nan: not a value"},
        {{"--set", "RT=inf s"}, 2, "not a value"},
        {{"--set", "RT="}, 2, "not a value"},
        {{"--set", "RT"}, 2, "--set RT: needs NAME=VALUE"},
        {{"--set", "output=+3dB"}, 2, "out of range (output is -inf..0 dB)"},
        {{"--set", "output=-6s"}, 2, "is not a unit of output"},
        {{"--set", "mode=loud"}, 2, "--set mode=loud: not a value"},
        {{"--set", "mode=5Hz"}, 2, "is not a unit of mode"},
        {{"--set", "HF cut=500Hz"}, 2, "out of range (HF cut is 1..16 kHz)"},
        {{"--set", "LF cut=2kHz"}, 2, "out of range (LF cut is 40..1000 Hz)"},
        {{"--set", "predel.=150ms"}, 2, "out of range"},
        {{"--set", "mod.=101%"}, 2, "out of range"},
        {{"--set", "HF damp=0.5s"}, 2, "out of range"},
        {{"--set", "nosuch=1"}, 1, "--set nosuch=1: no parameter \"nosuch\""},
    };
    // The appended --list gives each command something to do, so it is not refused merely for
    // having no job.
    expectRefused(cases, {"--list"});
}

// Steps such as --program and --set take effect in the order they are given, and program names are
// matched without regard to case.
TEST(State, ProgramsByNumberOrNameAndStepsInCommandLineOrder) {
    const Listing byNumber = list({"--program", "10"});
    EXPECT_EQ(byNumber.current, 10);
    EXPECT_EQ(byNumber.programs.at(9), "Concert hall");
    const Listing byName = list({"--program", "concert HALL"});
    EXPECT_EQ(byName.current, 10);
    // Ends the test here if the listing is incomplete, before the loop indexes it.
    ASSERT_EQ(byName.params.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(byName.params[i].display, byNumber.params[i].display);

    // A program change after --set replaces the value; before it, it does not.
    const Listing setLast = list({"--program", "10", "--set", "RT=1s"});
    const Listing setFirst = list({"--set", "RT=1s", "--program", "10"});
    // Index 5 is RT in the listing's order; the preset tests below use the same index.
    EXPECT_EQ(setLast.params[5].display, "1.00");
    EXPECT_EQ(setFirst.params[5].display, byNumber.params[5].display);
    // Shows that the program's own RT is not 1.00; if it were, the two orders would look alike and
    // the test would prove nothing.
    EXPECT_NE(setFirst.params[5].display, "1.00");
}

// ---- Preset files

TEST(Presets, ProgramFileRoundTripReproducesTheState) {
    const std::string fxp = scratchFolder() + "/piano.fxp";
    // The name and the three settings all differ from what a fresh start gives program 1, so
    // loading has to restore them rather than find them already there. Listing and saving happen
    // in one run, so both describe the same state.
    const Listing saved = list({"--program", "7", "--set", "RT=3s", "--set", "mode=insert", "--set",
                                "predel.=33ms", "--name", "My piano", "--save", fxp});
    const Listing loaded = list({"--load", fxp});
    ASSERT_EQ(loaded.params.size(), saved.params.size());
    for (std::size_t i = 0; i < saved.params.size(); ++i) {
        SCOPED_TRACE(saved.params[i].name);
        EXPECT_EQ(loaded.params[i].display, saved.params[i].display);
        // The chunk stores values in steps of 1/64000.
        EXPECT_NEAR(loaded.params[i].value, saved.params[i].value, 1.0 / 64000);
    }
    // A program file lands in the current program, under the file's name.
    EXPECT_EQ(loaded.current, 1);
    EXPECT_EQ(loaded.programs.at(0), "My piano");

    std::vector<std::uint8_t> bytes;
    const std::string file = bytesOf(fxp);
    bytes.assign(file.begin(), file.end());
    PlugCore::PresetFileInfo info;
    std::vector<std::uint8_t> chunk;
    std::string reason;
    ASSERT_TRUE(PlugCore::readPresetFile(bytes.data(), bytes.size(), info, chunk, reason)) << reason;
    // The .fxp extension selects a single program, whose count field is the number of parameters;
    // the .fxb test below expects a bank, whose count is the number of programs.
    EXPECT_EQ(info.fxMagic, PlugCore::kProgramChunkMagic);
    EXPECT_EQ(info.fxId, 0x492A58D5u);
    EXPECT_EQ(info.count, 8u);
    EXPECT_EQ(info.programName, "My piano");

    // Saving what was loaded gives the same file.
    const std::string again = scratchFolder() + "/again.fxp";
    ASSERT_EQ(runTool({"--load", fxp, "--save", again}).status, 0);
    // Byte equality also means that storing values in steps does not drift: a loaded value rounds
    // to the same step when it is saved again.
    EXPECT_EQ(bytesOf(again), file);
}

TEST(Presets, BankFileLoadsAsTheBankItHolds) {
    const std::string fxb = scratchFolder() + "/bank.fxb";
    // Program 3 is changed, then left (which stores it); program 5 is current and renamed.
    const Listing saved = list({"--program", "3", "--set", "RT=3s", "--program", "5", "--set", "HF damp=2s",
                                "--name", "Renamed", "--save", fxb});
    ASSERT_EQ(saved.current, 5);

    const std::string file = bytesOf(fxb);
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    PlugCore::PresetFileInfo info;
    std::vector<std::uint8_t> chunk;
    std::string reason;
    ASSERT_TRUE(PlugCore::readPresetFile(bytes.data(), bytes.size(), info, chunk, reason)) << reason;
    EXPECT_EQ(info.fxMagic, PlugCore::kBankChunkMagic);
    EXPECT_EQ(info.fxId, 0x492A58D5u);
    EXPECT_EQ(info.count, 16u);
    EXPECT_EQ(info.version, 2u);
    // The file counts programs from 0 while the listing counts from 1, so the listing's 5 is
    // stored as 4.
    EXPECT_EQ(info.currentProgram, 4u);

    const Listing loaded = list({"--load", fxb});
    EXPECT_EQ(loaded.current, 5);
    EXPECT_EQ(loaded.programs, saved.programs);
    EXPECT_EQ(loaded.programs.at(4), "Renamed");
    for (std::size_t i = 0; i < saved.params.size(); ++i) EXPECT_EQ(loaded.params[i].display, saved.params[i].display);
    // Index 6 is HF damp, the setting made on the current program just before saving.
    EXPECT_EQ(loaded.params[6].display, "2.00");
    // Program 3 was not current when the bank was saved, so its 3 s can come only from the bank's
    // stored copy.
    EXPECT_EQ(list({"--load", fxb, "--program", "3"}).params[5].display, "3.00");
    // An untouched program is the factory one.
    EXPECT_EQ(list({"--load", fxb, "--program", "10"}).params[5].display, list({"--program", "10"}).params[5].display);

    const std::string again = scratchFolder() + "/again.fxb";
    ASSERT_EQ(runTool({"--load", fxb, "--save", again}).status, 0);
    EXPECT_EQ(bytesOf(again), file);
}

TEST(Presets, AnotherPluginsPresetNeedsYes) {
    const std::string folder = scratchFolder();
    const std::string mine = folder + "/mine.fxp";
    ASSERT_EQ(runTool({"--set", "RT=4s", "--save", mine}).status, 0);
    std::string other = bytesOf(mine);
    // The ID is a big-endian word at offset 16, so its leading byte 0x49 becomes 0x58 and the file
    // claims 0x582A58D5. The rest of the file stays valid, leaving the ID as the sole reason to
    // ask.
    other[16] = 'X';  // fxID
    const std::string foreign = folder + "/foreign.fxp";
    writeBytes(foreign, other);

    const ToolRun refused = runTool({"--load", foreign, "--list"});
    EXPECT_EQ(refused.status, 1);
    expectOneLineError(refused, "--load " + foreign + ": a preset of another plug-in");
    // Without --yes the question is answered No on the spot, and question and answer are part of
    // the one line of error.
    EXPECT_NE(refused.err.find("Load it anyway? No"), std::string::npos);

    const ToolRun accepted = runTool({"--yes", "--load", foreign, "--list"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    // With --yes the question is still reported on standard error, although the run succeeds and
    // lists the loaded preset.
    EXPECT_NE(accepted.err.find("Load it anyway? Yes"), std::string::npos);
    EXPECT_EQ(parseList(accepted.out).params.at(5).display, "4.00");
}

TEST(Presets, DamagedOrForeignFilesAreRefused) {
    const std::string folder = scratchFolder();
    const std::string good = folder + "/good.fxp";
    ASSERT_EQ(runTool({"--save", good}).status, 0);
    const std::string bytes = bytesOf(good);

    // Empty bytes mean that the file is not created, which is how the missing file case is made.
    struct Case {
        std::string name, bytes, fragment;
    };
    std::string badTag = bytes;
    // The chunk starts after a 60-byte file header; 8 more bytes and the 32-byte product record
    // lead to offset 100, the first byte of the next record.
    badTag[60 + 8 + 32] = '\x07';  // the record after the product's: an unknown tag
    std::string otherProduct = bytes;
    // The name starts one byte into its record, so offset 69 is its first letter, and the message
    // quotes the altered name.
    otherProduct[60 + 8 + 1] = 'Z';  // the product record's name
    std::string listForm = bytes;
    // The four bytes at offset 8 say which form of preset follows; this value announces a list of
    // parameters instead of a chunk.
    listForm.replace(8, 4, "FxCk");
    const Case cases[] = {
        {"missing.fxp", "", "cannot open"},
        {"junk.fxp", "just some text, not a preset at all", "not a preset file"},
        {"truncated.fxp", bytes.substr(0, bytes.size() - 5), "truncated preset file"},
        {"list.fxp", listForm, "parameter lists are not supported"},
        {"badtag.fxp", badTag, "damaged preset"},
        {"product.fxp", otherProduct, "a preset for \"Zrisolen Caverns\". Load it anyway? No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        if (!c.bytes.empty()) writeBytes(path, c.bytes);
        const ToolRun r = runTool({"--load", path, "--list"});
        EXPECT_EQ(r.status, 1);
        expectOneLineError(r, "--load " + path + ": " + c.fragment);
    }
    // The plug-in asks about another product's chunk itself and says No; --yes cannot change that.
    const std::string product = folder + "/product.fxp";
    // Uses the file that the loop above left in the folder, so the loop has to run first.
    const ToolRun r = runTool({"--yes", "--load", product, "--list"});
    EXPECT_EQ(r.status, 1);
    expectOneLineError(r, "the plug-in itself refuses it");
}

// The plug-in reads the user's defaults file at construction; renders ignore it unless asked.
TEST(State, UserDefaultsOnlyWithDefaults) {
    const std::string folder = scratchFolder();
    const std::string fxb = folder + "/state.fxb";
    ASSERT_EQ(runTool({"--set", "RT=7s", "--save", fxb}).status, 0);
    const std::string bank = bytesOf(fxb);
    std::filesystem::create_directories(folder + "/config/Norvekraft");
    // The defaults file is the bare bank chunk, so the header in front of it is cut off. Folder
    // and file name have to be exactly these for the plug-in to find it.
    writeBytes(folder + "/config/Norvekraft/Brisolen Caverns.defaults", bank.substr(PlugCore::kBankChunkOffset));
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + folder + "/config"};

    // Both runs get the same environment, so a difference between them can come only from
    // --defaults.
    const ToolRun plain = runTool({"--list"}, env);
    const ToolRun withDefaults = runTool({"--defaults", "--list"}, env);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(withDefaults.status, 0);
    EXPECT_EQ(parseList(plain.out).params.at(5).display, "2.50");
    EXPECT_EQ(parseList(withDefaults.out).params.at(5).display, "7.00");
}

// ---- Errors of files and plug-ins

TEST(Errors, BadFilesAndPluginsGiveOneLineErrors) {
    const std::string folder = scratchFolder();
    const std::string in = folder + "/in.wav";
    writeAudio(in, burst(2, 44100, 0.1));
    const std::string text = folder + "/text.wav";
    // Starts with the letters of a real WAV header, so a look at the first four bytes would not be
    // enough to turn it down.
    writeBytes(text, "RIFF? no, just text pretending to be audio\n");
    const std::string threeChannels = folder + "/three.wav";
    writeAudio(threeChannels, burst(3, 44100, 0.05));
    const std::string notAPlugin = folder + "/text.so";
    writeBytes(notAPlugin, "not an ELF file");
    const std::string out = folder + "/out.wav";

    // Each fragment that contains a path checks that the message names the very file at fault, as
    // the command line gave it. The last case has no render at all, just a preset to save.
    const BadCommand cases[] = {
        {{folder + "/missing.wav", out}, 1, folder + "/missing.wav: cannot open: No such file"},
        {{folder, out}, 1, ": is a folder"},
        {{text, out}, 1, text + ": cannot read as audio"},
        {{threeChannels, out}, 1, "has 3 channels; mono or stereo only"},
        {{"--plugin", folder + "/none.so", in, out}, 1, "--plugin " + folder + "/none.so: No such file"},
        {{"--plugin", notAPlugin, in, out}, 1, "--plugin " + notAPlugin + ": cannot load"},
        {{"--plugin", RenderTest::noEntryPath(), in, out}, 1, "no VSTPluginMain or main entry point"},
        {{in, folder + "/no/such/folder/out.wav"}, 1, folder + "/no/such/folder/out.wav: cannot create"},
        {{"--save", folder + "/no/such/folder/x.fxp"}, 1, "--save " + folder + "/no/such/folder/x.fxp: cannot create"},
    };
    expectRefused(cases);
    // The cases that fail on the plug-in have a good input and a writable output, and even they
    // must not create the file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Errors, AFailedRenderLeavesTheOldOutputAndNoTemporaryFile) {
    const std::string folder = scratchFolder();
    const std::string in = folder + "/in.wav";
    writeAudio(in, burst(1, 44100, 0.1));
    const std::string out = folder + "/out.wav";
    writeBytes(out, "previous take");
    // The plot fails after the render, when the output is complete but not yet in place.
    const ToolRun r = runTool({"--plot", folder + "/missing/plot.png", in, out});
    // This also requires empty standard output, so no summary of the render may be printed before
    // the plot has been written.
    expectOneLineError(r, "--plot " + folder + "/missing/plot.png: cannot create");
    EXPECT_EQ(bytesOf(out), "previous take");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
    // The input and the old output, nothing else. The count catches a leftover under some other
    // name than .partial.
    EXPECT_EQ(files, 2);
}

// ---- Rendering

TEST(Render, MonoInputGivesStereoOutputWithTheTailUntilSilence) {
    const std::string folder = scratchFolder();
    const std::string in = folder + "/in.wav", out = folder + "/out.wav";
    const Audio dry = burst(1, 44100, 0.2);
    writeAudio(in, dry);
    const ToolRun r = runTool({"--program", "Living room", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("real time (plug-in alone"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("RT60 "), std::string::npos);

    const Audio wet = readAudio(out);
    ASSERT_EQ(wet.channels, 2);
    EXPECT_EQ(wet.rate, 44100);
    EXPECT_EQ(wet.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // At least 100 ms longer than the input, and an ASSERT because the subtraction of 4410 frames
    // below would wrap around in unsigned arithmetic on a shorter file.
    ASSERT_GT(wet.frames(), dry.frames() + 4410);
    EXPECT_LT(wet.frames(), dry.frames() + 60 * 44100);
    // The last 100 ms stay below -90 dBFS and the frame before them does not.
    const double silence = std::pow(10.0, -90.0 / 20.0);
    const std::size_t quiet = 4410;
    // Frames are doubled to get sample indices, since the output is stereo and interleaved.
    for (std::size_t i = (wet.frames() - quiet) * 2; i < wet.samples.size(); ++i)
        ASSERT_LE(std::fabs(wet.samples[i]), silence) << i;
    const std::size_t before = wet.frames() - quiet - 1;
    // The louder of the two channels counts: one channel above the limit is enough to keep the
    // tail going. Together with the loop above this pins the end to the exact frame.
    EXPECT_GT(std::max(std::fabs(wet.samples[2 * before]), std::fabs(wet.samples[2 * before + 1])), silence);
    // A send effect: the left and right tails differ.
    double difference = 0;
    // The input is mono, so any difference between the channels has to come from the effect.
    for (std::size_t f = 0; f < wet.frames(); ++f) difference += std::fabs(wet.samples[2 * f] - wet.samples[2 * f + 1]);
    EXPECT_GT(difference, 1.0);
}

TEST(Render, FixedTailFormatsAndDoublePrecision) {
    const std::string folder = scratchFolder();
    const std::string in = folder + "/in.wav";
    const Audio dry = burst(2, 48000, 0.25);
    writeAudio(in, dry);

    const std::string single = folder + "/single.wav", twice = folder + "/double.wav";
    ASSERT_EQ(runTool({"--tail", "0.5", "--quiet", in, single}).status, 0);
    ASSERT_EQ(runTool({"--tail", "0.5", "--quiet", "--double", "--format", "wav:double", in, twice}).status, 0);
    const Audio a = readAudio(single), b = readAudio(twice);
    // A tail of 0.5 s at 48000 is 24000 frames, added to the 12000 of the input. A fixed tail
    // gives an exact length, unlike one that runs until silence.
    EXPECT_EQ(a.frames(), dry.frames() + 24000);
    ASSERT_EQ(b.frames(), a.frames());
    EXPECT_EQ(b.format, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    double worst = 0, peak = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        worst = std::max(worst, double(std::fabs(a.samples[i] - b.samples[i])));
        peak = std::max(peak, double(std::fabs(a.samples[i])));
    }
    // Two silent files would agree perfectly, so the comparison counts only if there is a signal.
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(worst, 1e-5);  // the same engine, fed and read in single precision

    // Without --format the extension decides, as .flac shows. The Ogg output is deliberately named
    // .wav, to show that --format wins over the extension.
    const std::string flac = folder + "/out.flac", aiff = folder + "/out.aiff", ogg = folder + "/out.wav";
    ASSERT_EQ(runTool({"--tail", "0.1", "--quiet", in, flac}).status, 0);
    EXPECT_EQ(readAudio(flac).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_EQ(runTool({"--tail", "0.1", "--quiet", "--format", "aiff:16", in, aiff}).status, 0);
    EXPECT_EQ(readAudio(aiff).format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    ASSERT_EQ(runTool({"--tail", "0.1", "--quiet", "--format", "ogg", in, ogg}).status, 0);
    EXPECT_EQ(readAudio(ogg).format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

TEST(Render, ImpulseResponseMeasuresTheReverbTimeAndPlots) {
    const std::string folder = scratchFolder();
    const std::string out = folder + "/ir.wav", png = folder + "/ir.png";
    // LF cut and HF cut are set to the ends of their ranges, 40 Hz and 16 kHz, to keep both
    // filters far from the measured 1 kHz band. There is no input file, so --rate decides the rate
    // of the output.
    const ToolRun r = runTool({"--set", "RT=1s", "--set", "LF cut=40Hz", "--set", "HF cut=16kHz", "--set", "HF damp=4s",
                           "--band", "1000", "--rate", "44100", "--impulse", out, "--plot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find("RT60 ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Skips the five characters of the label; stod then stops at the first character that is not
    // part of the number.
    const double rt60 = std::stod(r.out.substr(at + 5));
    // HF damp adds loss everywhere it acts, so the 1 kHz band decays a little faster than RT.
    EXPECT_GT(rt60, 0.6);
    EXPECT_LT(rt60, 1.15);
    // The eight-byte signature that every PNG starts with.
    EXPECT_EQ(bytesOf(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(readAudio(out).rate, 44100);
}

// The PNG's width and height from its header; 0 x 0 when it is no PNG.
std::pair<unsigned, unsigned> pngSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The size is in the first 24 bytes, so a shorter file has none to read; this test must come
    // first because the others index into the bytes.
    if (b.size() < 24 || b[1] != 'P' || b[12] != 'I') return {0, 0};
    // PNG stores its numbers with the high byte first: 00 00 02 30 is 2 * 256 + 48 = 560.
    const auto word = [&](std::size_t at) { return unsigned(b[at]) << 24 | unsigned(b[at + 1]) << 16 | unsigned(b[at + 2]) << 8 | b[at + 3]; };
    return {word(16), word(20)};
}

TEST(Snapshot, TheEditorAtEachOfItsSizes) {
    struct Case {
        const char* scale;  // nullptr: the default
        unsigned width, height;
    };
    // The sizes scale from 560 x 110, so 150 gives 840 x 165. The first two cases agree because
    // the default is 100.
    const Case cases[] = {{nullptr, 560, 110}, {"100", 560, 110}, {"150", 840, 165}, {"200", 1120, 220}};
    const std::string folder = scratchFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale ? c.scale : "default");
        const std::string out = folder + "/editor-" + (c.scale ? c.scale : "default") + ".png";
        std::vector<std::string> args = {"--snapshot", out};
        // Goes in front of --snapshot, so the option pair stays together and the default case runs
        // without --scale.
        if (c.scale) args.insert(args.begin(), {"--scale", c.scale});
        // The tool unloads the plug-in and with it Mesa's driver, whose few
        // blocks kept for the process then have no module to be suppressed
        // by; the editor's own allocations are leak-checked in the editor tests.
        const ToolRun r = runTool(args, {"ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pngSize(out), std::make_pair(c.width, c.height));
    }
}

// The ID and the counts are the ones the preset tests expect in saved files, so a change to the
// plug-in's identity shows up in both places.
TEST(Info, ShowsWhatAHostSees) {
    const ToolRun r = runTool({"--info"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"name: Brisolen Caverns", "vendor: Norvekraft", "unique ID: 0x492A58D5", "latency: 0 frames",
                             "inputs: 2", "outputs: 2", "programs: 16", "parameters: 8"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;
}

}  // namespace
