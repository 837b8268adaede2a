#pragma once
// What a device tells of itself when a master reads its identification (function 43, MEI
// type 14). The objects 0 to 2 are the basic ones every device answers, 3 to 6 the regular
// ones, answered when they are not empty, and 128 to 255 the extended ones a device adds.
#include <cstdint>
#include <map>
#include <string>

struct TDeviceIdentity {
    std::string VendorName {}; ///< object 0
    std::string ProductCode {}; ///< object 1
    std::string MajorMinorRevision {}; ///< object 2
    std::string VendorUrl {}; ///< object 3
    std::string ProductName {}; ///< object 4
    std::string ModelName {}; ///< object 5
    std::string UserApplicationName {}; ///< object 6
    std::map<uint8_t, std::string> Extended {}; ///< objects 128 to 255

    bool operator==(const TDeviceIdentity&) const = default;
};
