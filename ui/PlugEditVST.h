// Zarvex::PlugEditVST: the plug-in's VST editor. Opens the window wrapper,
// the frame and the product's controls in the host's window, keeps the
// editor's copy of every parameter value, and takes the core's change
// notifications. Lives as long as the plug-in, which deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/Plug.h"
#include "platform/NativeWindow.h"
#include "ui/EditorDesc.h"
#include "ui/EditorScale.h"
#include "ui/IFrameController.h"
#include "vst/AEffEditor.h"

namespace Zarvex {

class IEditBuilder;
class PlugFrame;
class Winwrapper;

// effVendorSpecific's index ('NvSz') of a request for the size of the
// editor's next opening; the value is the percentage (100, 150 or 200).
constexpr VstInt32 kSizeRequestIndex = 0x4E76537A;

class PlugEditVST : public AEffEditor, public IFrameController, public PlugCore::IParamNotify {
public:
    // Takes the plug-in's current values, then attaches itself as the
    // plug-in's editor (which sets effFlagsHasEditor). builder may be null;
    // desc must outlive the editor.
    PlugEditVST(PlugCore::Plug* plug, IEditBuilder* builder, const EditorDesc* desc);
    // Closes, then destroys a window that is still there, so no timer tick
    // or paint outlives the editor. The plug-in's data must still exist.
    ~PlugEditVST() override;

    // Host requests, on the host's user-interface thread; never throw.
    bool getRect(ERect** rect) override;
    // parentWindow: the host's HWND or X11 Window id. true in every case.
    bool open(void* parentWindow) override;
    // Releases the drawing resources; the window stays until the host destroys it.
    void close() override;
    bool isOpen() const override;
    // Lets the window handle its pending events (Linux hosts drive the editor from here).
    void idle() override;

    // For a host that never calls effEditIdle, a change it makes on the
    // window's thread is drawn before its call returns; for every other host
    // it costs nothing here and the next idle call or tick draws it.
    void hostChanged() noexcept override;

    bool mayClose() override;
    void windowDestroyed() override;
    // Carries out a size chosen in the frame menu.
    void calledLater() override;

    // Window thread, through the poll. false when busy; the value then comes again.
    bool valueChanged(std::int32_t index, float value) override;
    // Audio thread: never blocks and calls no system function.
    void learnDone(std::int32_t index) override;

    PlugCore::Plug* plug() const { return plugin; }
    const EditorDesc& description() const { return *desc; }
    // The size of the open editor, or the one it opens at next, which
    // effEditGetRect answers.
    EditorScale scale() const { return currentScale; }
    // Sets the size of the next opening and of effEditGetRect's answer, for
    // this editor's life, over the settings and the system's scale.
    void setScale(EditorScale scale);
    // A vendor-specific request (kSizeRequestIndex, percentage) taken as
    // setScale; false, changing nothing, for any other index or value.
    bool takeSizeRequest(VstInt32 index, VstIntPtr value);
    // The size chosen in the frame menu (window thread): kept in the
    // settings file (a failure to keep it is told in a message box) and for
    // this editor's life; the open editor asks the host for the new size and
    // is rebuilt at it once the menu's command has unwound. A host that
    // refuses leaves the editor as it is.
    void chooseScale(EditorScale scale);
    // The editor's copy of a value; 0 beyond the description's parameter count.
    float shownValue(unsigned index) const;
    // Delivers changed values and repaints after a finished MIDI learn. Window thread.
    void poll();

private:
    void takeLock() noexcept;
    bool tryLock() noexcept;
    void releaseLock() noexcept;
    void destroyWindow() noexcept;
    // This editor's choice, else the settings file's, else the system's for parent.
    EditorScale preferredScale(Platform::NativeWindow parent, bool askSystem);
    void applyRect(EditorScale scale);
    void resizeTo(EditorScale scale);
    void rebuild();

    PlugCore::Plug* plugin;
    const EditorDesc* desc;
    IEditBuilder* builder;
    PlugFrame* frame = nullptr;           // owned by the window wrapper
    std::atomic<std::int32_t> lock{0};    // guards frame: 0 free, 1 taken
    std::unique_ptr<std::uint8_t[]> extra;
    ERect rect;
    std::unique_ptr<float[]> values;
    Winwrapper* window = nullptr;         // the wrapper until its window is destroyed; owns itself
    std::atomic<bool> learnEnded{false};  // set by the audio thread, consumed by poll
    // The thread of the open window, readable from the audio thread.
    std::atomic<std::thread::id> windowThread{};
    bool hostIdles = false;  // the host has called effEditIdle
    EditorScale currentScale = EditorScale::Percent100;
    std::optional<EditorScale> choice;      // made in this editor, over the settings
    double systemFactor = 0.0;              // the system's scale last read; 0 before
    EditorScale pendingScale = EditorScale::Percent100;  // for calledLater
    std::string unkeptChoice;               // the message of a choice the file could not keep
};

}  // namespace Zarvex
