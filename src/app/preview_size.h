#pragma once
// The picture preview window's rules without a window: which files it shows,
// how large its client area becomes for a picture (within a size limit that
// the user sets by resizing or zooming), where it reopens, and its settings
// in section "ImagePreview" of the settings store.
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

class TRegOrIni;

struct TClientSize {
  int width = 0;
  int height = 0;
  bool operator==(const TClientSize&) const = default;
};

// The client area of a new preview window, and the size limit when none is stored.
inline constexpr TClientSize kPreviewInitialClient{150, 150};
// The smallest outer size of the preview window.
inline constexpr TClientSize kPreviewMinimumWindow{100, 100};
// Zoom steps multiply or divide the client size by 13 / 10.
inline constexpr int kPreviewZoomNumerator = 13;
inline constexpr int kPreviewZoomDenominator = 10;
// Zooming out stops before both sides would be below this.
inline constexpr int kPreviewZoomOutFloor = 60;

// The extensions the preview window shows (";" list, lower case). GIF and
// JPEG 2000 files go to the desktop's viewer instead.
inline constexpr char kPreviewTypes[] =
    ";jpg;jpeg;jpe;jps;tif;tiff;fax;png;bmp;pcx;emf;wmf;dib;rle;tga;icb;pix;vda;vst;win;targa;"
    "pbm;pgm;ppm;ico;cur;wbmp;";

// True when the extension (without the dot, any case) is one the preview
// window shows.
bool IsPreviewType(const std::string& ext);
// "&Preview" of a file: true when it opens in the preview window, false when
// the desktop opens it with its default program. Only the extension is
// compared without regard to case.
bool ShowsInPreviewWindow(const std::string& path);

// Where the window is shown after a picture is loaded at full size.
struct TPreviewPlacement {
  TClientSize client;
  bool move_to_corner = false;  // to the top-left corner of the screen
};

// The sizing state of the preview window: the size limit, full size, and
// whether a resize of the window is the window's own (not to be learned as
// the user's new limit). `room` is always the largest client area that fits
// on the screen (the screen's size minus the window frame).
class TPreviewSizer {
 public:
  TClientSize limit = kPreviewInitialClient;
  bool full_size = false;
  // Set once the window has measured its frame: only then do resizes teach
  // the limit.
  bool frame_measured = false;

  // The client area for a newly loaded picture. Normally the picture shrunk
  // (never enlarged, aspect kept) to the limit. At full size the picture's
  // own size, or, when it does not fit on the screen, shrunk to the room and
  // moved to the screen's corner.
  TPreviewPlacement PictureLoaded(TClientSize picture, TClientSize room) const;

  // Turns full size on or off; returns the new client area for the picture
  // shown (nullopt when the value is unchanged or no picture is shown). On:
  // the picture's size, even beyond the screen. Off: shrunk to the limit.
  std::optional<TClientSize> SetFullSize(bool on, TClientSize picture);

  // A zoom step from the current client area: in multiplies by 1.3 and is
  // refused beyond the room; out divides by 1.3 and is refused when both
  // sides would be below 60. The new client area becomes the limit. nullopt
  // when refused.
  std::optional<TClientSize> Zoom(bool zoom_in, TClientSize client, TClientSize room);

  // The window's client area changed. A change the window did not make
  // itself (own_resize false) after the frame is measured is the user's:
  // the new client area becomes the limit. Returns true when it did.
  bool ClientResized(TClientSize client, bool own_resize);
};

// A rectangle of the desktop (a screen's available area, a window).
struct TDesktopRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Where a preview window of window_size (outer) reopens at the stored left
// and top: each coordinate at which the window would lie wholly outside
// every present screen along that axis becomes the owner's coordinate. With
// no screens known the stored position stays.
void RestorePreviewPosition(int& left, int& top, TClientSize window_size,
                            const std::vector<TDesktopRect>& screens, int owner_left,
                            int owner_top);

// Section "ImagePreview" of the settings store.
struct TImagePreviewSettings {
  int monitor_count = 1;  // monitors present when written
  int top = 0;
  int left = 0;
  bool show_full_size = false;
  TClientSize limit = kPreviewInitialClient;
};

inline constexpr char kImagePreviewSection[] = "ImagePreview";

// Reads the section; missing keys take monitors_present, the owner's top and
// left, full size off and the initial client area as the limit. A limit side
// below 1 (a damaged value) also takes the initial size.
TImagePreviewSettings ReadImagePreviewSettings(TRegOrIni& store, int monitors_present,
                                               int owner_left, int owner_top);
void WriteImagePreviewSettings(TRegOrIni& store, const TImagePreviewSettings& settings);

}  // namespace pictavo
