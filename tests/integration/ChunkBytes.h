// Preset chunks byte by byte: a writer for hand-made chunks and a reader that
// splits the plug-in's own chunks into their records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace integration {

// Builds preset chunks record by record and takes them apart again. Both directions share one
// layout: an 8-byte header, then records whose leading tag alone decides their length. The writer
// appends in call order, splitChunk walks from tag to tag, and bindingsOf filters its result. A
// changed record size must be changed in the writer's method and in the matching case of
// splitChunk.
enum ChunkTag : std::uint8_t { kValueTag = 0, kBindingTag = 1, kProgramTag = 2, kCurrentTag = 3, kProductTag = 4 };

class ChunkWriter {
public:
    explicit ChunkWriter(std::int16_t version = 5, std::uint16_t reserved = 0) {
        bytes_ = {0x75, 0x3D, 0x8C, 0x28};
        put16(static_cast<std::uint16_t>(version));
        put16(reserved);
    }
    ChunkWriter& product(const std::string& name) {
        bytes_.push_back(kProductTag);
        putText(name, 31);
        return *this;
    }
    ChunkWriter& value(std::uint8_t index, std::uint16_t stored) {
        bytes_.push_back(kValueTag);
        bytes_.push_back(index);
        put16(stored);
        return *this;
    }
    ChunkWriter& binding(std::uint8_t index, std::uint16_t key) {
        bytes_.push_back(kBindingTag);
        bytes_.push_back(index);
        put16(key);
        return *this;
    }
    ChunkWriter& program(std::uint8_t number, const std::string& name) {
        bytes_.push_back(kProgramTag);
        bytes_.push_back(number);
        putText(name, 24);
        return *this;
    }
    ChunkWriter& current(std::uint8_t number) {
        bytes_.push_back(kCurrentTag);
        bytes_.push_back(number);
        return *this;
    }
    // The reference points into the writer, so copy the bytes if they must outlive it, as after a
    // chain on a temporary.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
    void put16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Always appends exactly field bytes: longer text is cut, shorter text padded with zeros. A
    // name that fills the field has no terminating NUL.
    void putText(const std::string& text, std::size_t field) {
        for (std::size_t i = 0; i < field; ++i) bytes_.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    std::vector<std::uint8_t> bytes_;
};

struct ChunkRecord {
    std::uint8_t tag = 0;
    std::uint8_t index = 0;      // parameter index or program number
    std::uint16_t value = 0;     // stored value or controller key
    std::string name;            // program or product name, up to its first NUL
};

// The records behind the 8-byte header; false when a record is cut short or
// carries an unknown tag.
inline bool splitChunk(const std::vector<std::uint8_t>& bytes, std::vector<ChunkRecord>& records) {
    records.clear();
    // Only the header's length is checked, not its contents; a chunk of exactly 8 bytes gives true
    // and no records.
    std::size_t pos = 8;
    if (bytes.size() < pos) return false;
    while (pos < bytes.size()) {
        ChunkRecord r;
        r.tag = bytes[pos];
        // Bytes left after the tag; the loop condition keeps this from wrapping below zero.
        const std::size_t rest = bytes.size() - pos - 1;
        const std::uint8_t* body = bytes.data() + pos + 1;
        auto text = [&](const std::uint8_t* from, std::size_t field) {
            // The bound is tested before the byte is read, since a full field has no NUL to stop
            // at.
            std::size_t n = 0;
            while (n < field && from[n] != 0) ++n;
            return std::string(reinterpret_cast<const char*>(from), n);
        };
        switch (r.tag) {
            case kValueTag:
            case kBindingTag:
                if (rest < 3) return false;
                r.index = body[0];
                r.value = static_cast<std::uint16_t>(body[1] | (body[2] << 8));
                pos += 4;
                break;
            case kProgramTag:
                if (rest < 25) return false;
                r.index = body[0];
                r.name = text(body + 1, 24);
                // Tag, number and 24 name bytes: 1 + 1 + 24 = 26.
                pos += 26;
                break;
            case kCurrentTag:
                if (rest < 1) return false;
                r.index = body[0];
                pos += 2;
                break;
            case kProductTag:
                if (rest < 31) return false;
                r.name = text(body, 31);
                pos += 32;
                break;
            default:
                // An unknown tag gives no length to skip by. Records split before it stay in the
                // list.
                return false;
        }
        records.push_back(r);
    }
    return true;
}

// The binding records of a chunk, in order.
inline std::vector<std::pair<int, std::uint16_t>> bindingsOf(const std::vector<std::uint8_t>& chunk) {
    std::vector<ChunkRecord> records;
    std::vector<std::pair<int, std::uint16_t>> out;
    // Real indices come from a byte, 0 to 255, so -1 marks failure apart from an empty list.
    if (!splitChunk(chunk, records)) return {{-1, 0}};  // never equal to a real list
    for (const ChunkRecord& r : records)
        if (r.tag == kBindingTag) out.emplace_back(r.index, r.value);
    return out;
}

}  // namespace integration
