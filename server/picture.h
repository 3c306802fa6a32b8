#pragma once
// Profile pictures: an uploaded JPEG is decoded, checked and stored as a small PNG, so what
// other players receive is always a clean picture of a known size.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

constexpr int kPictureMaxSide = 1024;  // uploads larger than this are refused
constexpr int kPictureStoredSide = 256;

// The PNG (at most 256 x 256, aspect kept) of a JPEG of at most 1024 x 1024, or nullopt when
// the bytes do not decode cleanly as such a picture.
std::optional<std::string> ReencodePicture(std::string_view jpeg);

}  // namespace velmora::server
