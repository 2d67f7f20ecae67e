// GLSL preset files and pass sources read without GL: the key table, the
// lookup-texture and parameter lists, the failures with their exact
// messages, includes and parameter pragmas.
#include "host/glsl_preset.h"

#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL3/SDL.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testsupport::TempDir;
using testsupport::write_file;

// Pairs what GlslShader_Parse returned (null when the file is refused or unreadable) with
// everything it printed to standard error during that one call, so each case can compare the exact
// message text.
struct Parsed {
  GlslShader *shader;
  std::string err;
};

// The capture starts right before the call and is collected in the return expression, so each
// Parsed holds only this parse's output and no capture is left open for the next one.
Parsed parse(const std::string &path) {
  testing::internal::CaptureStderr();
  GlslShader *s = GlslShader_Parse(path.c_str());
  return {s, testing::internal::GetCapturedStderr()};
}

// Linear search by exact, case-sensitive name over the first n_param entries; null when no entry
// matches, which is why callers assert non-null before dereferencing.
const GlslParam *param(const GlslShader *s, const char *name) {
  for (int i = 0; i < s->n_param; i++)
    if (strcmp(s->param[i].name, name) == 0) return &s->param[i];
  return nullptr;
}

TEST(GlslPresetParse, FailuresAndWarningsWithTheirMessages) {
  TempDir dir;
  struct Case {
    const char *what, *text;
    bool loads;
    const char *err;  // %s: the preset's path
  } cases[] = {
      // A file that was read but refused says what is wrong with it, never
      // that it could not be read.
      {"no passes", "shaders = 0\nshader0 = a.glsl\n", false,
       "%s:1: shaders = 0 is not a pass count from 1 to 20\n"},
      {"too many passes", "shaders = 21\n", false, "%s:1: shaders = 21 is not a pass count from 1 to 20\n"},
      {"a count that is no number", "shaders = many\n", false,
       "%s:1: shaders = many is not a pass count from 1 to 20\n"},
      {"a count with junk after it", "shaders = 2x\n", false,
       "%s:1: shaders = 2x is not a pass count from 1 to 20\n"},
      {"empty", "# nothing\n\n", false, "%s: no 'shaders' line; not a shader preset\n"},
      {"another key first", "\n# pass one\nscale0 = 2\nshaders = 1\n", false, "%s:3: Expecting 'shaders'\n"},
      {"a line without =, counted from 1 with comments and blanks", "shaders = 1\n# c\n\nshader0 = a.glsl\njunk\n",
       true, "%s:5: Expecting key=value\n"},
      {"twenty passes", "shaders = \"20\"\n", true, ""},
  };
  // Every case rewrites the same p.glslp, so every expected message names the same path in place
  // of %s.
  for (const Case &c : cases) {
    std::string path = dir / "p.glslp";
    write_file(path, c.text);
    Parsed r = parse(path);
    std::string want = c.err;
    // The loop replaces every %s, not only the first one; messages without a line number, such as
    // the empty file's, still begin with the path.
    for (size_t at; (at = want.find("%s")) != std::string::npos;) want.replace(at, 2, path);
    EXPECT_EQ(r.shader != nullptr, c.loads) << c.what;
    EXPECT_EQ(r.err, want) << c.what;
    GlslShader_Destroy(r.shader);
  }
  // A file that cannot be opened gets its own message, quoting the path, instead of one of the
  // refusal messages above.
  Parsed missing = parse(dir / "missing.glslp");
  EXPECT_EQ(missing.shader, nullptr);
  EXPECT_EQ(missing.err, "Unable to read file '" + (dir / "missing.glslp") + "'\n");
}

TEST(GlslPresetParse, PassKeysTexturesAndParameters) {
  TempDir dir;
  // The preset sits in sub/ so that relative pass and texture paths can be seen resolving against
  // the preset's own folder.
  std::filesystem::create_directory(dir / "sub");
  std::string path = dir / "sub/set.glslp";
  write_file(path,
             "shaders = 3\n"
             "shader0 = passes/first.glsl   # a comment\n"
             "shader1 = \"second pass.glsl\"\n"
             "shader2 = ../third.glsl\n"
             "shader3 = beyond.glsl\n"  // no fourth pass: a parameter
             "filter_linear0 = true\n"
             "filter_linear1 = 0\n"
             "scale_type0 = SOURCE\n"
             "scale0 = 2.5\n"
             "scale_type_x1 = viewport\n"
             "scale_type_y1 = absolute\n"
             "scale_x1 = 0.5\n"
             "scale_y1 = 64\n"
             "scale_type2 = stretch\n"
             "wrap_mode0 = REPEAT\n"
             "wrap_mode1 = clamp_to_edge\n"
             "wrap_mode2 = mirrored\n"
             "mipmap_input1 = yes\n"
             "frame_count_mod0 = 4\n"
             "float_framebuffer0 = true\n"
             "srgb_framebuffer1 = true\n"
             "alias0 = FirstOut\n"
             "scale02 = 3\n"  // a leading zero still names the third pass
             "textures = LUT;Lut2;T3;T4;T5;T6;T7;T8;T9;T10;Eleventh\n"
             "textures = Ignored\n"
             "LUT = images/lut.png\n"
             "LUT_linear = true\n"
             "LUT_wrap_mode = repeat\n"
             "LUT_mipmap = true\n"
             "Lut2_other = 5\n"
             "Eleventh = e.png\n"
             "parameters = strength;unused\n"
             "strength = 0.75\n"
             "free_key = 2\n");
  Parsed r = parse(path);
  ASSERT_NE(r.shader, nullptr) << r.err;
  EXPECT_EQ(r.err, "");
  GlslShader *s = r.shader;
  // Only three passes exist even though a shader3 line is present; that line lies beyond the count
  // and ends up among the parameters.
  ASSERT_EQ(s->n_pass, 3);
  // Passes are indexed from 1: pass[1] holds the keys ending in 0, pass[2] those ending in 1, and
  // so on.
  const GlslPass &p1 = s->pass[1], &p2 = s->pass[2], &p3 = s->pass[3];
  // The trailing comment and spaces are cut from the value, the quotes in shader1 are removed, and
  // "../" is kept as written rather than normalized.
  EXPECT_EQ(std::string(p1.filename), dir / "sub/passes/first.glsl");
  EXPECT_EQ(std::string(p2.filename), dir / "sub/second pass.glsl");
  EXPECT_EQ(std::string(p3.filename), dir / "sub/../third.glsl");
  // filter_linear true gives GL_LINEAR, 0 gives GL_NEAREST, and a pass without the key keeps 0.
  EXPECT_EQ(p1.filter, (uint32_t)GL_LINEAR);
  EXPECT_EQ(p2.filter, (uint32_t)GL_NEAREST);
  EXPECT_EQ(p3.filter, 0u);
  // An upper-case SOURCE is accepted, and the unsuffixed scale_type0 and scale0 set both axes, so
  // 2.5 lands in scale_x and scale_y.
  EXPECT_EQ(p1.scale_type_x, kGlslScaleSource);
  EXPECT_EQ(p1.scale_type_y, kGlslScaleSource);
  EXPECT_FLOAT_EQ(p1.scale_x, 2.5f);
  EXPECT_FLOAT_EQ(p1.scale_y, 2.5f);
  EXPECT_EQ(p2.scale_type_x, kGlslScaleViewport);
  EXPECT_EQ(p2.scale_type_y, kGlslScaleAbsolute);
  EXPECT_FLOAT_EQ(p2.scale_x, 0.5f);
  EXPECT_FLOAT_EQ(p2.scale_y, 64.0f);
  // scale_type2 = stretch leaves the type unset, while scale02 = 3 still reaches pass 3.
  EXPECT_EQ(p3.scale_type_x, kGlslScaleUnset);
  EXPECT_FLOAT_EQ(p3.scale_x, 3.0f);
  EXPECT_EQ(p1.wrap_mode, (uint32_t)GL_REPEAT);
  EXPECT_EQ(p2.wrap_mode, (uint32_t)GL_CLAMP_TO_EDGE);
  EXPECT_EQ(p3.wrap_mode, (uint32_t)GL_CLAMP_TO_BORDER);
  // Pass 2 reads "yes" as true; pass 1 never sets the key and stays false.
  EXPECT_FALSE(p1.mipmap_input);
  EXPECT_TRUE(p2.mipmap_input);
  EXPECT_EQ(p1.frame_count_mod, 4u);
  EXPECT_TRUE(p1.float_framebuffer);
  EXPECT_FALSE(p1.srgb_framebuffer);
  EXPECT_TRUE(p2.srgb_framebuffer);
  EXPECT_STREQ(p1.alias, "FirstOut");
  EXPECT_EQ(p2.alias, nullptr);

  // Ten lookup textures at most; the second list is ignored.
  ASSERT_EQ(s->n_textures, kGlslMaxTextures);
  EXPECT_STREQ(s->textures[0].name, "LUT");
  EXPECT_STREQ(s->textures[9].name, "T10");
  // A texture path is resolved against the preset's folder, just like a pass path.
  EXPECT_EQ(std::string(s->textures[0].filename), dir / "sub/images/lut.png");
  EXPECT_EQ(s->textures[0].filter, (uint32_t)GL_LINEAR);
  EXPECT_EQ(s->textures[0].wrap_mode, (uint32_t)GL_REPEAT);
  EXPECT_TRUE(s->textures[0].mipmap);
  // Lut2 is listed but has no path key, so its filename stays null and it keeps the default filter
  // and wrap mode.
  EXPECT_EQ(s->textures[1].filename, nullptr);
  EXPECT_EQ(s->textures[1].filter, (uint32_t)GL_NEAREST);
  EXPECT_EQ(s->textures[1].wrap_mode, (uint32_t)GL_CLAMP_TO_BORDER);

  // Listed parameters, keys that fit nothing else, and a key of a texture
  // with an unknown suffix all become parameters set by the preset.
  const GlslParam *strength = param(s, "strength");
  ASSERT_NE(strength, nullptr);
  EXPECT_TRUE(strength->has_value);
  EXPECT_FLOAT_EQ(strength->value, 0.75f);
  // A name listed under parameters that is never assigned is still present, with has_value false.
  ASSERT_NE(param(s, "unused"), nullptr);
  EXPECT_FALSE(param(s, "unused")->has_value);
  // free_key matches no known key, shader3 lies beyond the pass count, Lut2_other has an unknown
  // texture suffix, and Eleventh was dropped from the texture list by the limit; all four take
  // their values.
  for (const char *name : {"free_key", "shader3", "Lut2_other", "Eleventh"}) {
    ASSERT_NE(param(s, name), nullptr) << name;
    EXPECT_TRUE(param(s, name)->has_value) << name;
  }
  EXPECT_FLOAT_EQ(param(s, "free_key")->value, 2.0f);
  // The textures key itself never becomes a parameter.
  EXPECT_EQ(param(s, "textures"), nullptr);
  GlslShader_Destroy(s);
}

// A bare .glsl file is parsed as one pass with no preset keys at all: the filter is 0, the scale
// is unset and both lists are empty.
TEST(GlslPresetParse, OneGlslFileIsOnePassWithDefaults) {
  TempDir dir;
  write_file(dir / "one.glsl", "void main() {}\n");
  Parsed r = parse(dir / "one.glsl");
  ASSERT_NE(r.shader, nullptr);
  EXPECT_EQ(r.shader->n_pass, 1);
  EXPECT_EQ(std::string(r.shader->pass[1].filename), dir / "one.glsl");
  EXPECT_EQ(r.shader->pass[1].filter, 0u);
  EXPECT_EQ(r.shader->pass[1].scale_type_x, kGlslScaleUnset);
  EXPECT_EQ(r.shader->n_textures, 0);
  EXPECT_EQ(r.shader->n_param, 0);
  GlslShader_Destroy(r.shader);
}

// "assets/shaders/..." is looked for beside the program first, then as given.
TEST(GlslPresetParse, AssetsPathsTryTheProgramsFolderFirst) {
  // The base path must end in a separator, since the folder name is appended straight after it.
  const char *base = SDL_GetBasePath();
  ASSERT_NE(base, nullptr);
  std::string folder = std::string(base) + "assets/shaders";
  std::filesystem::create_directories(folder);
  // The process id in the name keeps concurrent runs from writing the same file.
  std::string name = "assets/shaders/glsl_preset_test_" + std::to_string(getpid()) + ".glslp";
  write_file(std::string(base) + name, "shaders = 2\n");
  Parsed r = parse(name);
  // The file is removed before any assertion, so a failure cannot leave it behind in the program's
  // folder.
  std::filesystem::remove(std::string(base) + name);
  ASSERT_NE(r.shader, nullptr) << r.err;
  EXPECT_EQ(r.shader->n_pass, 2);
  GlslShader_Destroy(r.shader);
  Parsed gone = parse(name);
  EXPECT_EQ(gone.shader, nullptr);
  // Once the file is gone, the fallback path is the name exactly as given, and that name is what
  // the message quotes.
  EXPECT_EQ(gone.err, "Unable to read file '" + name + "'\n");
}

// The buffer starts zeroed and is freed with ByteArray_Destroy only after its bytes have been
// copied into the returned string.
std::string read_source(GlslShader *s, const std::string &path, std::string *err) {
  ByteArray out = {};
  testing::internal::CaptureStderr();
  GlslShader_ReadShaderFile(s, path.c_str(), &out);
  *err = testing::internal::GetCapturedStderr();
  std::string text(reinterpret_cast<const char *>(out.data), out.size);
  ByteArray_Destroy(&out);
  return text;
}

TEST(GlslPassSource, IncludesInPlaceAndParameterPragmas) {
  TempDir dir;
  std::filesystem::create_directory(dir / "lib");
  write_file(dir / "main.glsl",
             "#version 130\n"
             "#include \"lib/common.inc\"\n"
             "#pragma parameter GAIN \"Gain (x)\" 0.5 0.0 2.0 0.1\n"
             "#pragma parameter BIAS \"Bias\" 9.0 -1.0 1.0\n"
             "float main_line;\n"
             "#include missing.inc\n"
             "last");
  // common.inc's include of deeper.inc is resolved against lib/, the folder of the including file.
  write_file(dir / "lib/common.inc", "// common\n#include deeper.inc\n");
  write_file(dir / "lib/deeper.inc", "float deeper;\n");
  GlslShader *s = GlslShader_Parse((dir / "main.glsl").c_str());
  ASSERT_NE(s, nullptr);
  // BIAS is given a value before the source is read, the way a preset line would set it.
  GlslShader_GetParam(s, "BIAS")->has_value = true;  // as a preset would set it
  GlslShader_GetParam(s, "BIAS")->value = 0.25f;
  std::string err;
  std::string text = read_source(s, dir / "main.glsl", &err);
  EXPECT_EQ(text, "#version 130\n// common\nfloat deeper;\nfloat main_line;\nlast\n");
  // missing.inc is looked for beside main.glsl; reading carries on past it, and only the message
  // is left behind.
  EXPECT_EQ(err, "Unable to read file '" + (dir / "missing.inc") + "'\n");
  const GlslParam *gain = param(s, "GAIN"), *bias = param(s, "BIAS");
  ASSERT_NE(gain, nullptr);
  EXPECT_FLOAT_EQ(gain->value, 0.5f);
  EXPECT_FLOAT_EQ(gain->min, 0.0f);
  EXPECT_FLOAT_EQ(gain->max, 2.0f);
  EXPECT_FLOAT_EQ(bias->value, 0.25f) << "the preset's value stays";
  EXPECT_FLOAT_EQ(bias->min, -1.0f);
  EXPECT_FLOAT_EQ(bias->max, 1.0f);
  GlslShader_Destroy(s);
}

// A file is read once into a pass source: one that includes itself, two
// that include each other, or one included many times (which used to fan
// out into 3^16 reads) each add their text once, with a warning.
TEST(GlslPassSource, RepeatedAndSelfIncludesAreReadOnce) {
  TempDir dir;
  write_file(dir / "self.glsl", "x\n#include self.glsl\n");
  write_file(dir / "a.glsl", "a\n#include b.glsl\n");
  write_file(dir / "b.glsl", "b\n#include a.glsl\n");
  // fan.glsl names itself three times; each repeat warns separately, and the "./" form is reported
  // as written, as dir/./fan.glsl.
  write_file(dir / "fan.glsl", "f\n#include fan.glsl\n#include fan.glsl\n#include \"./fan.glsl\"\n");
  write_file(dir / "top.glsl", "#include common.inc\n#include common.inc\nt\n");
  write_file(dir / "common.inc", "c\n");
  // This shader only provides the GlslShader that each case reads into; every case reads its own
  // file.
  GlslShader *s = GlslShader_Parse((dir / "self.glsl").c_str());
  ASSERT_NE(s, nullptr);
  auto twice = [&](const std::string &name) {
    return "Warning: '" + (dir / name) + "' is included more than once; it is read only the first time\n";
  };
  struct Case {
    const char *file, *text;
    std::string err;
  } cases[] = {
      {"self.glsl", "x\n", twice("self.glsl")},
      {"a.glsl", "a\nb\n", twice("a.glsl")},
      {"fan.glsl", "f\n", twice("fan.glsl") + twice("fan.glsl") + "Warning: '" + (dir / "./fan.glsl") +
                                "' is included more than once; it is read only the first time\n"},
      {"top.glsl", "c\nt\n", twice("common.inc")},
  };
  for (const Case &c : cases) {
    std::string err;
    EXPECT_EQ(read_source(s, dir / c.file, &err), c.text) << c.file;
    EXPECT_EQ(err, c.err) << c.file;
  }
  // Each pass source starts afresh: the same file read again is whole.
  std::string err;
  // top.glsl was read above, yet reading it again yields the whole text with no warning, so the
  // record of files already read lasts for one read only.
  EXPECT_EQ(read_source(s, dir / "top.glsl", &err), "c\nt\n");
  GlslShader_Destroy(s);
}

// A chain of distinct files stops at a fixed depth instead of recursing
// until the stack runs out.
TEST(GlslPassSource, DeepIncludeChainsStopAtTheDepthLimit) {
  TempDir dir;
  // The files are n0 to n19, each including the next; n19 names an n20 that is never created, but
  // the depth limit stops the chain before it.
  for (int i = 0; i < 20; i++)
    write_file(dir / ("n" + std::to_string(i) + ".glsl"),
               std::to_string(i) + "\n#include n" + std::to_string(i + 1) + ".glsl\n");
  GlslShader *s = GlslShader_Parse((dir / "n0.glsl").c_str());
  ASSERT_NE(s, nullptr);
  std::string err, want;
  // n0 through n15 add their lines, 16 files in all; n16 would be the seventeenth, so it is
  // refused with the depth message.
  for (int i = 0; i < 16; i++) want += std::to_string(i) + "\n";
  EXPECT_EQ(read_source(s, dir / "n0.glsl", &err), want);
  EXPECT_EQ(err, "Includes nest deeper than 16 files at '" + (dir / "n16.glsl") + "'; not read\n");
  GlslShader_Destroy(s);
}

}  // namespace
