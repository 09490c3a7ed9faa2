// Base for objects that own resources and must not be duplicated.
#pragma once

namespace Zarvex {

class NoCopy {
public:
    NoCopy(const NoCopy&) = delete;
    NoCopy& operator=(const NoCopy&) = delete;

protected:
    NoCopy() = default;
    ~NoCopy() = default;
};

}  // namespace Zarvex
