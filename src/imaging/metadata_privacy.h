#pragma once
// Private by default: the metadata of a published JPEG loses where the picture
// was taken (GPS, place names) and the serial numbers of the camera body and
// lens, unless the album keeps location data. The image data is never
// re-encoded: the file is rewritten at the level of its marker segments.
//
// What stays: the JFIF and Adobe headers, the ICC profile, comments, EXIF
// (without its GPS directory, serial numbers and maker note, whose data is
// overwritten with zeros so that it is not left in the file), XMP that names
// no place and no serial number, and IPTC without its place datasets. What
// goes: any other application segment (vendor blocks, extended XMP, the
// multi-picture index) and whatever follows the end-of-image marker (phones
// append further pictures there, each with its own metadata).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"

namespace pictavo {

// The JPEG without location data and serial numbers, every other byte of its
// image data as it was; the embedded EXIF thumbnail is cleaned the same way.
// nullopt when the bytes are not a JPEG whose segments can be followed.
std::optional<std::vector<uint8_t>> StripJpegLocation(std::span<const uint8_t> jpeg);

// One extra marker segment (as ReadJpegMarkers gives them) as the stripping
// leaves it; false when the segment is dropped whole.
bool StripMarkerLocation(TJpegMarker& marker);

// Removes the GPS directory, the serial numbers and the maker note from an
// EXIF APP1 payload ("Exif\0\0" and a TIFF structure) in place, keeping its
// size and every other entry's offset. False when the block is malformed;
// what could be followed is cleaned all the same.
bool StripExifLocation(std::string& block);

// An APP13 payload ("Photoshop 3.0\0" resources) without the IPTC place
// datasets and the resources that duplicate EXIF or XMP; nullopt when it is
// malformed (the segment is then dropped).
std::optional<std::string> StripIptcLocation(const std::string& block);

// True when an XMP packet names a place, GPS data or a serial number.
bool XmpHasLocation(const std::string& packet);

}  // namespace pictavo
