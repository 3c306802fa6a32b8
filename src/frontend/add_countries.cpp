/*
 * Turns the iso-codes JSON text into a sorted country list and maps each country to a flag file.
 * JsonReader builds a tree of values, Parse picks the usable entries out of it, and Shared loads
 * the system's file once for the whole run. FlagFile goes from a picture path to a name, from
 * there to a code through an index built on Shared, and then to the first readable file.
 * SystemFlags makes the drop-down's entries from the same list, and AddCountries::Start copies its
 * `flags` into the drop-down, so they must be set before it runs.
 */
#include "frontend/add_countries.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/ui.h"
#include "services/database.h"

namespace velmora {

namespace {

// Just enough JSON for the iso-codes lists: objects, arrays, strings, and the scalars skipped.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  // One node of the tree; `kind` tells which field counts: `text` for scalars and strings, `items`
  // for arrays, `members` for objects in file order.
  struct Value {
    enum Kind { Null, Scalar, String, Array, Object } kind = Null;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;
    // Gives the first member of that name. A value that is no object has no members and gives
    // null, so callers need not check the kind first.
    const Value* Member(const std::string& key) const {
      for (auto& [k, v] : members)
        if (k == key) return &v;
      return nullptr;
    }
  };

  // The text must hold exactly one value, with nothing but white space around it. On failure
  // `error` gets the reason and the byte where reading stopped.
  bool Read(Value* out, std::string* error) {
    bool ok = ParseValue(out, 0);
    SkipSpace();
    if (ok && i_ != s_.size()) ok = Fail("text after the end");
    if (!ok && error) *error = error_ + " at byte " + std::to_string(i_);
    return ok;
  }

 private:
  bool Fail(const std::string& what) {
    // The first reason wins, since it is the most exact: a "bad escape" inside a key is not
    // replaced by ParseObject's "expected a member name".
    if (error_.empty()) error_ = what;
    return false;
  }
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool ParseValue(Value* v, int depth) {
    // Objects and arrays recurse through here, so the limit makes deeply nested input fail instead
    // of using up the stack.
    if (depth > 64) return Fail("nested too deeply");
    SkipSpace();
    if (i_ >= s_.size()) return Fail("unexpected end");
    char c = s_[i_];
    if (c == '{') return ParseObject(v, depth);
    if (c == '[') return ParseArray(v, depth);
    if (c == '"') {
      v->kind = Value::String;
      return ParseString(&v->text);
    }
    // Numbers, true, false and null are taken as a run of characters without checking their
    // spelling. A literal null thus becomes a Scalar; Kind::Null is only the state before parsing.
    size_t start = i_;
    while (i_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '+' || s_[i_] == '.'))
      ++i_;
    if (i_ == start) return Fail("unexpected character");
    v->kind = Value::Scalar;
    v->text = s_.substr(start, i_ - start);
    return true;
  }
  bool ParseObject(Value* v, int depth) {
    v->kind = Value::Object;
    ++i_;
    SkipSpace();
    // Only a brace right after the opening one makes an empty object. After a comma the loop
    // insists on another member, so {"a":1,} fails.
    if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
    while (true) {
      SkipSpace();
      std::string key;
      if (i_ >= s_.size() || s_[i_] != '"' || !ParseString(&key)) return Fail("expected a member name");
      SkipSpace();
      if (i_ >= s_.size() || s_[i_] != ':') return Fail("expected ':'");
      ++i_;
      Value member;
      if (!ParseValue(&member, depth + 1)) return false;
      v->members.emplace_back(std::move(key), std::move(member));
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      return Fail("expected ',' or '}'");
    }
  }
  bool ParseArray(Value* v, int depth) {
    v->kind = Value::Array;
    ++i_;
    SkipSpace();
    // As with objects, a comma must be followed by another value: [1,] fails in ParseValue at the
    // bracket.
    if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
    while (true) {
      Value item;
      if (!ParseValue(&item, depth + 1)) return false;
      v->items.push_back(std::move(item));
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      return Fail("expected ',' or ']'");
    }
  }
  // Writes a code point as one to four bytes, six bits in each byte after the first: U+00C5
  // becomes C3 85.
  static void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  // Reads four hex digits, highest first, in either case: "00e9" gives 0xE9. `out` is written only
  // when all four are good.
  bool Hex4(uint32_t* out) {
    if (i_ + 4 > s_.size()) return Fail("short \\u escape");
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char h = s_[i_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<uint32_t>(h - 'A' + 10);
      else
        return Fail("bad \\u escape");
    }
    *out = v;
    return true;
  }
  // Starts on the opening quote and ends just past the closing one. Bytes other than escapes are
  // copied unchanged, so UTF-8 text passes through as it is.
  bool ParseString(std::string* out) {
    ++i_;  // opening quote
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (i_ >= s_.size()) break;
      char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(&cp)) return false;
          // Characters above U+FFFF are escaped as two halves, which are joined here: D83D and
          // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
            i_ += 2;
            uint32_t low;
            if (!Hex4(&low)) return false;
            if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    return Fail("unterminated text");
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& s_;
  size_t i_ = 0;
  std::string error_;
};

// A sort key that reads accented Latin letters as their plain letter, ignoring case.
std::string FoldedKey(const std::string& s) {
  // One letter for each code point from U+00C0 to U+00FF, 64 in all, indexed by the code point
  // less 0xC0.
  static const char kLatin1[] = "aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
  std::string key;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      key.push_back(static_cast<char>(std::tolower(c)));
      ++i;
    } else if ((c == 0xC3) && i + 1 < s.size()) {
      // Lead byte C3 covers just that range. "Å" is C3 85, which gives 0xC5 and index 5, an 'a',
      // so "Åland Islands" sorts as "aland islands".
      unsigned cp = 0xC0 + (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      key.push_back(kLatin1[cp - 0xC0]);
      i += 2;
    } else {
      // Bytes of other characters stay as they are and sort after the plain letters.
      key.push_back(static_cast<char>(c));
      ++i;
    }
  }
  return key;
}

// The order matters, because FlagFileForCode takes the first folder that holds the picture. If the
// program's own path cannot be resolved, the folders around it are left out without an error.
std::vector<std::string> RenderedFlagFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) {
    folders.push_back((exe.parent_path() / "flags").string());
    folders.push_back((exe.parent_path().parent_path() / "flags").string());
    folders.push_back((exe.parent_path().parent_path() / "share" / "velmora" / "flags").string());  // installed
  }
#ifdef __EMSCRIPTEN__
  folders.push_back("/flags");  // packed into the web page's files
#endif
  return folders;
}

}  // namespace

std::vector<Country> CountryCatalog::Parse(const std::string& json, std::string* error) {
  JsonReader::Value root;
  std::string why;
  if (!JsonReader(json).Read(&root, &why)) {
    if (error) *error = "not readable as JSON (" + why + ")";
    return {};
  }
  const JsonReader::Value* list = root.Member("3166-1");
  if (!list || list->kind != JsonReader::Value::Array) {
    if (error) *error = "no \"3166-1\" list in it";
    return {};
  }
  std::vector<Country> countries;
  for (const auto& entry : list->items) {
    const auto* code = entry.Member("alpha_2");
    const auto* name = entry.Member("name");
    // An entry without a two-byte code or a name is passed over, and the rest of the list still
    // counts.
    if (!code || !name || code->kind != JsonReader::Value::String || name->kind != JsonReader::Value::String ||
        code->text.size() != 2 || name->text.empty())
      continue;
    countries.push_back({code->text, name->text});
  }
  std::stable_sort(countries.begin(), countries.end(), [](const Country& a, const Country& b) {
    std::string ka = FoldedKey(a.name), kb = FoldedKey(b.name);
    // Names that fold to the same key are ordered by their raw bytes, so the order does not depend
    // on the file's.
    return ka != kb ? ka < kb : a.name < b.name;
  });
  return countries;
}

std::vector<Country> CountryCatalog::LoadFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot be opened";
    return {};
  }
  std::ostringstream all;
  all << f.rdbuf();
  return Parse(all.str(), error);
}

const std::vector<Country>& CountryCatalog::Shared() {
  // The static makes the load, and the message on failure, happen once, on the first call.
  static const std::vector<Country> countries = [] {
    std::string error;
    std::vector<Country> list = LoadFile(kIsoCodesFile, &error);
    if (list.empty())
      std::fprintf(stderr,
                   "velmora: the country list %s %s; the country choice stays empty (install the iso-codes "
                   "package)\n",
                   kIsoCodesFile.c_str(), error.empty() ? "holds no country" : error.c_str());
    return list;
  }();
  return countries;
}

std::string CountryCatalog::FlagFileForCode(const std::string& alpha2,
                                            const std::vector<std::string>& renderedFolders) {
  std::string code;
  // Flag files are named by the lower-case code: "FR" looks for "fr.png" in each folder, then for
  // "fr.svg" in the system's.
  for (char c : alpha2) code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const std::string& folder : renderedFolders) {
    std::string png = folder + "/" + code + ".png";
    if (access(png.c_str(), R_OK) == 0) return png;
  }
  std::string svg = kFlagSvgFolder + "/" + code + ".svg";
  if (access(svg.c_str(), R_OK) == 0) return svg;
  return {};
}

std::string CountryCatalog::FlagFile(const std::string& picturePath) {
  // A path shorter than the prefix compares unequal too, so the substr below stays within the
  // path.
  if (picturePath.compare(0, kFlagPrefix.size(), kFlagPrefix) != 0) return {};
  // Picture paths carry the name, not the code, so this index runs from name to code:
  // "Sprites/Flags/France" gives "France", then "FR". It is built once, from the list as Shared
  // loaded it.
  static const std::map<std::string, std::string> codes = [] {
    std::map<std::string, std::string> byName;
    for (const Country& c : Shared()) byName[c.name] = c.alpha2;
    return byName;
  }();
  static const std::vector<std::string> rendered = RenderedFlagFolders();
  auto it = codes.find(picturePath.substr(kFlagPrefix.size()));
  if (it == codes.end()) return {};
  return FlagFileForCode(it->second, rendered);
}

std::vector<AddCountries::Flag> AddCountries::SystemFlags() {
  std::vector<Flag> flags;
  for (const Country& c : CountryCatalog::Shared()) flags.push_back({c.name, Database::LoadCountryImage(c.name)});
  return flags;
}

void AddCountries::Start() {
  auto* dropdown = element().Get<Dropdown>();
  if (!dropdown) return;
  dropdown->options.clear();
  // Options keep the order of `flags`, so the drop-down's value is also an index into `flags`.
  for (const Flag& f : flags) dropdown->options.push_back({f.name, f.picture});
  dropdown->value = 0;
  if (emptyHint) emptyHint->SetActive(dropdown->options.empty());
}

}  // namespace velmora
