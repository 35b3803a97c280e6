// The job's image: the bytes the host holds at the start of its image buffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Job.h"

namespace progsim {

// The image of the job, in the layout of the host image (whole pages, main area then spare
// area). Random images have pseudo-random main areas and erased (0xFF) spare areas, as a
// real image keeps its factory-mark bytes erased; the bytes come from SplitMix64 seeded with
// the job's seed, one value per eight main-area bytes, least significant byte first, the
// spare areas skipped. Throws JobError when a file image cannot be read or no longer fits the
// device's user area. The result's capacity holds at least `capacity` bytes, so that it can
// grow to the host's image buffer without a copy.
std::vector<std::uint8_t> build_image(const ImageSpec& spec, const DeviceGeometry& dev,
                                      std::size_t capacity = 0);

}  // namespace progsim
