// Read-only data linked into the plug-in, found by type and name
// ("FXB"/"FactoryBank", ...). The bytes live as long as the module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

struct Resource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// false when the module has no such resource.
bool findResource(const char* type, const char* name, Resource& out);

}  // namespace Platform
