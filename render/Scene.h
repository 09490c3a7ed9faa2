// Something that draws itself into a Context for one frame.
#pragma once

namespace DXBlit {

class Context;

class Scene {
public:
    virtual ~Scene() = default;
    // Called by Device::render with the device's context current; may throw Exception.
    virtual void draw(Context& context) = 0;
};

}  // namespace DXBlit
