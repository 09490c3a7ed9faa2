#include "ui/PlugEditVST.h"

#include <cstdio>
#include <thread>

#include "core/UserFiles.h"
#include "platform/DisplayScale.h"
#include "platform/MessageBox.h"
#include "ui/EditorSettings.h"
#include "ui/IEditBuilder.h"
#include "ui/PlugFrame.h"
#include "ui/Winwrapper.h"

namespace Zarvex {

PlugEditVST::PlugEditVST(PlugCore::Plug* plug, IEditBuilder* builder, const EditorDesc* desc)
    : AEffEditor(plug), plugin(plug), desc(desc), builder(builder) {
    // The size is chosen when the host first asks for it or opens.
    applyRect(EditorScale::Percent100);
    values.reset(new float[desc->parameterCount]);
    for (std::uint32_t i = 0; i < desc->parameterCount; ++i)
        values[i] = plug->getParameter(static_cast<VstInt32>(i));
    if (desc->extraBytes) extra.reset(new std::uint8_t[desc->extraBytes]());
    plug->setEditor(this);
}

PlugEditVST::~PlugEditVST() {
    close();
    destroyWindow();
}

// open and close may run on a host thread other than the window's poll; the
// audio thread never waits here (it only tries once).
void PlugEditVST::takeLock() noexcept {
    while (lock.exchange(1, std::memory_order_acquire) != 0) std::this_thread::yield();
}

bool PlugEditVST::tryLock() noexcept { return lock.exchange(1, std::memory_order_acquire) == 0; }

void PlugEditVST::releaseLock() noexcept { lock.store(0, std::memory_order_release); }

bool PlugEditVST::getRect(ERect** out) {
    if (!out) return false;
    // While closed the answer follows the settings file, which another
    // instance may have changed; the system is asked once, not at each call.
    if (!isOpen()) applyRect(preferredScale(0, systemFactor <= 0.0));
    *out = &rect;
    return true;
}

void PlugEditVST::setScale(EditorScale scale) {
    choice = scale;
    if (!isOpen()) applyRect(scale);
}

EditorScale PlugEditVST::preferredScale(Platform::NativeWindow parent, bool askSystem) {
    if (choice) return *choice;
    const EditorSettings settings = readEditorSettings(plugin->getProductName());
    if (settings.scale) return *settings.scale;
    if (askSystem) systemFactor = Platform::displayScaleFactor(parent);
    return chooseEditorScale(std::nullopt, systemFactor);
}

void PlugEditVST::applyRect(EditorScale scale) {
    currentScale = scale;
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(scaled(static_cast<int>(desc->height), scale));
    rect.right = static_cast<VstInt16>(scaled(static_cast<int>(desc->width), scale));
}

bool PlugEditVST::takeSizeRequest(VstInt32 index, VstIntPtr value) {
    if (index != kSizeRequestIndex) return false;
    for (EditorScale scale : kEditorScales)
        if (value == percentOf(scale)) {
            setScale(scale);
            return true;
        }
    return false;
}

bool PlugEditVST::open(void* parentWindow) {
    takeLock();
    if (isOpen()) {
        releaseLock();
        return true;
    }
    releaseLock();
    // A closed window the host has not destroyed yet (a host reopening into
    // the same parent): only one wrapper at a time reports to this editor.
    destroyWindow();

    // The parent's scale (its monitor's, on Windows) is known only now.
    const EditorScale opening = preferredScale(reinterpret_cast<Platform::NativeWindow>(parentWindow), true);

    takeLock();
    applyRect(opening);
    systemWindow = parentWindow;
    Winwrapper* wrapper = nullptr;
    try {
        wrapper = new Winwrapper(this, static_cast<unsigned>(rect.right), static_cast<unsigned>(rect.bottom),
                                 reinterpret_cast<Platform::NativeWindow>(parentWindow));
        window = wrapper;
        windowThread.store(std::this_thread::get_id());
        frame = new PlugFrame(wrapper, this);
        if (builder) builder->build(frame);
    } catch (...) {
        // Out of memory while building: what exists stays with the wrapper and
        // its window; the editor shows what was built.
    }
    PlugFrame* opened = frame;
    releaseLock();
    // The first tick may come at once; the lock must be free for valueChanged.
    if (wrapper && opened) wrapper->setTimerClient(opened);
    // Drawn at once for a host that has not called effEditIdle yet (it may
    // never do); otherwise by the host's next idle call, so that the opening
    // returns without waiting for the first frame.
    if (window && !hostIdles) window->refresh();
    return true;
}

void PlugEditVST::close() {
    takeLock();
    if (isOpen()) {
        if (window) window->editorClosing();
        frame = nullptr;
        systemWindow = nullptr;
    }
    releaseLock();
}

bool PlugEditVST::isOpen() const { return frame != nullptr; }

void PlugEditVST::idle() {
    hostIdles = true;
    if (window) window->refresh();
}

void PlugEditVST::hostChanged() noexcept {
    // Only the window's own thread may touch it, and open, close and the
    // window's destruction run there too.
    if (windowThread.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    if (window && !hostIdles) window->showChanges();
}

bool PlugEditVST::mayClose() { return true; }

void PlugEditVST::windowDestroyed() {
    if (isOpen()) close();
    window = nullptr;
    windowThread.store(std::thread::id());
}

void PlugEditVST::chooseScale(EditorScale scale) {
    choice = scale;
    const char* product = plugin->getProductName();
    EditorSettings settings = readEditorSettings(product);
    settings.scale = scale;
    const Platform::WriteResult kept = writeEditorSettings(product, settings);
    if (!kept.ok()) {
        char text[1536];
        std::snprintf(text, sizeof text,
                      "The editor size %d %% could not be kept for the next openings: \"%s\" could not be "
                      "written.\n%s\nThis editor keeps the size until the plug-in is closed.",
                      percentOf(scale), editorSettingsPath(product).c_str(), PlugCore::whyWriteFailed(kept).c_str());
        unkeptChoice = text;
    }
    pendingScale = scale;
    if (window)
        window->callOwnerLater();
    else
        calledLater();
}

void PlugEditVST::calledLater() {
    resizeTo(pendingScale);
    if (!unkeptChoice.empty()) {
        const std::string text = std::move(unkeptChoice);
        unkeptChoice.clear();
        Platform::showMessageBox(text.c_str(), plugin->getProductName(),
                                 Platform::kMbTaskModal | Platform::kMbIconWarning);
    }
}

void PlugEditVST::resizeTo(EditorScale scale) {
    if (!window || !isOpen() || scale == currentScale) return;
    Winwrapper* const before = window;
    const EditorScale old = currentScale;
    // effEditGetRect answers the new size while the host resizes.
    applyRect(scale);
    const bool accepted = plugin->sizeWindow(rect.right, rect.bottom);
    // The host closed, or closed and reopened, the editor in its answer: a
    // new window has the new size already; a later opening will have it.
    if (window != before || !isOpen()) return;
    if (!accepted) {
        applyRect(old);
        return;
    }
    rebuild();
}

void PlugEditVST::rebuild() {
    Winwrapper* const wrapper = window;
    wrapper->setTimerClient(nullptr);
    // A drag ends with its edit, which the host may answer by closing the editor.
    wrapper->editorClosing();
    if (window != wrapper || !isOpen()) return;
    takeLock();
    frame = nullptr;
    wrapper->deleteTree();
    wrapper->resize(static_cast<unsigned>(rect.right), static_cast<unsigned>(rect.bottom));
    try {
        frame = new PlugFrame(wrapper, this);
        if (builder) builder->build(frame);
    } catch (...) {
        // As at opening: the editor shows what was built.
    }
    PlugFrame* rebuilt = frame;
    releaseLock();
    if (rebuilt) wrapper->setTimerClient(rebuilt);
    wrapper->redraw();
}

void PlugEditVST::destroyWindow() noexcept {
    // Destroying the window tells windowDestroyed, which forgets it.
    if (window) window->destroyWindow();
    window = nullptr;
}

bool PlugEditVST::valueChanged(std::int32_t index, float value) {
    if (!tryLock()) return false;
    if (index >= 0 && static_cast<std::uint32_t>(index) < desc->parameterCount) values[index] = value;
    if (frame) frame->redraw();
    releaseLock();
    return true;
}

void PlugEditVST::learnDone(std::int32_t) {
    // The frame is not touched from here: the next tick repaints, so a
    // control's "..learning.." text goes within one timer period.
    learnEnded.store(true, std::memory_order_relaxed);
}

float PlugEditVST::shownValue(unsigned index) const { return index < desc->parameterCount ? values[index] : 0.0f; }

void PlugEditVST::poll() {
    plugin->pollChanges(this);
    if (learnEnded.exchange(false, std::memory_order_relaxed)) {
        takeLock();
        if (frame) frame->redraw();
        releaseLock();
    }
}

}  // namespace Zarvex
