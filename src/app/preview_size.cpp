/*
 * Holds the preview window's sizing, placement and settings rules as plain functions over sizes
 * and rectangles. TPreviewSizer keeps one limit that its methods share: Zoom and ClientResized
 * overwrite it, and PictureLoaded and SetFullSize shrink pictures to it. All shrinking goes
 * through FitImageSize in reduce mode. RestorePreviewPosition uses the overlap tests to move a
 * stored position back onto a screen.
 */
#include "app/preview_size.h"

#include <string_view>

#include "imaging/fit_image_size.h"
#include "platform/paths.h"
#include "settings/reg_or_ini.h"

namespace pictavo {

namespace {

// value * num / den rounded to the nearest integer, halves to the even one.
int ScaleRounded(int value, int num, int den) {
  // The product is formed in 64 bits, so a large side multiplied by 13 cannot overflow int.
  const long long n = static_cast<long long>(value) * num;
  long long q = n / den;
  const long long r2 = 2 * (n % den);
  // For 15 * 13 / 10: n=195, q=19, r2=10 equals den and q is odd, so the result is 20. For 25 * 13
  // / 10: n=325, q=32, r2=10 equals den but q is even, so the result stays 32.
  if (r2 > den || (r2 == den && q % 2 != 0)) ++q;
  return static_cast<int>(q);
}

TClientSize Shrunk(TClientSize picture, TClientSize limit) {
  // The picture arrives by value, so the caller's size is untouched and the fitted copy is
  // returned.
  FitImageSize(picture.width, picture.height, scReduce, limit.width, limit.height);
  return picture;
}

bool HasPicture(TClientSize picture) {
  return picture.width > 0 && picture.height > 0;
}

// True when [a, a + a_len) and [b, b + b_len) share a point.
bool Overlaps(int a, int a_len, int b, int b_len) {
  // The ranges are half-open, so edges that only touch do not overlap: a=0 with length 100 does
  // not meet b=100.
  return a < b + b_len && b < a + a_len;
}

bool OnSomeScreen(int left, int top, TClientSize size, const std::vector<TDesktopRect>& screens) {
  for (const TDesktopRect& s : screens) {
    if (Overlaps(left, size.width, s.left, s.width) && Overlaps(top, size.height, s.top, s.height))
      return true;
  }
  return false;
}

}  // namespace

bool IsPreviewType(const std::string& ext) {
  if (ext.empty() || ext.find(';') != std::string::npos) return false;
  std::string lower = ext;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Both sides are wrapped in ";" so that "jp" cannot match inside "jpg". A ";" inside ext was
  // refused above because it could span two entries.
  return std::string_view(kPreviewTypes).find(";" + lower + ";") != std::string_view::npos;
}

bool ShowsInPreviewWindow(const std::string& path) {
  return IsPreviewType(FileExt(path));
}

TPreviewPlacement TPreviewSizer::PictureLoaded(TClientSize picture, TClientSize room) const {
  TPreviewPlacement placement;
  if (!full_size) {
    placement.client = Shrunk(picture, limit);
    return placement;
  }
  placement.client = picture;
  // Either side over the room triggers the shrink. For example, 3000x200 in a room of 1900x1000 is
  // shrunk.
  if (picture.width > room.width || picture.height > room.height) {
    placement.client = Shrunk(picture, room);
    placement.move_to_corner = true;
  }
  return placement;
}

std::optional<TClientSize> TPreviewSizer::SetFullSize(bool on, TClientSize picture) {
  // An unchanged value returns before anything changes, so no resize is requested.
  if (on == full_size) return std::nullopt;
  full_size = on;
  // The flag is stored even without a picture, so the next PictureLoaded follows it.
  if (!HasPicture(picture)) return std::nullopt;
  return on ? picture : Shrunk(picture, limit);
}

std::optional<TClientSize> TPreviewSizer::Zoom(bool zoom_in, TClientSize client, TClientSize room) {
  TClientSize next;
  if (zoom_in) {
    next = {ScaleRounded(client.width, kPreviewZoomNumerator, kPreviewZoomDenominator),
            ScaleRounded(client.height, kPreviewZoomNumerator, kPreviewZoomDenominator)};
    // The step is refused as a whole, with the limit unchanged, when either side would exceed the
    // room.
    if (next.width > room.width || next.height > room.height) return std::nullopt;
  } else {
    next = {ScaleRounded(client.width, kPreviewZoomDenominator, kPreviewZoomNumerator),
            ScaleRounded(client.height, kPreviewZoomDenominator, kPreviewZoomNumerator)};
    // The step is allowed while one side stays at 60 or more. For example, 100x40 becomes 77x31.
    if (next.width < kPreviewZoomOutFloor && next.height < kPreviewZoomOutFloor)
      return std::nullopt;
  }
  // A zero side stays 0 in both directions (a client of 0x50 gives 0 wide), so it is refused here.
  if (next.width < 1 || next.height < 1) return std::nullopt;
  limit = next;
  return next;
}

bool TPreviewSizer::ClientResized(TClientSize client, bool own_resize) {
  // Resizes before the frame is measured, resizes the window made itself, and an empty client area
  // leave the limit alone.
  if (!frame_measured || own_resize || !HasPicture(client)) return false;
  limit = client;
  return true;
}

void RestorePreviewPosition(int& left, int& top, TClientSize window_size,
                            const std::vector<TDesktopRect>& screens, int owner_left,
                            int owner_top) {
  if (screens.empty() || OnSomeScreen(left, top, window_size, screens)) return;
  bool left_seen = false, top_seen = false;
  for (const TDesktopRect& s : screens) {
    // Per axis: whether any screen's span meets the window's span on that axis, whatever the other
    // axis does.
    left_seen = left_seen || Overlaps(left, window_size.width, s.left, s.width);
    top_seen = top_seen || Overlaps(top, window_size.height, s.top, s.height);
  }
  if (!left_seen) left = owner_left;
  if (!top_seen) top = owner_top;
  // Screens set corner to corner can leave the window beside all of them
  // although each coordinate alone meets one: then both go.
  if (!OnSomeScreen(left, top, window_size, screens)) {
    left = owner_left;
    top = owner_top;
  }
}

TImagePreviewSettings ReadImagePreviewSettings(TRegOrIni& store, int monitors_present,
                                               int owner_left, int owner_top) {
  TImagePreviewSettings s;
  s.monitor_count = store.ReadInteger(kImagePreviewSection, "MonitorCount", monitors_present);
  s.top = store.ReadInteger(kImagePreviewSection, "Top", owner_top);
  s.left = store.ReadInteger(kImagePreviewSection, "Left", owner_left);
  s.show_full_size = store.ReadBool(kImagePreviewSection, "ShowFullSize", false);
  s.limit.height =
      store.ReadInteger(kImagePreviewSection, "MaxHeight", kPreviewInitialClient.height);
  s.limit.width = store.ReadInteger(kImagePreviewSection, "MaxWidth", kPreviewInitialClient.width);
  // Zero or negative stored values fall back to 150.
  if (s.limit.height < 1) s.limit.height = kPreviewInitialClient.height;
  if (s.limit.width < 1) s.limit.width = kPreviewInitialClient.width;
  return s;
}

void WriteImagePreviewSettings(TRegOrIni& store, const TImagePreviewSettings& s) {
  store.WriteInteger(kImagePreviewSection, "MonitorCount", s.monitor_count);
  store.WriteInteger(kImagePreviewSection, "Top", s.top);
  store.WriteInteger(kImagePreviewSection, "Left", s.left);
  store.WriteBool(kImagePreviewSection, "ShowFullSize", s.show_full_size);
  store.WriteInteger(kImagePreviewSection, "MaxHeight", s.limit.height);
  store.WriteInteger(kImagePreviewSection, "MaxWidth", s.limit.width);
}

}  // namespace pictavo
