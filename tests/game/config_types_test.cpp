// The data types the configuration reads: keyframed curves, colours and sprite references.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/color.h"
#include "engine/core/curve.h"
#include "engine/core/sprite.h"

namespace {

using engine::AnimationCurve;
using engine::Json;
using engine::Keyframe;

// Reads a value the way a file loader would, starting from a value-initialised object. Load errors
// pass through to the caller; ReadError below turns them into text.
template <class T>
T Read(const Json& j) {
  engine::LoadContext ctx("test.json");
  T out{};
  engine::ReadValue(j, out, ctx);
  return out;
}

// An empty result means the value was accepted, so the tests for bad input compare against "".
template <class T>
std::string ReadError(const Json& j) {
  try {
    Read<T>(j);
  } catch (const engine::LoadError& e) {
    return e.what();
  }
  return "";
}

TEST(ConfigCurve, HermiteSegmentsMatchTheEditorShape) {
  // Flat tangents: a smoothstep between the keys.
  AnimationCurve ease({{0.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 0.f}});
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  // At s = 0.25 this is 0.1875 - 0.03125 = 0.15625.
  EXPECT_FLOAT_EQ(ease.Evaluate(0.25f), 0.15625f);  // 3s^2 - 2s^3
  // Tangents equal to the chord: a straight line.
  AnimationCurve line = AnimationCurve::Linear(2.f, 10.f, 4.f, 20.f);
  EXPECT_FLOAT_EQ(line.Evaluate(3.f), 15.f);
  EXPECT_FLOAT_EQ(line.Evaluate(3.5f), 17.5f);
  // Tangents scale with the segment length: slope 1 on a segment of length 2.
  AnimationCurve wide({{0.f, 0.f, 1.f, 1.f}, {2.f, 0.f, 1.f, 1.f}});
  EXPECT_FLOAT_EQ(wide.Evaluate(1.f), 0.f);
  // Here s = 0.25, with Hermite tangent weights 0.140625 and -0.046875. Each slope of 1 is
  // multiplied by the length 2, giving 0.28125 - 0.09375 = 0.1875. Without that scaling the result
  // would be half as large.
  EXPECT_FLOAT_EQ(wide.Evaluate(0.5f), 0.1875f);
  EXPECT_FLOAT_EQ(wide.Evaluate(1.5f), -0.1875f);
}

TEST(ConfigCurve, EndsAreClampedAndEdgeCases) {
  AnimationCurve c({{1.f, 5.f, 3.f, 3.f}, {0.f, 2.f, 3.f, 3.f}});  // unsorted on purpose
  ASSERT_EQ(c.keys().front().time, 0.f);
  // Outside the keys the curve holds the end value; the slope of 3 at the ends is not extended.
  // NaN gives the first key's value.
  EXPECT_FLOAT_EQ(c.Evaluate(-10.f), 2.f);
  EXPECT_FLOAT_EQ(c.Evaluate(10.f), 5.f);
  EXPECT_FLOAT_EQ(c.Evaluate(std::numeric_limits<float>::quiet_NaN()), 2.f);
  EXPECT_FLOAT_EQ(c.Evaluate(1.f), 5.f);

  // A curve without keys evaluates to 0, and one with a single key gives that key's value even
  // before its time.
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.3f), 0.f);
  EXPECT_FLOAT_EQ(AnimationCurve({{0.5f, 7.f, 0.f, 0.f}}).Evaluate(0.f), 7.f);

  // An infinite tangent makes a step.
  float inf = std::numeric_limits<float>::infinity();
  // The infinite tangent leaving the first key holds its value 1 until the next key's time is
  // reached, where the value jumps to 3.
  AnimationCurve step({{0.f, 1.f, 0.f, inf}, {1.f, 3.f, 0.f, 0.f}});
  EXPECT_FLOAT_EQ(step.Evaluate(0.99f), 1.f);
  EXPECT_FLOAT_EQ(step.Evaluate(1.f), 3.f);

  AnimationCurve added;
  added.AddKey({1.f, 1.f, 0.f, 0.f});
  // AddKey returns the position after sorting: a key at time 0 goes in front of the one at time 1,
  // so its index is 0.
  EXPECT_EQ(added.AddKey({0.f, 0.f, 0.f, 0.f}), 0u);
  EXPECT_FLOAT_EQ(added.Evaluate(0.5f), 0.5f);
}

// A key can be an object with named fields or an array of time, value, in tangent and out tangent.
// Tangents left out become 0. JSON has no number for infinity, so it is written as text.
TEST(ConfigCurve, JsonForms) {
  AnimationCurve full = Read<AnimationCurve>(Json::parse(
      R"([{"time":0,"value":0.35,"inTangent":0,"outTangent":1.6},{"time":1,"value":0.2,"inTangent":"-inf"}])"));
  ASSERT_EQ(full.length(), 2u);
  EXPECT_FLOAT_EQ(full.keys()[0].outTangent, 1.6f);
  EXPECT_TRUE(std::isinf(full.keys()[1].inTangent));
  EXPECT_EQ(full.keys()[1].outTangent, 0.f);

  AnimationCurve compact = Read<AnimationCurve>(Json::parse("[[0,0],[1,1,0.4,0]]"));
  ASSERT_EQ(compact.length(), 2u);
  EXPECT_FLOAT_EQ(compact.keys()[1].inTangent, 0.4f);
  // A null value is accepted and gives an empty curve.
  EXPECT_TRUE(Read<AnimationCurve>(Json()).empty());

  // In order: an object instead of a list, a key without a time, an array key with only a time,
  // text in place of a number, and an unknown field.
  for (const char* bad :
       {R"({"time":0})", R"([{"value":1}])", "[[0]]", R"([["a",1]])", R"([{"time":0,"value":1,"slope":2}])"})
    EXPECT_NE(ReadError<AnimationCurve>(Json::parse(bad)), "") << bad;
}

TEST(ConfigColor, HexAndArrays) {
  using engine::Color;
  // Hex 80 is 128, so the channel is 128 / 255 and not exactly 0.5. Six digits leave alpha at 1,
  // eight set it, and letter case does not matter.
  EXPECT_EQ(Read<Color>("#FF8000"), Color(1.f, 128.f / 255.f, 0.f, 1.f));
  EXPECT_EQ(Read<Color>("#ff800080"), Color(1.f, 128.f / 255.f, 0.f, 128.f / 255.f));
  EXPECT_EQ(Read<Color>(Json::parse("[0.5,0.5,0.5]")), Color::Grey());
  EXPECT_EQ(Read<Color>(Json::parse("[1,2,3,0.5]")), Color(1.f, 2.f, 3.f, 0.5f));  // HDR kept
  // Hex text needs the '#' and six or eight valid digits; an array needs three or four numbers. A
  // bare number is refused.
  for (const Json& bad :
       {Json("FF8000"), Json("#FF80"), Json("#GG0000"), Json::parse("[1,1]"), Json::parse("[1,\"a\",1]"), Json(3)})
    EXPECT_NE(ReadError<Color>(bad), "") << bad.dump();
}

TEST(ConfigSprite, ReferenceForms) {
  using engine::SpriteRef;
  SpriteRef whole = Read<SpriteRef>("ui/logo");
  EXPECT_EQ(whole.texture, "ui/logo");
  EXPECT_TRUE(whole.sprite.empty());
  // The '#' separates the texture path from the name of a sprite inside it. Without one, as above,
  // the reference means the whole texture.
  SpriteRef named = Read<SpriteRef>("ui/boosters/icons#nitro_garage");
  EXPECT_EQ(named.texture, "ui/boosters/icons");
  EXPECT_EQ(named.sprite, "nitro_garage");
  SpriteRef rect = Read<SpriteRef>(Json::parse(R"({"texture":"ui/atlas","rect":[0,64,32,32]})"));
  EXPECT_TRUE(rect.HasRect());
  // Null reads without an error but leaves a reference whose key is not valid, so code using it
  // has to check first.
  EXPECT_FALSE(Read<SpriteRef>(Json()).RuntimeKeyIsValid());
  // A sprite name without a texture in front is refused, and so is an object with a field the
  // reader does not know.
  EXPECT_NE(ReadError<SpriteRef>("#name_only"), "");
  EXPECT_NE(ReadError<SpriteRef>(Json::parse(R"({"texture":"a","atlas":"b"})")), "");
}

}  // namespace
