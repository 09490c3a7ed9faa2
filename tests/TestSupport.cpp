/*
 * Replaces the plug-in's surroundings in tests: message boxes, settings files and the host.
 * Message boxes go through one global hook, which points either at a recorder or at a function
 * that fails the test. Host calls go to one global log pointer, so a test sets its log before
 * driving the plug-in and clears it before the log dies.
 */
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/UserFolder.h"

namespace TestSupport {

namespace {

int unexpectedMessageBox(void*, const char* text, const char* caption, std::uint32_t) {
    // ADD_FAILURE does not stop the test, so the caller still needs an answer.
    ADD_FAILURE() << "unexpected message box \"" << caption << "\": " << text;
    return Platform::kIdNo;
}

}  // namespace

void failOnMessageBox() { Platform::setMessageBoxHook(&unexpectedMessageBox, nullptr); }

MessageBoxRecorder::MessageBoxRecorder() { Platform::setMessageBoxHook(&MessageBoxRecorder::record, this); }

// Installs the failing hook, not the one that was there before, so an outer recorder would stop
// receiving calls.
MessageBoxRecorder::~MessageBoxRecorder() { failOnMessageBox(); }

int MessageBoxRecorder::record(void* context, const char* text, const char* caption, std::uint32_t style) {
    auto* self = static_cast<MessageBoxRecorder*>(context);
    self->recorded.push_back({text, caption, style});
    // Scripted answers are used up in order, one per box.
    if (!self->answers.empty()) {
        const int answer = self->answers.front();
        self->answers.pop_front();
        return answer;
    }
    // The low four bits select the buttons; icon and modality flags lie above them and must be
    // masked off.
    return (style & 0xF) == Platform::kMbYesNo ? Platform::kIdNo : Platform::kIdOk;
}

std::string defaultsFilePath() {
    std::string folder;
    if (!Platform::userDataFolder(folder)) return {};
    return folder + Platform::kPathSeparator + "Norvekraft" + Platform::kPathSeparator + "Brisolen Caverns.defaults";
}

std::string settingsFilePath() {
    std::string folder;
    if (!Platform::userDataFolder(folder)) return {};
    return folder + Platform::kPathSeparator + "Norvekraft" + Platform::kPathSeparator + "Brisolen Caverns.settings";
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

void removeFile(const std::string& path) { std::remove(path.c_str()); }

namespace {
HostLog* currentLog = nullptr;
}

std::vector<HostLog::Call> HostLog::of(VstInt32 opcode) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.opcode == opcode) out.push_back(c);
    return out;
}

void setHostLog(HostLog* log) { currentLog = log; }

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
    // Answered before the log check, so it works without a log and is not recorded.
    if (opcode == audioMasterVersion) return kVstVersion;
    if (!currentLog) return 0;
    currentLog->calls.push_back({opcode, index, value, opt});
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(currentLog->timeInfo);
    return 0;
}

}  // namespace TestSupport
