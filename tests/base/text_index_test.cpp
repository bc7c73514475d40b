// TextIndex against a std::map of the texts, under the keyed hash and under
// hashes that collide on purpose; SipHash against the reference vectors.
#include "base/text_index.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/siphash.h"

namespace {

using base::TextIndex;

// The key 00 01 .. 0f and the messages 00 01 .. (n-1) of SipHash's
// reference vectors.
TEST(SipHash, ReferenceVectors) {
  const base::SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  struct Case {
    std::size_t Length;
    uint64_t Want;
  } cases[] = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {2, 0x0d6c8009d9a94f5aULL},  {3, 0x85676696d7fb7e2dULL},
      {7, 0xab0200f58b01d137ULL}, {8, 0x93f5f5799a932462ULL}, {15, 0xa129ca6149be45e5ULL},
  };
  std::string message;
  for (const Case& c : cases) {
    message.clear();
    for (std::size_t i = 0; i < c.Length; ++i) message += static_cast<char>(i);
    EXPECT_EQ(base::SipHash24(key, message), c.Want) << c.Length << " bytes";
  }
}

// Both variants take in every bit of the key and every byte, the length
// included.
TEST(SipHash, KeyAndBytesChangeTheHash) {
  const base::SipKey key{1, 2};
  for (const auto hash : {&base::SipHash13, &base::SipHash24}) {
    EXPECT_NE(hash(key, "Lager"), hash({1, 3}, "Lager"));
    EXPECT_NE(hash(key, "Lager"), hash({1 | uint64_t{1} << 63, 2}, "Lager"));
    EXPECT_NE(hash(key, "Lager"), hash(key, "lager"));
    EXPECT_NE(hash(key, ""), hash(key, std::string_view("\0", 1)));
    EXPECT_NE(hash(key, "12345678"), hash(key, "12345678\x08"));
  }
  EXPECT_EQ(&base::ProcessSipKey(), &base::ProcessSipKey());
}

uint64_t allEqual(std::string_view) { return 0; }
// Four hashes, in the top half, which the table's places come from: runs
// of texts that share a place and a tag.
uint64_t fourHashes(std::string_view text) {
  return uint64_t{text.empty() ? 0u : static_cast<unsigned char>(text.back()) % 4u} << 32;
}

// The text of number n among `count`: distinct, some empty or with NUL
// bytes, some prefixes of others.
std::string textOf(std::size_t n) {
  if (n == 0) return "";
  std::string s = "Unit " + std::to_string(n);
  if (n % 3 == 0) s += std::string_view("\0x", 2);
  return s;
}

struct HashCase {
  const char* Name;
  TextIndex::Hash Hash;
  bool Collides;  // so that the index must turn ordered
};

const HashCase kHashes[] = {
    {"keyed", &TextIndex::KeyedHash, false},
    {"allEqual", &allEqual, true},
    {"fourHashes", &fourHashes, true},
};

// Texts are numbered in the order first added and found again by their
// bytes, whatever the hash, across the table's growth, room made ahead and
// the turn to the ordered map; a text never added is absent.
TEST(TextIndex, NumbersAsAMapUnderAnyHash) {
  for (const HashCase& h : kHashes) {
    SCOPED_TRACE(h.Name);
    for (const std::size_t count : {std::size_t{1}, std::size_t{10}, std::size_t{3000}}) {
      TextIndex index(h.Hash);
      std::map<std::string, uint32_t> model;
      std::vector<std::string> held;  // what the index views
      held.reserve(count);
      const auto keep = [&held](std::string_view text) -> std::string_view { return held.emplace_back(text); };
      for (std::size_t n = 0; n < count; ++n) {
        if (n == count / 2) index.Reserve(count);
        const std::string text = textOf(n);
        const auto [at, added] = model.try_emplace(text, static_cast<uint32_t>(model.size()));
        ASSERT_EQ(index.Intern(text, keep), at->second) << n;
        // An earlier text again.
        const std::string again = textOf(n / 2);
        ASSERT_EQ(index.Intern(again, keep), model.at(again)) << n;
      }
      ASSERT_EQ(index.size(), model.size());
      for (const auto& [text, number] : model) {
        EXPECT_EQ(index.Find(text), number);
        EXPECT_EQ(index.Text(number), text);
      }
      EXPECT_EQ(index.Find("Unit 0"), TextIndex::kAbsent);
      EXPECT_EQ(index.Find(textOf(count)), TextIndex::kAbsent);
      EXPECT_EQ(index.Find(std::string_view("\0", 1)), TextIndex::kAbsent);
      if (count > TextIndex::kLongestProbe) {
        EXPECT_EQ(index.Ordered(), h.Collides);
      }
    }
  }
}

// Many at once number as one by one, texts known before and repeated
// within the list included, also where the index turns ordered midway.
TEST(TextIndex, InternEachAsOneByOne) {
  std::vector<std::string> held;
  for (std::size_t n = 0; n < 500; ++n) held.push_back(textOf(n % 7 == 0 ? n / 7 : n));
  const std::vector<std::string_view> texts(held.begin(), held.end());
  for (const HashCase& h : kHashes) {
    SCOPED_TRACE(h.Name);
    TextIndex each(h.Hash);
    TextIndex one(h.Hash);
    const auto as_is = [](std::string_view text) { return text; };
    for (std::size_t n = 0; n < 40; ++n) {
      each.Intern(texts[n * 3], as_is);
      one.Intern(texts[n * 3], as_is);
    }
    std::vector<uint32_t> got = {7};
    each.InternEach(texts, got);
    std::vector<uint32_t> want = {7};
    for (const std::string_view text : texts) want.push_back(one.Intern(text, as_is));
    EXPECT_EQ(got, want);
    EXPECT_EQ(each.size(), one.size());
    EXPECT_EQ(each.Ordered(), h.Collides);
  }
}

// What is held is what `keep` gave, not the bytes looked up, and `keep`
// runs only for a new text.
TEST(TextIndex, HoldsWhatKeepGives) {
  TextIndex index;
  const std::string kept = "Lager";
  int kept_calls = 0;
  const auto keep = [&](std::string_view) -> std::string_view {
    ++kept_calls;
    return kept;
  };
  std::string asked = "Lager";
  EXPECT_EQ(index.Intern(asked, keep), 0u);
  asked = "Xxxxx";
  EXPECT_EQ(index.Text(0).data(), kept.data());
  EXPECT_EQ(index.Intern("Lager", keep), 0u);
  EXPECT_EQ(kept_calls, 1);
}

// A cleared index, and one moved from, number from 0 again; the one moved
// to finds what was added before.
TEST(TextIndex, ClearAndMoveStartAgain) {
  for (const HashCase& h : kHashes) {
    SCOPED_TRACE(h.Name);
    TextIndex index(h.Hash);
    std::vector<std::string> held;
    held.reserve(200);
    const auto keep = [&held](std::string_view text) -> std::string_view { return held.emplace_back(text); };
    for (std::size_t n = 0; n < 100; ++n) index.Intern(textOf(n), keep);
    TextIndex moved(h.Hash);
    moved = std::move(index);
    EXPECT_EQ(index.Intern(textOf(7), keep), 0u);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(moved.Intern(textOf(7), keep), 7u);
    EXPECT_EQ(moved.size(), 100u);
    index = std::move(moved);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_FALSE(index.Ordered());
    EXPECT_EQ(index.Find(textOf(5)), TextIndex::kAbsent);
    EXPECT_EQ(index.Intern(textOf(5), keep), 0u);
    EXPECT_EQ(index.Intern(textOf(0), keep), 1u);
    EXPECT_EQ(index.Find(textOf(5)), 0u);
  }
}

}  // namespace
