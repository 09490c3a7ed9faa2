// Shared test fixtures: a temporary per-user folder and a recorder that
// takes the place of the message box.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "vst/AEffect.h"

namespace TestSupport {

struct MessageBoxCall {
    std::string text;
    std::string caption;
    std::uint32_t style;
};

// Installs itself as the message box while it lives; answers from the script,
// else the cautious answer (No for a question, OK otherwise).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void answerNext(int answer) { answers.push_back(answer); }
    const std::vector<MessageBoxCall>& calls() const { return recorded; }
    void clear() { recorded.clear(); }

private:
    static int record(void* context, const char* text, const char* caption, std::uint32_t style);
    std::vector<MessageBoxCall> recorded;
    std::deque<int> answers;
};

// A message box outside a recorder's life fails the running test instead of blocking it.
void failOnMessageBox();

// The per-user folder the plug-in uses, made empty of our settings. On Linux
// a fresh temporary folder named by XDG_CONFIG_HOME; under Wine the prefix's
// application-data folder, which lives in the build folder.
std::string resetUserFolder();
// The defaults file path inside it.
std::string defaultsFilePath();
// The editor's settings file beside it.
std::string settingsFilePath();

// Loads the GL driver of the display, if there is one, and keeps it loaded
// until the program ends (GLDriver_x11.cpp; nothing to do on Windows).
void keepGLDriverLoaded();

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);
void removeFile(const std::string& path);
void removeFolder(const std::string& path);
// The names of the entries of a folder, sorted, without "." and "..".
std::vector<std::string> filesIn(const std::string& folder);

// While it lives, replacing the file at path fails as it does for a user:
// on Linux under a file-size limit (ulimit -f) smaller than a bank, on
// Windows with the file held open by another program.
class SaveBlocker {
public:
    explicit SaveBlocker(const std::string& path);
    ~SaveBlocker();
    SaveBlocker(const SaveBlocker&) = delete;
    SaveBlocker& operator=(const SaveBlocker&) = delete;

private:
    std::uint64_t state[2] = {};
};

// A host callback that answers the version query and records automation.
struct HostLog {
    struct Call {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };
    std::vector<Call> calls;
    VstTimeInfo* timeInfo = nullptr;
    std::vector<Call> of(VstInt32 opcode) const;
};
// Every call goes to the log set here (one effect under test at a time).
void setHostLog(HostLog* log);
VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

}  // namespace TestSupport
