#include "Image.h"

#include <algorithm>

namespace progsim {

namespace {

struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

}  // namespace

std::vector<std::uint8_t> build_image(const ImageSpec& spec, const DeviceGeometry& dev,
                                      std::size_t capacity) {
    std::vector<std::uint8_t> out;
    if (spec.kind != ImageSpec::File)
        out.reserve(std::max<std::size_t>(capacity, static_cast<std::size_t>(spec.bytes)));
    switch (spec.kind) {
        case ImageSpec::Fill:
            out.assign(static_cast<std::size_t>(spec.bytes), spec.fill);
            break;
        case ImageSpec::File: {
            std::string problem;
            const std::string bytes = read_regular_file(spec.path, dev.user_bytes(), &problem);
            if (!problem.empty()) throw JobError("job file: \"image.file\": " + problem);
            out.reserve(std::max(capacity, bytes.size()));
            out.assign(bytes.begin(), bytes.end());
            break;
        }
        case ImageSpec::Random: {
            out.assign(static_cast<std::size_t>(spec.bytes), 0xFF);
            SplitMix64 rng{spec.seed};
            const std::uint32_t page = dev.page_bytes();
            std::uint64_t value = 0;
            unsigned left = 0;
            for (std::size_t start = 0; start < out.size(); start += page) {
                // The main area of this page (the spare area stays erased).
                const std::size_t end = std::min<std::size_t>(start + dev.main_bytes, out.size());
                for (std::size_t i = start; i < end; ++i) {
                    if (left == 0) {
                        value = rng.next();
                        left = 8;
                    }
                    out[i] = static_cast<std::uint8_t>(value);
                    value >>= 8;
                    --left;
                }
            }
            break;
        }
    }
    return out;
}

}  // namespace progsim
