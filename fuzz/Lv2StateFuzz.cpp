// libFuzzer target: the LV2 state restore with random bytes as the bank blob.
// The first byte steers: bit 0 gives the blob the chunk type, else a string
// type. Never a crash, no question asked, and a blob the chunk reader would
// not take whole loads nothing: the state saved afterwards is the one before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "fuzz/FuzzSupport.h"
#include "lv2/StateBlob.h"
#include "lv2/Uris.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

std::vector<std::string> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return LV2_URID(i + 1);
    uris.emplace_back(uri);
    return LV2_URID(uris.size());
}

struct Blob {
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
};

LV2_State_Status store(LV2_State_Handle h, std::uint32_t, const void* value, std::size_t size, std::uint32_t type,
                       std::uint32_t) {
    auto* b = static_cast<Blob*>(h);
    b->type = type;
    b->bytes.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
    return LV2_STATE_SUCCESS;
}

const void* retrieve(LV2_State_Handle h, std::uint32_t, std::size_t* size, std::uint32_t* type,
                     std::uint32_t* flags) {
    const auto* b = static_cast<const Blob*>(h);
    *size = b->bytes.size();
    *type = b->type;
    *flags = LV2_STATE_IS_POD;
    return b->bytes.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FuzzSupport::isolateUserFolder();
    // A question would mean a blob reached the reader unchecked: No stops it, and the check below sees it.
    FuzzSupport::answerQuestions(false);
    LV2_URID_Map map{nullptr, mapUri};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const LV2_Descriptor* d = lv2_descriptor(0);
    LV2_Handle h = d->instantiate(d, 48000.0, "", features);
    if (!h) std::abort();
    const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));

    Blob before, after, damaged;
    if (state->save(h, store, &before, 0, features) != LV2_STATE_SUCCESS) std::abort();
    damaged.type = (data[0] & 1) ? mapUri(nullptr, LV2_ATOM__Chunk) : mapUri(nullptr, LV2_ATOM__String);
    damaged.bytes.assign(data + 1, data + size);
    const LV2_State_Status status = state->restore(h, retrieve, &damaged, 0, features);
    const bool loadable = (data[0] & 1) && Lv2::isLoadableChunk(damaged.bytes.data(), damaged.bytes.size(),
                                                                 "Brisolen Caverns");
    if ((status == LV2_STATE_SUCCESS) != loadable) std::abort();
    if (state->save(h, store, &after, 0, features) != LV2_STATE_SUCCESS) std::abort();
    if (!loadable && after.bytes != before.bytes) std::abort();

    // The plug-in runs on whatever was restored.
    float in[64] = {0.5f}, outL[64], outR[64];
    d->connect_port(h, Lv2::kPortInLeft, in);
    d->connect_port(h, Lv2::kPortInRight, in);
    d->connect_port(h, Lv2::kPortOutLeft, outL);
    d->connect_port(h, Lv2::kPortOutRight, outR);
    d->activate(h);
    d->run(h, 64);
    d->deactivate(h);
    d->cleanup(h);
    return 0;
}
