// Function 43 with MEI type 14: the identification objects, read as a stream of a category
// (basic 0 to 2, regular up to 127, extended up to 255) or one by one. A stream that does
// not fit one answer says so with More Follows and the object to ask for next.
#include "modbus/server/FunctionAnswers.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t MeiReadDeviceIdentification = 14;
enum TReadCode : uint8_t { BasicStream = 1, RegularStream = 2, ExtendedStream = 3, OneObject = 4 };
constexpr uint8_t LastBasicObject = 2;
constexpr uint8_t LastRegularObject = 0x7F;
constexpr uint8_t IndividualAccess = 0x80; ///< conformity level bit: objects can be read one by one
constexpr uint8_t MoreFollows = 0xFF;

constexpr size_t MeiTypeOffset = 8;
constexpr size_t ReadCodeOffset = 9;
constexpr size_t ObjectIDOffset = 10;
constexpr size_t ConformityOffset = 10;
constexpr size_t MoreFollowsOffset = 11;
constexpr size_t NextObjectOffset = 12;
constexpr size_t ObjectCountOffset = 13;
constexpr size_t ObjectsOffset = 14;
// Where an answer's objects end: a PDU is at most MaxPduSize bytes from the function code on.
constexpr size_t ObjectsEnd = FunctionCodeOffset + MaxPduSize;

using TObject = std::pair<uint8_t, std::string_view>;

// The objects the device has, by id: the basic ones always, the others when not empty.
std::vector<TObject> Objects(const TDeviceIdentity& Identity)
{
    std::vector<TObject> objects { { 0, Identity.VendorName }, { 1, Identity.ProductCode },
        { 2, Identity.MajorMinorRevision } };
    const std::string_view regular[]
        = { Identity.VendorUrl, Identity.ProductName, Identity.ModelName, Identity.UserApplicationName };
    for (uint8_t id = 3; const std::string_view value : regular) {
        if (!value.empty())
            objects.emplace_back(id, value);
        ++id;
    }
    for (const auto& [id, value] : Identity.Extended)
        objects.emplace_back(id, value);
    return objects;
}

uint8_t Conformity(const std::vector<TObject>& Objects)
{
    const uint8_t lastId = Objects.back().first;
    const uint8_t level = lastId > LastRegularObject ? ExtendedStream
        : lastId > LastBasicObject                   ? RegularStream
                                                     : BasicStream;
    return IndividualAccess | level;
}

// Writes the object at At; a value too long for an answer of its own is cut there.
size_t PutObject(TModBusRequestBuffer& Reply, size_t At, const TObject& Object)
{
    const size_t length = std::min(Object.second.size(), ObjectsEnd - At - 2);
    Reply[At] = Object.first;
    Reply[At + 1] = static_cast<uint8_t>(length);
    std::copy_n(Object.second.begin(), length, Reply.begin() + At + 2);
    return At + 2 + length;
}

} // namespace

TFunctionAnswer ReadDeviceIdentification(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    if (Request.Request[MeiTypeOffset] != MeiReadDeviceIdentification)
        return TFunctionAnswer::Exception(ExceptionIllegalFunction);
    const uint8_t readCode = Request.Request[ReadCodeOffset];
    const uint8_t objectID = Request.Request[ObjectIDOffset];
    if (readCode < BasicStream || readCode > OneObject)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    const std::vector<TObject> objects = Objects(Request.Identity);
    const auto requested
        = std::find_if(objects.begin(), objects.end(), [&](const TObject& o) { return o.first == objectID; });
    Reply[MeiTypeOffset] = MeiReadDeviceIdentification;
    Reply[ReadCodeOffset] = readCode;
    Reply[ConformityOffset] = Conformity(objects);
    size_t at = ObjectsOffset;
    if (readCode == OneObject) {
        if (requested == objects.end())
            return TFunctionAnswer::Exception(ExceptionIllegalAddress);
        at = PutObject(Reply, at, *requested);
        Reply[ObjectCountOffset] = 1;
        return TFunctionAnswer::Data(at - MBPDataOffset);
    }
    const uint8_t lastID = readCode == BasicStream ? LastBasicObject
        : readCode == RegularStream                ? LastRegularObject
                                                   : 0xFF;
    // A stream that names an object it does not have, or one of another category, starts
    // from the first.
    auto next = requested != objects.end() && objectID <= lastID ? requested : objects.begin();
    uint8_t count = 0;
    for (; next != objects.end() && next->first <= lastID; ++next, ++count) {
        if (count > 0 && at + 2 + next->second.size() > ObjectsEnd)
            break;
        at = PutObject(Reply, at, *next);
    }
    if (next != objects.end() && next->first <= lastID) {
        Reply[MoreFollowsOffset] = MoreFollows;
        Reply[NextObjectOffset] = next->first;
    }
    Reply[ObjectCountOffset] = count;
    return TFunctionAnswer::Data(at - MBPDataOffset);
}
