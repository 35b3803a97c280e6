// Images for the rows whose schemes read content of their own in the image (a boot block's
// signature, per-sector codes in the spare areas, loader tables, template pages): a generated
// random image cannot pass their jobs, a customer's image would. Each is a pseudo-random
// image with that content written in, whole pages (main area, then spare area) as the host
// holds them. A row's job file names its image as {"file": "<stem>.img"}; the library pass
// writes the file beside a copy of the job before it runs it, `lm_bench --make-image STEM
// FOLDER` writes it for a job run by hand.
#pragma once
#include <string>

namespace bench {

// Whether the row `stem` has an image of its own.
bool HasImage(const std::string& stem);

// Writes the image of row `stem` (for the device and settings of its job file) to `path`;
// false with `why` set when it cannot.
bool MakeImage(const std::string& stem, const std::string& path, std::string* why);

}  // namespace bench
