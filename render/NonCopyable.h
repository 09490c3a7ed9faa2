// Base of the rendering layer's objects that own GL resources or are shared by
// pointer: no copies, destroyed through the base.
#pragma once

namespace DXBlit {

class NonCopyable {
public:
    NonCopyable() = default;
    virtual ~NonCopyable() = default;
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace DXBlit
