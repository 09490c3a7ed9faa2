// Takes values from the front of a fuzzer's input; zeros once it runs out,
// so every input, however short, is a complete run.
#pragma once

#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::uint8_t u8() { return pos < size ? data[pos++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    // A parameter value: mostly within 0..1, a few outside and not a number.
    float value() {
        const std::uint16_t v = u16();
        if (v == 0xFFFF) return __builtin_nanf("");
        if (v >= 0xFFF0) return (v & 1) ? -2.0f : 3.0f;
        return static_cast<float>(v) / 65519.0f;
    }
    bool empty() const { return pos >= size; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
