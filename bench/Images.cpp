#include "Images.h"

namespace bench {

bool HasImage(const std::string& stem) {
    (void)stem;
    return false;
}

bool MakeImage(const std::string& stem, const std::string& path, std::string* why) {
    (void)path;
    *why = "no image generator for " + stem;
    return false;
}

}  // namespace bench
