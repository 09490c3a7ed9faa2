// The audio thread processes while other threads automate, load and save
// state, switch programs, learn and poll, and open and close the editor.
// The shared values are relaxed atomics by design, so the thread sanitizer
// build must find nothing here; the checks find torn, lost or unsafe values.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

#include "reverb/Reverb.h"
#include "tests/TestSupport.h"
#include "tests/core/EventList.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/PlugEditVST.h"

namespace {

constexpr int kBlockSize = 256;

std::atomic<long> automations{0};

// Any thread may call back; the answers are fixed, nothing is recorded.
VstIntPtr threadSafeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    static const VstTimeInfo time = [] {
        VstTimeInfo t{};
        t.tempo = 128.0;
        t.ppqPos = 1.0;
        t.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
        return t;
    }();
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&time);
    case audioMasterAutomate: automations.fetch_add(1, std::memory_order_relaxed); return 0;
    default: return 0;
    }
}

std::unique_ptr<Reverb> startedReverb() {
    auto reverb = std::make_unique<Reverb>(&threadSafeHost);
    reverb->setSampleRate(44100.0f);
    reverb->setBlockSize(kBlockSize);
    reverb->resume();
    return reverb;
}

// The host's audio thread: every path, calls of several lengths (one longer
// than the block size), MIDI on learnable and bound controllers, notes,
// pitch bend and all sound off, until told to stop.
class AudioThread {
public:
    explicit AudioThread(Reverb& reverb, std::vector<std::vector<Midi>> lists = defaultLists())
        : reverb(reverb) {
        for (const auto& l : lists) events.push_back(std::make_unique<EventList>(l));
        thread = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }
    void stop() {
        stopping.store(true);
        if (thread.joinable()) thread.join();
    }
    long calls() const { return done.load(); }
    bool finite() const { return allFinite.load(); }
    // Waits until at least n more calls ran.
    void await(long n) const {
        const long target = done.load() + n;
        while (done.load() < target) std::this_thread::yield();
    }

    static std::vector<std::vector<Midi>> defaultLists() {
        std::vector<std::vector<Midi>> lists;
        for (std::uint8_t cc = 20; cc < 28; ++cc)
            lists.push_back({{0, 0x90, 64, 80}, {3, static_cast<std::uint8_t>(0xB0 | (cc & 15)), cc, 99},
                             {100, 0xE0, 5, 80}, {200, 0x80, 64, 0}});
        lists.push_back({{10, 0xB0, 120, 0}, {11, 0xB0, 123, 0}});
        return lists;
    }

private:
    void run() {
        const int lengths[] = {kBlockSize, 64, 1, kBlockSize + 44, 0, 200};
        std::vector<float> f(4 * 1024, 0.1f);
        std::vector<double> d(4 * 1024, 0.1);
        float* fp[4] = {f.data(), f.data() + 1024, f.data() + 2048, f.data() + 3072};
        double* dp[4] = {d.data(), d.data() + 1024, d.data() + 2048, d.data() + 3072};
        for (long n = 0; !stopping.load(); ++n) {
            const int frames = lengths[n % 6];
            if (n % 2 == 0 && !events.empty()) reverb.processEvents(events[static_cast<std::size_t>(n / 2) % events.size()]->list());
            switch (n % 3) {
            case 0: reverb.processReplacing(fp, fp + 2, frames); break;
            case 1: reverb.processDoubleReplacing(dp, dp + 2, frames); break;
            default: reverb.process(fp, fp + 2, frames); break;
            }
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(fp[2][i]) || !std::isfinite(dp[3][i])) allFinite.store(false);
            // The accumulating path would grow the outputs without end.
            if (n % 3 == 2)
                for (int i = 0; i < frames; ++i) fp[2][i] = fp[3][i] = 0.0f;
            done.fetch_add(1);
        }
    }

    Reverb& reverb;
    std::vector<std::unique_ptr<EventList>> events;
    std::atomic<bool> stopping{false};
    std::atomic<long> done{0};
    std::atomic<bool> allFinite{true};
    std::thread thread;
};

// Values writer j stores into parameter j: k/4096 + j/2^20, exact floats,
// whose lowest bits name the writer. A torn or foreign value fails the test.
float mark(int writer, int k) { return static_cast<float>(k % 4096) / 4096.0f + static_cast<float>(writer) / 1048576.0f; }
bool isMark(int writer, float v) {
    const double scaled = static_cast<double>(v) * 1048576.0;
    return scaled == std::floor(scaled) && static_cast<long>(scaled) % 256 == writer;
}

TEST(Concurrency, ParameterValuesAreNeitherTornNorLost) {
    auto reverb = startedReverb();
    AudioThread audio(*reverb, {});
    constexpr int kWrites = 20000;
    std::atomic<bool> foreign{false};
    std::vector<std::thread> writers;
    for (int j = 0; j < Reverb::kParamCount; ++j)
        writers.emplace_back([&, j] {
            for (int k = 0; k < kWrites; ++k) {
                reverb->setParameter(j, mark(j, k * 7 + 1));
                const float seen = reverb->getParameter((j + 1) % Reverb::kParamCount);
                // The first reads may still find the factory value.
                if (!isMark((j + 1) % Reverb::kParamCount, seen) &&
                    seen != reverb->program(0).values[(j + 1) % Reverb::kParamCount])
                    foreign.store(true);
            }
        });
    for (std::thread& w : writers) w.join();
    // The engine compares at the start of each call: two calls later it has seen the last values.
    audio.await(2);
    audio.stop();
    EXPECT_FALSE(foreign.load());
    for (int j = 0; j < Reverb::kParamCount; ++j) {
        SCOPED_TRACE(j);
        const float last = mark(j, (kWrites - 1) * 7 + 1);
        EXPECT_EQ(reverb->getParameter(j), last);
        EXPECT_EQ(reverb->param(j).cookedValue, last) << "the engine never saw the last value";
    }
    EXPECT_TRUE(audio.finite());
}

// Chunks, programs, names, the defaults file and automation on their threads
// while the audio thread runs and learning binds controllers.
TEST(Concurrency, StateChangesWhileProcessing) {
    TestSupport::MessageBoxRecorder boxes;
    auto reverb = startedReverb();
    AudioThread audio(*reverb);
    std::atomic<bool> badChunk{false};
    std::thread state([&] {
        for (int n = 0; n < 3000; ++n) {
            void* data = nullptr;
            const bool program = n % 2 == 1;
            const VstInt32 size = reverb->getChunk(&data, program);
            std::vector<std::uint8_t> copy(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
            if (size < 72) badChunk.store(true);
            reverb->setProgram(n % Reverb::kProgramCount);
            char name[] = "Threaded";
            reverb->setProgramName(name);
            reverb->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), program);
            char text[64];
            reverb->getProgramName(text);
            if (n % 500 == 0) {
                reverb->saveDefaults();
                reverb->loadFactoryBank();
                reverb->loadDefaults();
            }
        }
    });
    std::thread automation([&] {
        char text[64];
        for (int n = 0; n < 300000; ++n) {
            reverb->setParameter(n % Reverb::kParamCount, static_cast<float>(n % 101) / 100.0f);
            reverb->getParameterDisplay((n + 3) % Reverb::kParamCount, text);
        }
    });
    std::thread editor([&] {
        auto* edit = dynamic_cast<Zarvex::PlugEditVST*>(reverb->getEditor());
        for (int n = 0; n < 20000; ++n) {
            const int index = n % Reverb::kParamCount;
            if (n % 3 == 0) reverb->beginLearn(index);
            if (n % 7 == 0) reverb->cancelLearn();
            if (n % 11 == 0) reverb->unlearn(index);
            reverb->isLearning(index);
            reverb->getMidiKey(index);
            if (edit && n % 10 == 0) edit->poll();
        }
    });
    state.join();
    automation.join();
    editor.join();
    audio.await(2);
    audio.stop();
    EXPECT_GT(audio.calls(), 0);
    EXPECT_TRUE(audio.finite());
    EXPECT_FALSE(badChunk.load());
    EXPECT_TRUE(boxes.calls().empty()) << boxes.calls()[0].text;
    for (int i = 0; i < Reverb::kParamCount; ++i) {
        const float v = reverb->getParameter(i);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
    }
    for (int p = 0; p < Reverb::kProgramCount; ++p)
        EXPECT_NE(std::memchr(reverb->program(p).name, 0, PlugCore::kProgramNameSize), nullptr);
}

// An editor whose learnDone, on the audio thread, waits for the window
// thread to make a new request while the controller is being bound.
class InterruptingEditor : public AEffEditor, public PlugCore::IParamNotify {
public:
    InterruptingEditor(AudioEffect* effect, std::function<void()> during) : AEffEditor(effect), during(std::move(during)) {}
    bool valueChanged(std::int32_t, float) override { return true; }
    void learnDone(std::int32_t index) override {
        bound.store(index);
        during();
    }
    std::function<void()> during;
    std::atomic<std::int32_t> bound{-1};
};

TEST(Concurrency, ALearnRequestMadeWhileAControllerIsBoundSurvives) {
    struct Case {
        const char* what;
        int second;      // the request the window thread makes meanwhile; -1 cancels
        int armedAfter;  // what must be armed when the call returns
    };
    const Case cases[] = {
        {"another parameter", 5, 5},
        {"a cancel", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reverb = startedReverb();
        std::mutex m;
        std::condition_variable cv;
        bool asked = false, answered = false;
        // The window thread makes its request when the audio thread is inside the binding.
        std::thread window([&] {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return asked; });
            if (c.second >= 0)
                reverb->beginLearn(c.second);
            else
                reverb->cancelLearn();
            answered = true;
            cv.notify_all();
        });
        auto* editor = new InterruptingEditor(reverb.get(), [&] {
            std::unique_lock<std::mutex> lock(m);
            asked = true;
            cv.notify_all();
            cv.wait(lock, [&] { return answered; });
        });
        AEffEditor* own = reverb->getEditor();
        reverb->setEditor(editor);
        delete own;

        reverb->beginLearn(2);
        EventList events({{0, 0xB0, 7, 127}});
        reverb->processEvents(events.list());
        float in[2][8] = {}, out[2][8] = {};
        float* ins[2] = {in[0], in[1]};
        float* outs[2] = {out[0], out[1]};
        std::thread audio([&] { reverb->processReplacing(ins, outs, 8); });
        audio.join();
        window.join();

        EXPECT_EQ(editor->bound.load(), 2);
        EXPECT_EQ(reverb->getMidiKey(2), static_cast<std::int16_t>(0xB007));
        for (int i = 0; i < Reverb::kParamCount; ++i)
            EXPECT_EQ(reverb->isLearning(i), i == c.armedAfter) << "parameter " << i;
    }
}

// Requests made while the audio thread binds controllers all the time: each
// one ends bound, none is cleared without a binding.
TEST(Concurrency, LearnRequestsAreNeverLost) {
    auto reverb = startedReverb();
    std::vector<std::vector<Midi>> lists;
    for (std::uint8_t cc = 20; cc < 90; ++cc) lists.push_back({{0, 0xB0, cc, 64}, {1, 0xB0, static_cast<std::uint8_t>(cc + 1), 64}});
    AudioThread audio(*reverb, lists);
    for (int n = 0; n < 2000; ++n) {
        const int first = n % Reverb::kParamCount, second = (n + 3) % Reverb::kParamCount;
        reverb->unlearn(first);
        reverb->unlearn(second);
        reverb->beginLearn(first);
        if (n % 2) reverb->beginLearn(second);  // replaces the first request, or follows its binding
        const int last = n % 2 ? second : first;
        while (reverb->isLearning(last)) std::this_thread::yield();
        ASSERT_NE(reverb->getMidiKey(last), PlugCore::kNoMidiKey) << "request " << n << " was dropped unbound";
    }
    audio.stop();
}

// The editor opens, idles and closes on its own thread while the audio thread
// processes (learning reaches it from there) and automation goes on.
TEST(Concurrency, EditorOpensAndClosesWhileProcessing) {
    auto reverb = startedReverb();
    AudioThread audio(*reverb);
    std::atomic<bool> stopAutomation{false};
    std::thread automation([&] {
        for (int n = 0; !stopAutomation.load(); ++n) {
            reverb->setParameter(n % Reverb::kParamCount, static_cast<float>(n % 17) / 16.0f);
            if (n % 100 == 0) reverb->beginLearn(n % Reverb::kParamCount);
            std::this_thread::yield();
        }
    });
    bool shown = true;
    std::thread window([&] {
        WindowTest::EditorParent parent;
        if (!parent.ok()) {
            shown = false;
            return;
        }
        AEffect* effect = reverb->getAeffect();
        for (int n = 0; n < 12; ++n) {
            effect->dispatcher(effect, effEditOpen, 0, 0, parent.handle(), 0.0f);
            for (int i = 0; i < 5; ++i) {
                effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
                WindowTest::pump(0);
            }
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            WindowTest::pump(0);
        }
    });
    window.join();
    stopAutomation.store(true);
    automation.join();
    audio.await(2);
    audio.stop();
    if (!shown) GTEST_SKIP() << "no display for the editor";
    EXPECT_TRUE(audio.finite());
    EXPECT_GT(audio.calls(), 0);
}

}  // namespace
