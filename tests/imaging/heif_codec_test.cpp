// HEIC/HEIF pictures made by real encoders (heif-enc, and libheif's encoder
// for turned pictures): detection, the header, decoding, the turn a phone
// records, the size limit, and what the converter makes of them.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <string>

#include "codec_test_helpers.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_conv.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::Bytes;
using test::kBottomLeft;
using test::kBottomRight;
using test::kTopLeft;
using test::kTopRight;
using test::Quadrants;
using test::ReadFile;
using test::TTempDir;

// Wraps a path in single quotes so a temporary path with spaces stays one argument in the shell
// commands built below.
std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

// The tags go into the command unquoted, so callers quote any value with spaces themselves, as in
// "'-Model=...'". With -overwrite_original exiftool rewrites the file without leaving a backup
// copy beside it, and "-q -q" silences its warnings. The ASSERT returns only from this helper, not
// from the calling test.
void SetExif(const std::string& path, const std::string& tags) {
  const std::string cmd = "exiftool -q -q -overwrite_original " + tags + " " + Quote(path);
  ASSERT_EQ(test::RunCommand(cmd), 0) << cmd;
}

// Every test here is skipped when heif-enc is not installed. MakeHeic always encodes into the same
// "out.heic", so each call replaces the previous picture.
class HeifCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("heif-enc")) GTEST_SKIP() << "heif-enc missing";
  }

  // The raster written as PNG (or JPEG) by the core's encoders, then
  // turned into HEIC by heif-enc with its options.
  std::string MakeHeic(const TRaster& raster, const std::string& options,
                       const std::string& source_name = "src.png") {
    // The source name's extension chooses the core encoder, so "src.jpg" gives heif-enc a JPEG and
    // "src.png" a PNG; the quality setting matters only for the JPEG.
    const std::string source = dir_.file(source_name);
    SaveImageFile(source, raster, ImageTypeFromExt(source), {.quality = 95});
    const std::string out = dir_.file("out.heic");
    // Removing the old output first means a failing heif-enc cannot leave the previous case's
    // picture behind to be read back.
    std::remove(out.c_str());
    int status = 0;
    // stderr is folded into the log so that a non-zero status is reported with heif-enc's own
    // message.
    std::string log = test::CommandOutput(
        "heif-enc " + options + " -o " + Quote(out) + " " + Quote(source) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << log;
    return ReadFile(out);
  }

  TTempDir dir_;
};

// libheif's own encoder, which records a turn or mirroring in "irot" /
// "imir" boxes as phones do, and optionally an EXIF block.
std::string EncodeTurned(const TRaster& raster, heif_orientation orientation,
                         const std::string& exif = {}) {
  heif_context* ctx = heif_context_alloc();
  // The guards free the context, encoder and image on each early return below, where an empty
  // string tells the caller that encoding failed.
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx_guard(ctx, heif_context_free);
  heif_encoder* encoder = nullptr;
  // No HEVC encoder in this libheif build gives an empty result, which the callers'
  // ASSERT_FALSE(heic.empty()) reports.
  if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code !=
      heif_error_Ok)
    return {};
  std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> enc_guard(encoder, heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  // An interleaved 8-bit RGB plane matches TRaster's three bytes per pixel, so rows can be copied
  // unchanged.
  heif_image_create(raster.width, raster.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &image);
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image_guard(image, heif_image_release);
  heif_image_add_plane(image, heif_channel_interleaved, raster.width, raster.height, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Rows are copied one by one because libheif's stride may be wider than width * 3 bytes.
  for (int y = 0; y < raster.height; ++y)
    std::memcpy(plane + static_cast<size_t>(y) * stride, raster.row(y),
                static_cast<size_t>(raster.width) * 3);
  heif_encoding_options* options = heif_encoding_options_alloc();
  // The orientation is stored as a transform of the encoded image, so the pixels stay as given and
  // the decoder has to apply the turn.
  options->image_orientation = orientation;
  heif_image_handle* handle = nullptr;
  heif_error err = heif_context_encode_image(ctx, image, encoder, options, &handle);
  // The options are freed before the error check so that the failing path releases them too.
  heif_encoding_options_free(options);
  if (err.code != heif_error_Ok) return {};
  // The EXIF block is attached to the image's handle, which must still be held here and is
  // released only afterwards.
  if (!exif.empty()) heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
  heif_image_handle_release(handle);
  std::string out;
  // Writer API version 1; the callback appends each chunk libheif hands it to the std::string
  // passed as user data, here &out.
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                       static_cast<std::string*>(user)->append(static_cast<const char*>(data),
                                                               size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  if (heif_context_write(ctx, &writer, &out).code != heif_error_Ok) return {};
  return out;
}

// The colour in the middle of each quadrant of a picture split at (sx, sy).
void ExpectQuadrants(const TRaster& r, int sx, int sy, TRgb tl, TRgb tr, TRgb bl, TRgb br,
                     int tolerance, const std::string& label) {
  // Samples the centre of each quadrant, away from the split lines where lossy coding blurs
  // colours. For a 40-wide picture split at 20, the left samples are at x 10 and the right ones at
  // x (20 + 40) / 2 = 30.
  const TRgb got[] = {r.at(sx / 2, sy / 2), r.at((sx + r.width) / 2, sy / 2),
                      r.at(sx / 2, (sy + r.height) / 2),
                      r.at((sx + r.width) / 2, (sy + r.height) / 2)};
  const TRgb want[] = {tl, tr, bl, br};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(test::Near(got[i], want[i], tolerance))
        << label << " quadrant " << i << ": " << test::ToString(got[i]) << " instead of "
        << test::ToString(want[i]);
}

TEST_F(HeifCodecTest, DecodesHeifEncPicturesAtTheirShownSize) {
  // Odd sizes are coded padded to even ones and cut back by a clean
  // aperture box: the header and the decoder must both give the real size.
  struct Case {
    const char* label;
    int width, height;
    const char* options;
    const char* source;
    // Allowed colour error per channel: small for lossless 4:4:4, larger for lossy coding with
    // subsampled chroma.
    int tolerance;
  } cases[] = {
      {"lossless 4:4:4 from PNG", 48, 32, "-L -p chroma=444", "src.png", 4},
      {"lossy from PNG, odd size", 61, 37, "-q 90", "src.png", 24},
      {"lossy from JPEG", 64, 40, "-q 90", "src.jpg", 24},
  };
  for (const Case& c : cases) {
    const int sx = c.width / 2, sy = c.height / 2;
    const std::string heic = MakeHeic(Quadrants(c.width, c.height, sx, sy), c.options, c.source);
    ASSERT_FALSE(heic.empty()) << c.label;
    EXPECT_EQ(DetectImageType(Bytes(heic)), iftHeif) << c.label;
    std::optional<TImageHeader> header = ReadImageHeader(Bytes(heic), iftHeif);
    ASSERT_TRUE(header) << c.label;
    EXPECT_EQ(header->width, c.width) << c.label;
    EXPECT_EQ(header->height, c.height) << c.label;
    TImageHeader decoded_header;
    // Named ".jpg" it is still decoded as what it is.
    for (TImageFileType claimed : {iftHeif, iftJpeg}) {
      TRaster r = DecodeImage(Bytes(heic), claimed, {}, &decoded_header);
      ASSERT_EQ(r.width, c.width) << c.label;
      ASSERT_EQ(r.height, c.height) << c.label;
      // heif-enc was given an opaque picture, so no alpha plane may appear.
      EXPECT_TRUE(r.alpha.empty());
      EXPECT_EQ(decoded_header.type, iftHeif);
      ExpectQuadrants(r, sx, sy, kTopLeft, kTopRight, kBottomLeft, kBottomRight, c.tolerance,
                      c.label);
    }
  }
}

TEST_F(HeifCodecTest, RecordedTurnIsAppliedOnceAndExifOrientationNotAgain) {
  // 40 x 24: red | green over blue | white.
  const TRaster source = Quadrants(40, 24, 20, 12);
  // A phone's picture records its turn in "irot"/"imir" and the same turn
  // as EXIF orientation: the pixels come out turned once.
  std::string exif;
  {
    // The block exists only to obtain a real EXIF block with orientation 6 and GPS from a JPEG
    // written by the core.
    TTempDir dir;
    const std::string jpg = dir.file("exif.jpg");
    SaveImageFile(jpg, source, iftJpeg);
    SetExif(jpg, "-Orientation#=6 -GPSLatitude=48.8584 -GPSLatitudeRef=N");
    std::optional<std::string> block = ReadJpegExif(Bytes(ReadFile(jpg)));
    ASSERT_TRUE(block);
    exif = *block;
  }
  struct Case {
    const char* label;
    heif_orientation orientation;
    bool with_exif;
    int width, height;
    TRgb tl, tr, bl, br;
  } cases[] = {
      {"upright", heif_orientation_normal, false, 40, 24, kTopLeft, kTopRight, kBottomLeft,
       kBottomRight},
      {"quarter turn clockwise", heif_orientation_rotate_90_cw, false, 24, 40, kBottomLeft,
       kTopLeft, kBottomRight, kTopRight},
      {"quarter turn with EXIF orientation 6", heif_orientation_rotate_90_cw, true, 24, 40,
       kBottomLeft, kTopLeft, kBottomRight, kTopRight},
      {"half turn", heif_orientation_rotate_180, false, 40, 24, kBottomRight, kBottomLeft,
       kTopRight, kTopLeft},
      {"mirrored", heif_orientation_flip_horizontally, false, 40, 24, kTopRight, kTopLeft,
       kBottomRight, kBottomLeft},
  };
  for (const Case& c : cases) {
    const std::string heic = EncodeTurned(source, c.orientation, c.with_exif ? exif : "");
    ASSERT_FALSE(heic.empty()) << c.label;
    std::optional<TImageHeader> header = ReadImageHeader(Bytes(heic), iftHeif);
    ASSERT_TRUE(header) << c.label;
    EXPECT_EQ(header->width, c.width) << c.label;
    EXPECT_EQ(header->height, c.height) << c.label;
    TRaster r = DecodeImage(Bytes(heic), iftHeif);
    ASSERT_EQ(r.width, c.width) << c.label;
    ASSERT_EQ(r.height, c.height) << c.label;
    ExpectQuadrants(r, c.width / 2, c.height / 2, c.tl, c.tr, c.bl, c.br, 30, c.label);
  }
  // heif-enc copies a JPEG's EXIF block (orientation 6 included) but
  // records no turn: the picture is shown as its pixels stand.
  const std::string jpg = dir_.file("turned.jpg");
  SaveImageFile(jpg, source, iftJpeg, {.quality = 95});
  SetExif(jpg, "-Orientation#=6");
  int status = 0;
  test::CommandOutput(
      "heif-enc -q 90 -o " + Quote(dir_.file("t.heic")) + " " + Quote(jpg) + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  TRaster r = LoadImageFile(dir_.file("t.heic"), iftHeif);
  // 40 x 24 rather than 24 x 40 shows that EXIF orientation 6 alone does not turn a HEIF picture.
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 24);
}

TEST_F(HeifCodecTest, RefusesPicturesOverTheLimitsAndDamagedFiles) {
  const std::string heic = MakeHeic(Quadrants(64, 48, 32, 24), "-q 80");
  struct Case {
    const char* label;
    int64_t max_pixels;
    int max_side;
  } over[] = {{"pixels", 64 * 48 - 1, 65535}, {"side", kDefaultMaxPixels, 63}};
  for (const Case& c : over) {
    TDecodeOptions options;
    options.max_pixels = c.max_pixels;
    options.max_side = c.max_side;
    options.file_name = "phone.heic";
    try {
      DecodeImage(Bytes(heic), iftHeif, options);
      ADD_FAILURE() << c.label << ": decoded";
    } catch (const EPictureTooLarge& e) {
      EXPECT_EQ(e.width, 64) << c.label;
      EXPECT_EQ(e.height, 48) << c.label;
      // The message starts with the given file name and the codec name, and the exception carries
      // the real size.
      EXPECT_NE(std::string(e.what()).find("phone.heic: HEIF: "), std::string::npos) << e.what();
    }
  }
  // Limits equal to the picture's size still decode, so both limits are inclusive.
  TDecodeOptions exact;
  exact.max_pixels = 64 * 48;
  exact.max_side = 64;
  EXPECT_EQ(DecodeImage(Bytes(heic), iftHeif, exact).width, 64);

  // Cut short, or with its coded data spoilt: a codec error, never a crash.
  const std::string cut[] = {heic.substr(0, heic.size() / 2), heic.substr(0, 40),
                             heic.substr(0, heic.size() - 20)};
  for (const std::string& bytes : cut)
    EXPECT_THROW(DecodeImage(Bytes(bytes), iftHeif), ECodec) << bytes.size();
  // HEIF can be read but not written, which is why the converter writes its thumbnails as JPEG.
  EXPECT_FALSE(CanEncode(iftHeif));
  EXPECT_TRUE(CanDecode(iftHeif));
}

TEST_F(HeifCodecTest, ConverterMakesUprightJpegWithoutLocation) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  const TRaster source = Quadrants(80, 60, 40, 30);
  const std::string jpg = dir_.file("camera.jpg");
  SaveImageFile(jpg, source, iftJpeg, {.quality = 95});
  SetExif(jpg,
          "-GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 "
          "-GPSLongitudeRef=E -Model=Phone");
  // heif-enc keeps the EXIF block of the JPEG it reads, GPS included.
  const std::string plain = dir_.file("IMG_0001.heic");
  // This copy holds the EXIF block with GPS but records no turn.
  ASSERT_EQ(test::RunCommand("heif-enc -q 90 -o " + Quote(plain) + " " + Quote(jpg)), 0);
  // As a phone writes it: the turn in "irot" and as EXIF orientation 6,
  // beside the location.
  SetExif(jpg, "-Orientation#=6");
  std::optional<std::string> exif = ReadJpegExif(Bytes(ReadFile(jpg)));
  ASSERT_TRUE(exif);
  const std::string turned = dir_.file("IMG_0002.heic");
  // This copy records the quarter turn in "irot" and also carries EXIF orientation 6 and the GPS
  // tags.
  test::WriteFile(turned, EncodeTurned(source, heif_orientation_rotate_90_cw, *exif));

  struct Case {
    const char* source;
    const char* made;
    int width, height;
    TRgb tl, tr, bl, br;
  } cases[] = {
      {"IMG_0001.heic", "tn_IMG_0001.jpg", 40, 30, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
      {"IMG_0002.heic", "tn_IMG_0002.jpg", 30, 40, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
  };
  for (const Case& c : cases) {
    const std::string heic = dir_.file(c.source);
    // Guards the test itself: without GPS in the source, its absence in the thumbnail would prove
    // nothing.
    ASSERT_NE(test::CommandOutput("exiftool -a -G1 " + Quote(heic)).find("GPS Latitude"),
              std::string::npos)
        << c.source << " made for the test carries no GPS";
    TJwImageConv conv;
    std::vector<std::string> errors;
    conv.OnError = [&](const std::string& message, bool&) { errors.push_back(message); };
    conv.OutputFormat = kOutputWebOrJpeg;
    conv.SubName = "tn_";
    conv.MaxWidth = conv.MaxHeight = 40;
    conv.ResizeMode = scBestFit;
    // EXIF is asked to be kept, yet the location must still be absent from the thumbnail.
    conv.SaveExif = seTrue;
    const std::string made = conv.ConvertFile(heic, 0);
    ASSERT_EQ(made, dir_.file(c.made));
    EXPECT_TRUE(errors.empty()) << c.source;
    TRaster r = LoadImageFile(made, iftJpeg);
    ASSERT_EQ(r.width, c.width) << c.source;
    ASSERT_EQ(r.height, c.height) << c.source;
    ExpectQuadrants(r, c.width / 2, c.height / 2, c.tl, c.tr, c.bl, c.br, 40, c.source);
    const std::string tags = test::CommandOutput("exiftool -a -G1 -s " + Quote(made));
    EXPECT_EQ(tags.find("GPS"), std::string::npos) << c.source << ": " << tags;
    // Upright pixels: no orientation that would turn them a second time.
    std::string orientation = test::CommandOutput("exiftool -s3 -n -Orientation " + Quote(made));
    // An absent orientation or orientation 1 both leave the already upright pixels as they are.
    EXPECT_TRUE(orientation.empty() || orientation == "1\n") << c.source << ": " << orientation;
  }
}

}  // namespace
}  // namespace pictavo
