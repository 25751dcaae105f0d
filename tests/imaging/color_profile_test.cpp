// Pictures with an embedded colour profile are decoded to sRGB, matching
// ImageMagick's own profile conversion; untagged and sRGB pictures keep their
// values. The wide-gamut profiles are made here with lcms2 (no profile files
// ship with the system), ImageMagick embeds them in real JPEG, PNG and TIFF
// files.
#include "imaging/color_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "imaging/image_conv.h"
#include "imaging_fixture.h"

namespace pictavo {
namespace {

using test::Quote;

// A matrix-shaper profile with the sRGB tone curve (or a pure gamma), the D65
// white and the given primaries, as ICC bytes.
std::string MakeRgbProfile(const char* description, const cmsCIExyYTRIPLE& primaries,
                           double gamma = 0) {
  cmsCIExyY d65{0.3127, 0.3290, 1.0};
  const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma)
                                  : cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", description);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::string DisplayP3() {
  return MakeRgbProfile("Display P3 (made by the test)",
                        {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}});
}
std::string WideRgb1998() {
  return MakeRgbProfile("Wide RGB 1998 (made by the test)",
                        {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 563.0 / 256);
}
std::string Srgb() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// A press profile of the test's own: CMYK inks whose naive RGB mix is
// lightened by a gamma of 0.6 (so that reading the file without its profile
// gives visibly other colours), as a CMYK to Lab table.
int SampleInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const double k = 1 - in[3] / 65535.0;
  double rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = std::pow((1 - in[i] / 65535.0) * k, 0.6);
  cmsCIELab lab;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

std::string MakeCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, SampleInks, to_lab, 0);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(table, cmsAT_END, clut);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, table);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", "Press inks (made by the test)");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsPipelineFree(table);
  cmsCloseProfile(profile);
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

// Flat patches of saturated and everyday colours, 16 x 16 pixels each.
const TRgb kPatches[] = {{255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                         {128, 128, 128}, {224, 172, 140}, {40, 90, 30}};
constexpr int kPatch = 16;

TRaster PatchRaster() {
  TRaster r(kPatch * static_cast<int>(std::size(kPatches)), kPatch);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) r.set(x, y, kPatches[x / kPatch]);
  return r;
}

TRgb PatchColour(const TRaster& r, size_t i) {
  return r.at(static_cast<int>(i) * kPatch + kPatch / 2, kPatch / 2);
}

// Reads a binary PPM that ImageMagick wrote.
TRaster ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  TRaster r(w, h);
  in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
  return r;
}

class ColorProfileTest : public ::testing::Test {
 protected:
  // The patches in a file of the given extension carrying the profile file
  // (ImageMagick assigns it to the untagged pixels), and ImageMagick's
  // conversion of that file to sRGB.
  void MakeTagged(const std::string& path, const std::string& profile_path,
                  const std::string& extra = "") {
    test::WritePicture(
        path, PatchRaster(),
        extra + " -profile " + Quote(profile_path) + " -quality 100 -sampling-factor 1x1");
    const std::string described =
        test::ExifTag(path, "ICC_Profile:ProfileDescription") + test::ExifTag(path, "ProfileClass");
    EXPECT_FALSE(described.empty()) << "no profile in " << path;
    const std::string ref = path + ".ref.ppm";
    const std::string cmd =
        "convert " + Quote(path) + " -profile " + Quote(srgb_) + " " + Quote(ref) + " 2>&1";
    ASSERT_EQ(test::RunCommand(cmd), 0) << cmd;
    reference_ = ReadPpm(ref);
  }

  std::string WriteProfile(const std::string& name, const std::string& bytes) {
    EXPECT_GT(bytes.size(), 128u) << name;
    test::WriteFile(dir_.file(name), bytes);
    return dir_.file(name);
  }

  void SetUp() override { srgb_ = WriteProfile("srgb.icc", Srgb()); }

  test::TTempDir dir_;
  std::string srgb_;
  TRaster reference_;
};

TEST_F(ColorProfileTest, TaggedPicturesDecodeToImageMagicksSrgb) {
  const std::string p3 = WriteProfile("p3.icc", DisplayP3());
  const std::string wide = WriteProfile("wide.icc", WideRgb1998());
  const std::string cmyk = WriteProfile("cmyk.icc", MakeCmykProfile());
  const struct {
    const char* file;
    const std::string& profile;
    const char* extra;
  } cases[] = {{"p3.jpg", p3, ""},
               {"p3.png", p3, ""},
               {"p3.tif", p3, ""},
               {"wide.jpg", wide, ""},
               {"cmyk.jpg", cmyk, "-colorspace CMYK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir_.file(c.file);
    MakeTagged(path, c.profile, c.extra);
    const TRaster decoded = test::ReadPicture(path);
    ASSERT_EQ(decoded.width, reference_.width);
    for (size_t i = 0; i < std::size(kPatches); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(test::Near(PatchColour(decoded, i), PatchColour(reference_, i), 3))
          << int(PatchColour(decoded, i).r) << "," << int(PatchColour(decoded, i).g) << ","
          << int(PatchColour(decoded, i).b) << " vs " << int(PatchColour(reference_, i).r) << ","
          << int(PatchColour(reference_, i).g) << "," << int(PatchColour(reference_, i).b);
    }
  }
  // A P3 red is redder than sRGB can show: it comes out as the sRGB red, a
  // P3 green likewise, not as the paler colours the raw values give.
  MakeTagged(dir_.file("red.png"), p3);
  const TRaster red = test::ReadPicture(dir_.file("red.png"));
  EXPECT_TRUE(test::Near(PatchColour(red, 0), {255, 0, 0}, 3));
  EXPECT_TRUE(test::Near(PatchColour(red, 1), {0, 255, 0}, 3));
  EXPECT_FALSE(test::Near(PatchColour(red, 4), kPatches[4], 3));  // everyday colours move
}

TEST_F(ColorProfileTest, UntaggedAndSrgbPicturesKeepTheirValues) {
  const struct {
    const char* file;
    const char* options;
  } cases[] = {{"plain.png", ""}, {"plain.tif", ""}, {"srgb.png", "-profile srgb.icc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir_.file(c.file);
    test::WritePicture(path, PatchRaster(),
                       std::string(c.options).empty() ? "" : "-profile " + Quote(srgb_));
    EXPECT_EQ(test::ReadPicture(path).pixels, PatchRaster().pixels);
  }
}

// What the album publishes: a converted JPEG holds sRGB pixels and no
// profile; a JPEG copied as it is keeps its profile for the browser.
TEST_F(ColorProfileTest, ConvertedCopiesAreSrgbWithoutProfileCopiesKeepTheirs) {
  const std::string p3 = WriteProfile("p3.icc", DisplayP3());
  const std::string source = dir_.file("photo.jpg");
  MakeTagged(source, p3);
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  std::filesystem::create_directories(dir_.file("album"));
  TJwImageConv conv;
  conv.SetDestFolder(dir_.file("album") + "/");
  conv.SaveExif = seTrue;
  conv.ResizeMode = scBestFit;
  conv.MaxWidth = conv.MaxHeight = 48;  // a half-size copy
  const std::string dest = conv.ConvertFile(source, 0);
  ASSERT_FALSE(dest.empty());
  EXPECT_EQ(test::ExifTag(dest, "ICC_Profile:ProfileDescription"), "");
  const TRaster out = test::ReadPicture(dest);
  EXPECT_TRUE(test::Near(out.at(4, 4), PatchColour(reference_, 0), 8));

  const std::string copy = dir_.file("album/copy.jpg");
  CopyPictureToAlbum(source, copy, false);
  EXPECT_EQ(test::ExifTag(copy, "ICC_Profile:ProfileDescription"), "Display P3 (made by the test)");
}

TEST(ColorProfile, UnusableProfilesLeaveThePixelsAsTheyAre) {
  uint8_t pixels[3] = {200, 100, 50};
  const std::string garbage(600, 'x');
  const std::string truncated = DisplayP3().substr(0, 200);
  for (const std::string& icc : {garbage, truncated, Srgb()}) {
    EXPECT_FALSE(ConvertRgbToSrgb(
        std::span(reinterpret_cast<const uint8_t*>(icc.data()), icc.size()), pixels, 1));
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[2], 50);
  }
}

}  // namespace
}  // namespace pictavo
