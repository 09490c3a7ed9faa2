// Our plug-in beside other reverb plug-ins, each loaded through the test host
// and timed the same way in the same run: single-precision calls of stereo
// noise, interleaved rounds (the order rotated each round), the median of the
// rounds. Then our per-call and per-event costs over block sizes, beside
// those of the plug-ins named with --per-block (an older build of ours).
// Usage: brisolen_peers [--rounds N] [--rate HZ] [--block N] [--seconds S]
//                       [--per-block NAME]... OURS.so [NAME=PEER.so]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "reverb/EnginePaths.h"
#include "tools/host/TestHost.h"

namespace {

struct Options {
    int rounds = 21;
    float rate = 48000.0f;
    int block = 512;
    double secondsPerRound = 1.0;  // of audio, per plug-in and round
    std::vector<std::string> perBlock;  // plug-ins timed per block size beside ours
};

struct Signal {
    Signal(int frames, unsigned seed) : left(frames), right(frames), outL(frames), outR(frames) {
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
        for (int i = 0; i < frames; ++i) {
            left[i] = uniform(generator);
            right[i] = uniform(generator);
        }
    }
    std::vector<float> left, right, outL, outR;
};

struct Plugin {
    std::string name, path;
    std::unique_ptr<vsthost::TestHost> host;
    std::vector<double> nsPerFrame;  // one per round
};

bool start(Plugin& p, float rate, int block) {
    p.host = std::make_unique<vsthost::TestHost>();
    // Older plug-ins export only the entry's first name, "main".
    const bool loaded = p.host->loadLibrary(p.path) &&
                        (p.host->instantiate("VSTPluginMain") || p.host->instantiate("main"));
    if (!loaded) {
        std::fprintf(stderr, "%s: %s\n", p.name.c_str(), p.host->error().c_str());
        p.host.reset();
        return false;
    }
    vsthost::TestHost& h = *p.host;
    h.open();
    h.setSampleRate(rate);
    h.setBlockSize(block);
    h.resume();
    h.startProcess();
    return true;
}

// Processes `frames` frames in calls of `block`, each after `events` MIDI
// events spread over the call; returns nanoseconds per frame.
double timeRun(vsthost::TestHost& h, Signal& s, int block, long frames, int events) {
    std::vector<vsthost::MidiEvent> list;
    for (int e = 0; e < events; ++e)
        list.push_back({VstInt32(e * block / events), 0xB0, 1, std::uint8_t(e * 8)});  // mod wheel, unbound
    const long calls = (frames + block - 1) / block;
    const auto t0 = std::chrono::steady_clock::now();
    for (long c = 0; c < calls; ++c) {
        const int offset = int((c * block) % (long(s.left.size()) - block + 1));
        float* in[2] = {s.left.data() + offset, s.right.data() + offset};
        float* out[2] = {s.outL.data(), s.outR.data()};
        if (events) h.processEvents(list);
        h.processReplacing(in, out, block);
    }
    const auto t1 = std::chrono::steady_clock::now();
    h.clearCalls();  // the host's record of callbacks would grow without end
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(calls * block);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<Plugin> plugins;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rate" && i + 1 < argc) {
            o.rate = float(std::atof(argv[++i]));
        } else if (a == "--block" && i + 1 < argc) {
            o.block = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--seconds" && i + 1 < argc) {
            o.secondsPerRound = std::atof(argv[++i]);
        } else if (a == "--per-block" && i + 1 < argc) {
            o.perBlock.push_back(argv[++i]);
        } else {
            const std::size_t eq = a.find('=');
            Plugin p;
            p.name = eq != std::string::npos ? a.substr(0, eq) : plugins.empty() ? "Brisolen Caverns" : a;
            p.path = eq == std::string::npos ? a : a.substr(eq + 1);
            plugins.push_back(std::move(p));
        }
    }
    if (plugins.empty()) {
        std::fprintf(stderr, "usage: brisolen_peers [--rounds N] [--rate HZ] [--block N] [--seconds S] [--per-block NAME]... "
                             "OURS.so [NAME=PEER.so]...\n");
        return 2;
    }
    std::vector<Plugin*> live;
    for (Plugin& p : plugins)
        if (start(p, o.rate, o.block)) live.push_back(&p);
    if (live.empty() || live[0] != &plugins[0]) {
        std::fprintf(stderr, "brisolen_peers: our plug-in did not load\n");
        return 1;
    }

    Signal signal(1 << 16, 7);
    const long frames = long(o.secondsPerRound * o.rate);
    for (Plugin* p : live) timeRun(*p->host, signal, o.block, frames, 0);  // warm-up
    for (int r = 0; r < o.rounds; ++r)
        for (std::size_t k = 0; k < live.size(); ++k) {
            Plugin& p = *live[(k + std::size_t(r)) % live.size()];
            p.nsPerFrame.push_back(timeRun(*p.host, signal, o.block, frames, 0));
        }

    std::printf("CPU: %s; our engine path: %s\n", BenchSupport::cpuModel().c_str(), enginePathName(fastestEnginePath()));
    std::printf("%.0f Hz, block %d, stereo noise, single precision, %d interleaved rounds of %.2f s of audio, medians\n\n",
                double(o.rate), o.block, o.rounds, o.secondsPerRound);
    std::printf("| plug-in | ns/frame | real-time factor | time / ours |\n|---|---|---|---|\n");
    const double ours = median(live[0]->nsPerFrame);
    for (Plugin* p : live) {
        const double ns = median(p->nsPerFrame);
        std::printf("| %s | %.1f | %.0f | %.2f |\n", p->name.c_str(), ns, 1e9 / (ns * double(o.rate)), ns / ours);
    }

    // Our cost per call and per MIDI event, and that of the --per-block
    // plug-ins: per block size, interleaved rounds of 0 and 16 events per call.
    std::vector<Plugin*> timed{live[0]};
    for (const std::string& name : o.perBlock)
        for (Plugin* p : live)
            if (p->name == name && p != live[0]) timed.push_back(p);
    std::printf("\nThrough the host, per block size (%d interleaved rounds, medians):\n\n", o.rounds);
    std::printf("| plug-in | block | ns/frame, 0 events | ns/call, 0 events | ns/frame, 16 events | ns per event |\n"
                "|---|---|---|---|---|---|\n");
    for (int block = 32; block <= 4096; block *= 2) {
        std::vector<std::vector<double>> quiet(timed.size()), busy(timed.size());
        for (Plugin* p : timed) {
            p->host->suspend();
            p->host->setBlockSize(block);
            p->host->resume();
            timeRun(*p->host, signal, block, frames, 16);
        }
        for (int r = 0; r < o.rounds; ++r)
            for (std::size_t k = 0; k < timed.size(); ++k) {
                const std::size_t i = (k + std::size_t(r)) % timed.size();
                quiet[i].push_back(timeRun(*timed[i]->host, signal, block, frames, 0));
                busy[i].push_back(timeRun(*timed[i]->host, signal, block, frames, 16));
            }
        for (std::size_t i = 0; i < timed.size(); ++i) {
            const double q = median(quiet[i]), b = median(busy[i]);
            std::printf("| %s | %d | %.1f | %.0f | %.1f | %.0f |\n", timed[i]->name.c_str(), block, q, q * block, b,
                        (b - q) * block / 16.0);
        }
    }
    for (Plugin* p : live) {
        p->host->stopProcess();
        p->host->suspend();
        p->host->close();
    }
    return 0;
}
