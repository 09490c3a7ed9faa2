// Zarvex::PlugEditVST: the plug-in's VST editor. Opens the window wrapper,
// the frame and the product's controls in the host's window, keeps the
// editor's copy of every parameter value, and takes the core's change
// notifications. Lives as long as the plug-in, which deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "core/Plug.h"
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

    // Window thread, through the poll. false when busy; the value then comes again.
    bool valueChanged(std::int32_t index, float value) override;
    // Audio thread: never blocks and calls no system function.
    void learnDone(std::int32_t index) override;

    PlugCore::Plug* plug() const { return plugin; }
    const EditorDesc& description() const { return *desc; }
    // The size the editor opens at and answers effEditGetRect with.
    EditorScale scale() const { return currentScale; }
    // Sets the size of the next opening and of effEditGetRect's answer.
    void setScale(EditorScale scale);
    // A vendor-specific request (kSizeRequestIndex, percentage) taken as
    // setScale; false, changing nothing, for any other index or value.
    bool takeSizeRequest(VstInt32 index, VstIntPtr value);
    // The editor's copy of a value; 0 beyond the description's parameter count.
    float shownValue(unsigned index) const;
    // Delivers changed values and repaints after a finished MIDI learn. Window thread.
    void poll();

private:
    void takeLock() noexcept;
    bool tryLock() noexcept;
    void releaseLock() noexcept;
    void destroyWindow() noexcept;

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
};

}  // namespace Zarvex
