// The screen catalogue: rebuilding the lookup from its two stored lists (unequal lengths,
// unknown or non-screen classes, duplicates), exact-class lookups, writing back, and the single
// registered instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "game/register_types.h"
#include "game/ui/register_ui_framework_types.h"
#include "game/ui/ui_catalog.h"
#include "game/ui/ui_screen.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using UI::UICatalog;

// Root of a two-level screen family: UICatDerived extends it, so the lookup tests can tell an
// exact class match from an inherited one.
class UICatBase : public UI::UIScreen<> {
 public:
  void Back() override {}
};
class UICatDerived : public UICatBase {};
class UICatOther : public UI::UIScreenBack<> {};
// A registered component outside the screen hierarchy. Its name resolves to a class, so the
// catalogue has to turn it down for another reason than a name that resolves to nothing, such as
// UIGone.
class CatNotAScreen : public engine::Component {};

using Pairs = std::vector<std::pair<std::string, std::string>>;

class CatalogTest : public testing_support::EngineFixture {
 protected:
  // The catalogue turns its stored strings into classes through the type registry, so each class a
  // test expects to find is registered here under the name used in the lists. UIGone is left out
  // on purpose, to act as a class that no longer exists.
  void SetUp() override {
    EngineFixture::SetUp();
    RegisterUiFrameworkTypes();
    UI::RegisterScreen<UICatBase, UI::UIScreen<>>("UICatBase");
    UI::RegisterScreen<UICatDerived, UICatBase>("UICatDerived");
    UI::RegisterScreen<UICatOther, UI::UIScreenBack<>>("UICatOther");
    engine::Reflect::Component<CatNotAScreen>("CatNotAScreen");
  }
  // Fills the two lists and calls the after-read hook by hand, so the table is built without a
  // content file. Both lists are set before the hook runs, because it pairs them by index.
  static std::shared_ptr<UICatalog> Read(std::vector<std::string> keys, std::vector<std::string> values) {
    auto c = std::make_shared<UICatalog>();
    c->typesKeys = std::move(keys);
    c->stringValues = std::move(values);
    c->OnAfterDeserialize();
    return c;
  }
  // Flattens the table in its own iteration order, so comparing the result also checks the order
  // of entries. It dereferences the table unchecked: pass only a catalogue that has been read.
  static Pairs Entries(const UICatalog& c) {
    Pairs out;
    for (auto& [cls, addr] : *c.UIAssetCatalog) out.emplace_back(cls->name, addr);
    return out;
  }
};

TEST_F(CatalogTest, RebuildTable) {
  struct Case {
    const char* name;
    std::vector<std::string> keys, values;
    Pairs expected;
    // Text the log must contain; null means the read must log nothing at all, as for an unknown
    // class or unequal lengths.
    const char* warning;
  };
  // A skipped key takes its value with it. In the duplicate case the second UICatBase is passed
  // over together with "b", so UICatOther still pairs with "c".
  const Case cases[] = {
      {"pairs in order", {"UICatBase", "UICatOther"}, {"a", "b"}, {{"UICatBase", "a"}, {"UICatOther", "b"}}, nullptr},
      {"more keys than values", {"UICatBase", "UICatOther"}, {"a"}, {{"UICatBase", "a"}}, nullptr},
      {"more values than keys", {"UICatBase"}, {"a", "b"}, {{"UICatBase", "a"}}, nullptr},
      {"unknown class dropped", {"UIGone", "UICatOther"}, {"a", "b"}, {{"UICatOther", "b"}}, nullptr},
      {"not a screen",
       {"CatNotAScreen", "UICatBase"},
       {"a", "b"},
       {{"UICatBase", "b"}},
       "'CatNotAScreen' is not a screen class"},
      {"duplicate keeps the first and reads on",
       {"UICatBase", "UICatBase", "UICatOther"},
       {"a", "b", "c"},
       {{"UICatBase", "a"}, {"UICatOther", "c"}},
       "'UICatBase' is listed twice"},
      {"empty", {}, {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, opened before the read, keeps one case's warning from
    // counting in the next.
    testing_support::LogCapture capture;
    auto cat = Read(c.keys, c.values);
    EXPECT_EQ(Entries(*cat), c.expected);
    if (c.warning)
      EXPECT_TRUE(capture.Contains(c.warning));
    else
      EXPECT_TRUE(capture.Lines().empty());
  }
}

TEST_F(CatalogTest, LookupIsByExactClass) {
  auto cat = Read({"UICatBase", "UICatOther"}, {"base", "other"});
  std::string address;
  EXPECT_TRUE(cat->TryGetAddress<UICatBase>(address));
  EXPECT_EQ(address, "base");
  EXPECT_FALSE(cat->TryGetAddress<UICatDerived>(address)) << "a base's entry does not serve a derived class";
  auto derivedOnly = Read({"UICatDerived"}, {"derived"});
  EXPECT_FALSE(derivedOnly->TryGetAddress<UICatBase>(address)) << "nor the other way round";
  EXPECT_FALSE(std::make_shared<UICatalog>()->TryGetAddress<UICatBase>(address)) << "never read: no table";
}

TEST_F(CatalogTest, WritingAndReadingBack) {
  // Never read: writing leaves the lists alone.
  auto unread = std::make_shared<UICatalog>();
  // An unregistered name makes this check strict: lists rebuilt from a table could not contain
  // UIGone.
  unread->typesKeys = {"UIGone"};
  unread->stringValues = {"x"};
  unread->OnBeforeSerialize();
  EXPECT_EQ(unread->typesKeys, std::vector<std::string>{"UIGone"});

  // A vanished class is dropped at the read and left out when written again; a round trip keeps the pairs.
  auto cat = Read({"UICatOther", "UIGone", "UICatDerived"}, {"o", "g", "d"});
  // Serializing rewrites both lists from the table. The pair at index 1 (UIGone, "g") is gone, and
  // "o" and "d" close up while staying aligned with their keys.
  engine::Json doc = cat->ToJson();
  EXPECT_EQ(doc["fields"]["typesKeys"], engine::Json({"UICatOther", "UICatDerived"}));
  EXPECT_EQ(doc["fields"]["stringValues"], engine::Json({"o", "d"}));
  auto again = Read(doc["fields"]["typesKeys"].get<std::vector<std::string>>(),
                    doc["fields"]["stringValues"].get<std::vector<std::string>>());
  EXPECT_EQ(Entries(*again), Entries(*cat));
}

TEST_F(CatalogTest, OneRegisteredInstanceLoadedByAddress) {
  testing_support::TempDir content;
  content.Write("catalog.json", R"({"entries": [
    {"address": "ui/first", "type": "UICatalog", "file": "first.json"},
    {"address": "ui/second", "type": "UICatalog", "file": "second.json"}]})");
  content.Write("first.json",
                R"({"type": "UICatalog", "fields": {"typesKeys": ["UICatBase"], "stringValues": ["one"]}})");
  content.Write("second.json",
                R"({"type": "UICatalog", "fields": {"typesKeys": ["UICatBase"], "stringValues": ["two"]}})");
  ASSERT_TRUE(engine::Content::Init(content.path()));
  {
    // The registered instance is a plain pointer that owns nothing, so this shared pointer must
    // stay in scope while the instance is checked.
    auto first = engine::Content::LoadNow<UICatalog>("ui/first");
    ASSERT_TRUE(first);
    EXPECT_EQ(UICatalog::Instance(), first.get()) << "read, then registered";
    // The load still returns an object for the duplicate, so a non-null result does not prove that
    // the catalogue is usable; IsAlive tells them apart.
    auto second = engine::Content::LoadNow<UICatalog>("ui/second");
    ASSERT_TRUE(second);
    EXPECT_TRUE(log_.Contains("Multiple instances of UICatalog detected!"));
    EXPECT_FALSE(second->IsAlive()) << "the second one is destroyed";
    std::string address;
    ASSERT_TRUE(UICatalog::Instance()->TryGetAddress<UICatBase>(address));
    // "one" rather than "two" shows that the first catalogue kept its registration.
    EXPECT_EQ(address, "one");
    first->Destroy();
    EXPECT_EQ(UICatalog::Instance(), nullptr) << "a destroyed catalogue is no longer registered";
    auto third = std::make_shared<UICatalog>();
    // Built without the loader, so the enabling hook that registers it is called by hand. It can
    // register only because the first was destroyed above.
    third->OnEnable();
    EXPECT_EQ(UICatalog::Instance(), third.get());
  }
  // The third catalogue was never destroyed explicitly; leaving the scope freed it, and that alone
  // cleared the registration.
  EXPECT_EQ(UICatalog::Instance(), nullptr) << "gone with its last owner";
  engine::Content::Reset();
}

TEST_F(CatalogTest, TheShippedCatalogueLoads) {
  // The shipped keys name the game's screens.
  RegisterGameTypes();
  ASSERT_TRUE(engine::Content::Init(testing_support::RepoContentDir()));
  // Every screen class of the game, as the program registers them.
  RegisterGameTypes();
  // The entries of content/catalog/ui.json, whether or not the main catalogue includes it yet.
  testing_support::AddCatalogEntries("catalog/ui.json");
  auto shipped = engine::Content::LoadNow<UICatalog>("UICatalog");
  ASSERT_TRUE(shipped);
  ASSERT_TRUE(shipped->UIAssetCatalog);
  // Goes over the stored keys instead of the table, since the rebuild drops unknown names silently
  // and the table would hide a stale one.
  for (const auto& key : shipped->typesKeys) EXPECT_TRUE(engine::Reflect::Find(key)) << key;
  // Ends the registration before the content is reset, so that a later test does not meet this
  // catalogue as the existing instance.
  shipped->Destroy();
  engine::Content::Reset();
}

}  // namespace
