/*
 * Parses the text of a panel file into a PanelFileDef, or stops at the first fault with an error
 * of the form "path:line: what". Reader::Run first splits the text into token lines. It then reads
 * file, panel and menubar declarations in order, checking each header against the key table kKeys
 * and the key list of its kind. It checks what a control's keys must agree on and where the
 * control lies, and records every constant in one map shared by the whole file. Once every
 * declaration is read, missing ids are filled from the lowest unused numbers, and menu bar names
 * and tab pages are checked across panels.
 */
#include "panel_file.h"

#include <array>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

namespace ui::file {
namespace {

// What a key's value must be. The texts are the ones errors and README.md give.
enum class Type { Text, Name, Whole, Real, Colour, Switch, Word };
// One entry of kKeys. lo and hi are read only for Whole and Real keys. For Word keys, what is both
// the space-separated list of allowed words (searched by HasWord) and the text shown in the error.
struct KeySpec {
  const char *key;
  Type type;
  double lo = 0, hi = 0;     // Whole and Real: the range, ends included
  const char *what = "";     // Whole, Real and Word: what the value must be
};
// The outer bound of every Real range, also applied to item values in CheckControl; it matches the
// -1e300 and 1e300 range defaults of Control and Cell in the model.
constexpr double kBig = 1e300;
// Searched linearly by FindKey. A key that a kind's key list names but that is absent here would
// be rejected as unknown. A step of 0 fails here because its lower bound is 1e-300.
constexpr KeySpec kKeys[] = {
    {"label", Type::Text}, {"title", Type::Text}, {"items", Type::Text}, {"pages", Type::Text},
    {"image", Type::Text}, {"font", Type::Text}, {"xname", Type::Text}, {"yname", Type::Text},
    {"labelfont", Type::Text},
    {"default", Type::Text},  // checked against the control's kind and data type
    {"callback", Type::Name}, {"menubar", Type::Name},
    {"left", Type::Whole, -32768, 32767, "a whole number from -32768 to 32767"},
    {"top", Type::Whole, -32768, 32767, "a whole number from -32768 to 32767"},
    {"width", Type::Whole, 1, 32767, "a whole number from 1 to 32767"},
    {"height", Type::Whole, 1, 32767, "a whole number from 1 to 32767"},
    {"precision", Type::Whole, 0, 15, "a whole number from 0 to 15"},
    {"maxlen", Type::Whole, 0, 32767, "a whole number from 0 to 32767"},
    {"size", Type::Whole, 1, 200, "a whole number from 1 to 200"},
    {"labelsize", Type::Whole, 1, 200, "a whole number from 1 to 200"},
    {"charset", Type::Whole, 0, 255, "a whole number from 0 to 255"},
    {"rows", Type::Whole, 0, 10000, "a whole number from 0 to 10000"},
    {"columns", Type::Whole, 0, 100, "a whole number from 0 to 100"},
    {"min", Type::Real, -kBig, kBig, "a number from -1e300 to 1e300"},
    {"max", Type::Real, -kBig, kBig, "a number from -1e300 to 1e300"},
    {"xmin", Type::Real, -kBig, kBig, "a number from -1e300 to 1e300"},
    {"xmax", Type::Real, -kBig, kBig, "a number from -1e300 to 1e300"},
    {"ymin", Type::Real, -kBig, kBig, "a number from -1e300 to 1e300"},
    {"ymax", Type::Real, -kBig, kBig, "a number from -1e300 to 1e300"},
    {"step", Type::Real, 1e-300, kBig, "a number above 0, at most 1e300"},
    {"interval", Type::Real, 0.001, 1e6, "a number of seconds from 0.001 to 1000000"},
    {"color", Type::Colour}, {"bgcolor", Type::Colour}, {"oncolor", Type::Colour}, {"offcolor", Type::Colour},
    {"labelcolor", Type::Colour},
    {"dimmed", Type::Switch}, {"visible", Type::Switch}, {"enabled", Type::Switch}, {"bold", Type::Switch},
    {"xlog", Type::Switch}, {"ylog", Type::Switch}, {"zoom", Type::Switch}, {"popupmenu", Type::Switch},
    {"hidden", Type::Switch}, {"checked", Type::Switch}, {"labelbold", Type::Switch}, {"sizetotext", Type::Switch},
    {"mode", Type::Word, 0, 0, "normal hot indicator"},
    {"type", Type::Word, 0, 0, "int unsigned float double string"},
    {"justify", Type::Word, 0, 0, "left centre right"},
    {"range", Type::Word, 0, 0, "coerce ignore"},
};

// Groups of keys that several kinds take.
constexpr const char *kPlaced = "label left top width height callback dimmed visible ";
// Each group ends in a space so that concatenated groups stay separate words: kPlaced + kLook
// gives "... visible color ..." rather than "visiblecolor".
constexpr const char *kLook = "color bgcolor font size bold ";
constexpr const char *kValue = "mode default ";
// The label of kinds that draw it apart from the control.
const std::string kLabelled = std::string(kPlaced) + "labelfont labelsize labelcolor labelbold sizetotext ";

// A kind the file may declare, with the only keys Header accepts on its line.
struct KindSpec {
  const char *name;
  Kind kind;
  std::string keys;  // every key the kind takes, separated by spaces
};
// "switch" and "toggle" are one kind: a two-state control drawn as a switch.
const KindSpec kKinds[] = {
    {"command", Kind::Command, std::string(kPlaced) + kLook},
    {"toggle", Kind::Toggle, std::string(kPlaced) + kLook + kValue},
    {"switch", Kind::Toggle, std::string(kPlaced) + kLook + kValue},
    {"check", Kind::Check, std::string(kPlaced) + kLook + kValue},
    {"led", Kind::Led, kLabelled + "default oncolor offcolor"},
    {"numeric", Kind::Numeric, kLabelled + kLook + kValue + "type min max step precision justify range"},
    {"slider", Kind::Slider, kLabelled + kValue + "type min max step"},
    {"ring", Kind::Ring, kLabelled + kLook + kValue + "type items"},
    {"listbox", Kind::ListBox, kLabelled + kLook + kValue + "type items"},
    {"checklist", Kind::CheckList, kLabelled + kLook + kValue + "type items checked"},
    {"radio", Kind::RadioGroup, kLabelled + kLook + kValue + "type items"},
    {"string", Kind::String, kLabelled + kLook + kValue + "type maxlen justify"},
    {"textmsg", Kind::TextMsg, kLabelled + kLook + "default type precision justify"},
    {"textbox", Kind::TextBox, kLabelled + kLook + kValue},
    {"progress", Kind::Progress, kLabelled + "default type min max"},
    {"picture", Kind::Picture, kLabelled + "image"},
    {"timer", Kind::Timer, "label callback interval enabled"},
    {"tab", Kind::Tab, kLabelled + "pages"},
    {"graph", Kind::Graph, kLabelled + "bgcolor xname yname xlog ylog xmin xmax ymin ymax zoom"},
    {"table", Kind::Table, kLabelled + kLook + "rows columns popupmenu range"},
    {"tree", Kind::Tree, kLabelled + kLook},
    {"canvas", Kind::Canvas, kLabelled + "bgcolor font size"},
};
// Keys of a panel header; a panel takes no label key.
const char *kPanelKeys = "title left top width height callback menubar bgcolor charset";
const char *kItemKeys = "label callback dimmed checked";
// Header accepts hidden on any menu, so MenuBody rejects it below depth 1.
const char *kMenuKeys = "label dimmed hidden";  // hidden: menus on the bar only

// Tab pages and menus nest at most this deep.
constexpr int kMaxNesting = 16;
// Pixels between a panel's edge and the controls of a panel sized to them.
constexpr double kMargin = 10;
// Cells a table of the file may start with.
constexpr double kMaxCells = 100000;

// Matches whole words only, so HasWord(kLook, "lor") is false even though "color" contains it.
bool HasWord(const std::string &words, const std::string &word) {
  std::istringstream in(words);
  std::string w;
  while (in >> w)
    if (w == word) return true;
  return false;
}

const KeySpec *FindKey(const std::string &key) {
  for (const auto &k : kKeys)
    if (key == k.key) return &k;
  return nullptr;
}

// The whole string must be consumed and the result must be finite. So "12px" fails because parsing
// stops early, "1e400" fails as out of range, "inf" fails the finiteness test, and a leading '+'
// or space fails because from_chars accepts neither.
bool ParseReal(const std::string &s, double *value) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), *value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*value);
}

// A name starts with a letter or '_' and continues with letters, digits or '_'; "2nd" and "a-b"
// fail.
bool IsName(const std::string &s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Empty when the value suits the key, else what the value must be.
std::string Misfit(const KeySpec &k, const std::string &value) {
  // Header calls this after confirming the key exists. A non-empty result goes into the error text
  // after "bad value ...: ".
  double d = 0;
  switch (k.type) {
    case Type::Text: return "";
    case Type::Name: return IsName(value) ? "" : "a name (letters, digits, '_')";
    case Type::Whole:
      // Whole values go through the double parser, so "1e3" for width is accepted as 1000, while
      // "3.5" for precision fails the floor test.
      return ParseReal(value, &d) && d >= k.lo && d <= k.hi && d == std::floor(d) ? "" : k.what;
    case Type::Real: return ParseReal(value, &d) && d >= k.lo && d <= k.hi ? "" : k.what;
    // A null output pointer makes ParseColour check the text without storing it.
    case Type::Colour: return ParseColour(value, nullptr) ? "" : "a colour 0xRRGGBB";
    case Type::Switch: return value == "0" || value == "1" ? "" : "0 or 1";
    // A quoted value containing a space can never equal a single word, so it is always rejected
    // here.
    case Type::Word: return HasWord(k.what, value) ? "" : std::string("one of: ") + k.what;
  }
  return "";
}

// Kinds whose value is chosen among items, kinds that hold a number between min and max, and
// two-state kinds; CheckControl picks its default rule from these.
bool IsListKind(Kind k) { return k == Kind::Ring || k == Kind::ListBox || k == Kind::CheckList || k == Kind::RadioGroup; }
bool HoldsNumber(Kind k) { return k == Kind::Numeric || k == Kind::Slider || k == Kind::Progress; }
bool IsBinaryKind(Kind k) { return k == Kind::Toggle || k == Kind::Check || k == Kind::Led; }

const KindSpec *FindKind(const std::string &name) {
  for (const auto &k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

// One word of a line: key=value, or a bare word with an empty key.
struct Token {
  std::string key;    // empty for a positional word
  std::string value;
};

// The non-empty token list of one source line, with its 1-based number kept for error messages.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// Parses one file per instance. error_ receives the text of the first failure, and constants_
// spans every panel and bar, so a duplicate is caught across declarations.
class Reader {
 public:
  Reader(const std::string &path, std::string *error) : path_(path), error_(error) {}

  // Always returns false, so every check can end with "return Fail(...)".
  bool Fail(int line, const std::string &what) {
    *error_ = path_ + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // Splits one line into tokens; false on an unterminated string or bad escape.
  bool Tokenize(const std::string &text, int number, Line *out) {
    // Blanks, tabs and carriage returns separate tokens.
    out->number = number;
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
      // '#' starts a comment only where a token would start; in "a#b" or inside quotes it is kept
      // as text.
      if (i >= text.size() || text[i] == '#') break;
      Token tok;
      std::string word;
      // A word stops at a blank, at '=' or at '"'.
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '=' &&
             text[i] != '"')
        word += text[i++];
      // "key=value": the word before '=' becomes the key.
      if (i < text.size() && text[i] == '=') {
        if (word.empty()) return Fail(number, "'=' without a key");
        tok.key = word;
        ++i;
        if (i < text.size() && text[i] == '"') {
          // A quoted value may contain blanks and escapes.
          if (!Quoted(text, &i, number, &tok.value)) return false;
        } else {
          while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') tok.value += text[i++];
        }
      } else if (i < text.size() && text[i] == '"') {
        // Text glued to a quote without '=', as in abc"x", is refused.
        if (!word.empty()) return Fail(number, "unexpected '\"' after '" + word + "'");
        if (!Quoted(text, &i, number, &tok.value)) return false;
      } else {
        // A bare word: the key stays empty, which Header reads as a positional name or number.
        tok.value = word;
      }
      out->tokens.push_back(std::move(tok));
    }
    return true;
  }

  bool Quoted(const std::string &text, size_t *pos, int number, std::string *out) {
    size_t i = *pos + 1;
    while (i < text.size() && text[i] != '"') {
      char c = text[i++];
      if (c != '\\') {
        *out += c;
        continue;
      }
      // A backslash that ends the line.
      if (i >= text.size()) return Fail(number, "unterminated string");
      char e = text[i++];
      if (e == 'n') *out += '\n';
      else if (e == 't') *out += '\t';
      else if (e == '"' || e == '\\') *out += e;
      else if (e == 'x' && i + 2 <= text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
        *out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        i += 2;
      } else {
        return Fail(number, std::string("bad escape '\\") + e + "'");
      }
    }
    // The line ended before a closing quote.
    if (i >= text.size()) return Fail(number, "unterminated string");
    *pos = i + 1;
    return true;
  }

  // Accepts only a whole integer string. "-3" parses here, and Header then rejects anything below
  // 1.
  static bool Id(const std::string &s, int *value) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
  }

  // keyword NAME [number] key=value..., with the keys `keys` allows; `what`
  // names the declaration in errors ("a numeric").
  bool Header(const Line &line, const std::string &keys, const std::string &what, std::string *name, int *id,
              Attrs *attrs) {
    // Run keeps only non-empty lines, so t[0], the keyword, always exists.
    const auto &t = line.tokens;
    if (t.size() < 2 || !t[1].key.empty() || !IsName(t[1].value))
      return Fail(line.number, "'" + t[0].value + "' needs a name (letters, digits, '_')");
    *name = t[1].value;
    size_t k = 2;
    *id = 0;
    // An optional positional number right after the name sets an explicit id; 0 means none was
    // given.
    if (k < t.size() && t[k].key.empty()) {
      if (!Id(t[k].value, id) || *id < 1) return Fail(line.number, "bad number '" + t[k].value + "' for " + *name);
      ++k;
    }
    for (; k < t.size(); ++k) {
      const std::string &key = t[k].key;
      if (key.empty()) return Fail(line.number, "unexpected word '" + t[k].value + "'");
      const KeySpec *spec = FindKey(key);
      if (!spec) return Fail(line.number, "unknown attribute '" + key + "' of " + *name);
      // The order of checks decides the message: an unknown key is reported before one the
      // declaration does not take. A menu bar passes an empty key list, so every key is refused.
      if (!HasWord(keys, key)) return Fail(line.number, "attribute '" + key + "' does not apply to " + what + " (" + *name + ")");
      // Keys are kept as raw text and converted later through Number, so a second occurrence would
      // otherwise silently replace the first.
      if (attrs->Has(key)) return Fail(line.number, "attribute '" + key + "' given twice");
      const std::string misfit = Misfit(*spec, t[k].value);
      if (!misfit.empty())
        return Fail(line.number, "bad value '" + t[k].value + "' for attribute '" + key + "' of " + *name + ": " + misfit);
      attrs->values[key] = t[k].value;
    }
    return true;
  }

  // A line that takes nothing after its keyword.
  bool Bare(const Line &line) {
    // For end and separator lines.
    if (line.tokens.size() == 1) return true;
    return Fail(line.number, "'" + line.tokens[0].value + "' takes nothing after it");
  }

  // What the keys of one control must agree on, beyond each key's own type.
  bool CheckControl(const CtrlDef &d) {
    // Runs after Header, so each value already fits its own key; this checks how keys combine.
    const Attrs &a = d.attrs;
    const int line = d.line;
    const std::string of = " of " + d.name;
    const int type = DataTypeOf(d.kind, a);
    if (a.Has("type")) {
      // Checked only when type is given, since DataTypeOf never defaults a number kind to string.
      if (HoldsNumber(d.kind) && type == kString) return Fail(line, "a " + std::string(KindName(d.kind)) + " cannot hold text");
      if (d.kind == Kind::String && type != kString) return Fail(line, "a string holds text only (type=string)");
    }
    double lo, hi;
    // A progress bar is 0 to 100 unless min or max is given; other kinds are open to ±1e300. A
    // progress bar with max=50 and default=70 fails below.
    DefaultRange(d.kind, &lo, &hi);
    lo = Number(a, "min", lo);
    hi = Number(a, "max", hi);
    if (lo > hi) return Fail(line, "min above max" + of);
    // Items without '=' get their index as a value, which always parses as a number.
    std::vector<ItemDef> items = Items(a.Get("items"));
    if (type != kString)
      for (const auto &it : items) {
        double v;
        if (!ParseReal(it.value, &v) || std::fabs(v) > kBig)
          return Fail(line, "item '" + it.label + "'" + of + " has the value '" + it.value + "', which is not a number");
      }
    // The fallbacks 0 and 10 match the model's Axis defaults. xmin=20 alone fails against the
    // implied xmax of 10; xmin=5 alone passes.
    if (d.kind == Kind::Graph) {
      if (Number(a, "xmin", 0) >= Number(a, "xmax", 10)) return Fail(line, "xmin not below xmax" + of);
      if (Number(a, "ymin", 0) >= Number(a, "ymax", 10)) return Fail(line, "ymin not below ymax" + of);
    }
    // Each key alone allows up to 10000 x 100 cells, so the product needs its own limit: 2000 rows
    // x 60 columns = 120000 is refused.
    if (d.kind == Kind::Table && Number(a, "rows", 0) * Number(a, "columns", 0) > kMaxCells)
      return Fail(line, "table" + of + " starts with more than 100000 cells");
    if (!a.Has("default")) return true;
    const std::string def = a.Get("default");
    if (IsBinaryKind(d.kind)) {
      if (def != "0" && def != "1") return Fail(line, "bad default '" + def + "'" + of + ": 0 or 1");
    } else if (IsListKind(d.kind)) {
      double v = 0;
      const bool text = type == kString;
      if (!text && !ParseReal(def, &v)) return Fail(line, "bad default '" + def + "'" + of + ": a number");
      auto same = [&](const ItemDef &it) {
        double w = 0;
        return text ? it.value == def : ParseReal(it.value, &w) && w == v;
      };
      if (std::none_of(items.begin(), items.end(), same))
        return Fail(line, "default '" + def + "'" + of + " is not the value of any of its items");
    } else if (type == kString || d.kind == Kind::TextBox) {
      const int maxlen = static_cast<int>(Number(a, "maxlen", 0));
      if (maxlen > 0 && static_cast<int>(def.size()) > maxlen)
        return Fail(line, "default" + of + " is longer than its maxlen " + std::to_string(maxlen));
    } else {
      // Every remaining kind needs a number within its min and max, or within the defaults from
      // DefaultRange.
      double v = 0;
      if (!ParseReal(def, &v) || v < lo || v > hi)
        return Fail(line, "bad default '" + def + "'" + of + ": a number from " + Text(lo) + " to " + Text(hi));
    }
    return true;
  }

  // Where a control lies in its panel: left, top, right, bottom.
  static std::array<double, 4> Place(const CtrlDef &d) {
    int w = 0, h = 0;
    DefaultSize(d.kind, static_cast<int>(Items(d.attrs.Get("items")).size()), &w, &h);
    const double left = Number(d.attrs, "left", 10), top = Number(d.attrs, "top", 10);
    return {left, top, left + Number(d.attrs, "width", w), top + Number(d.attrs, "height", h)};
  }

  // A control lies inside the client area its panel states, where the view
  // draws it (a tab page shows only that much of itself).
  bool CheckPlace(const CtrlDef &d, const PanelDef &p) {
    // A timer has no place on the panel.
    if (d.kind == Kind::Timer) return true;
    const auto [left, top, right, bottom] = Place(d);
    // Only edges the panel states are checked. A panel without a width is grown later by
    // SizeToControls, because this runs before that does; the message then shows the 400 x 300
    // defaults.
    const bool wide = p.attrs.Has("width") && right > Number(p.attrs, "width", 0);
    const bool tall = p.attrs.Has("height") && bottom > Number(p.attrs, "height", 0);
    if (left >= 0 && top >= 0 && !wide && !tall) return true;
    return Fail(d.line, d.name + " (" + Text(left) + ", " + Text(top) + " to " + Text(right) + ", " + Text(bottom) +
                            ") lies outside its panel " + p.name + " (" + Text(Number(p.attrs, "width", 400)) + " x " +
                            Text(Number(p.attrs, "height", 300)) + ")");
  }

  // A panel that states no width or height takes what its controls need,
  // with the margin they start at, and at least the default size.
  static void SizeToControls(PanelDef *p) {
    // A control reaching 520 gives a width of 530, while a panel whose controls stay small keeps
    // 400 x 300. Results are capped at 32767, the largest width or height the keys allow.
    double width = 400, height = 300;
    for (const auto &d : p->controls) {
      if (d.kind == Kind::Timer) continue;
      const auto place = Place(d);
      width = std::max(width, place[2] + kMargin);
      height = std::max(height, place[3] + kMargin);
    }
    if (!p->attrs.Has("width")) p->attrs.values["width"] = Text(std::min(width, 32767.0));
    if (!p->attrs.Has("height")) p->attrs.values["height"] = Text(std::min(height, 32767.0));
  }

  // Shortest round-trip text: 10 gives "10", 0.5 gives "0.5".
  static std::string Text(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  }

  // Panel names and every derived PANEL_CTRL or BAR_MENU_ITEM constant share this map. So panel
  // A_B and control B of panel A, both giving "A_B", collide.
  bool Constant(const std::string &name, int line) {
    auto [it, fresh] = constants_.emplace(name, line);
    if (!fresh)
      return Fail(line, "duplicate constant " + name + " (first defined on line " + std::to_string(it->second) + ")");
    return true;
  }

  // Menus and items up to the matching "end"; depth 1 is the bar's own.
  bool MenuBody(const std::vector<Line> &lines, size_t *i, const std::string &prefix, std::vector<MenuDef> *out,
                std::set<int> *ids, int depth) {
    // *i advances past each consumed line, and nested menus recurse with the same cursor, so the
    // caller resumes after the matching end.
    while (*i < lines.size()) {
      const Line &l = lines[*i];
      const std::string &kw = l.tokens[0].value;
      ++*i;
      if (kw == "end") return Bare(l);
      MenuDef m;
      m.line = l.number;
      if (kw == "separator") {
        if (!Bare(l)) return false;
        m.type = MenuDef::Separator;
        out->push_back(std::move(m));
        continue;
      }
      if (kw != "menu" && kw != "item") return Fail(l.number, "expected menu, item, separator or end, found '" + kw + "'");
      m.type = kw == "menu" ? MenuDef::Menu : MenuDef::Item;
      const bool menu = m.type == MenuDef::Menu;
      if (!Header(l, menu ? kMenuKeys : kItemKeys, menu ? "a menu" : "an item", &m.name, &m.id, &m.attrs)) return false;
      if (menu && depth > 1 && m.attrs.Has("hidden"))
        return Fail(l.number, "attribute 'hidden' applies to menus on the bar only (" + m.name + ")");
      // Only a menu opens a deeper level; items may sit in the deepest menu allowed.
      if (menu && depth > kMaxNesting) return Fail(l.number, "menus nest more than 16 deep");
      // Constants chain through the nesting, so item OPEN in menu FILE of bar MAIN gives
      // MAIN_FILE_OPEN.
      m.constant = prefix + "_" + m.name;
      if (!Constant(m.constant, l.number)) return false;
      // ids is shared across all levels, so explicit ids are unique within the whole bar.
      if (m.id && !ids->insert(m.id).second) return Fail(l.number, "duplicate menu id " + std::to_string(m.id));
      if (menu && !MenuBody(lines, i, m.constant, &m.children, ids, depth + 1)) return false;
      out->push_back(std::move(m));
    }
    // The lines ran out before this level's end.
    return Fail(lines.empty() ? 0 : lines.back().number, "missing 'end' of menu");
  }

  // Fills in missing ids depth first, with the smallest numbers not yet used from *next up. With
  // explicit ids 2 and 3 and *next at 2, the first unnumbered menu gets 4. Menus take ids as well
  // as items; separators take none.
  static void NumberMenus(std::vector<MenuDef> *menus, std::set<int> *used, int *next) {
    for (auto &m : *menus) {
      if (m.type == MenuDef::Separator) continue;
      if (!m.id) {
        while (used->count(*next)) ++*next;
        m.id = *next;
        used->insert(*next);
      }
      NumberMenus(&m.children, used, next);
    }
  }

  // Each panel is the page of one tab at most; pages form no cycle and nest
  // at most kMaxNesting deep, so loading a panel builds each page once.
  bool CheckPages(const PanelFileDef &def) {
    struct Holder {
      size_t panel;      // index of the panel that holds the tab
      const CtrlDef *tab;
    };
    std::map<std::string, size_t> index;
    // Panel names are unique, since Constant refuses duplicates, so each name maps to one index.
    for (size_t i = 0; i < def.panels.size(); ++i) index[def.panels[i].name] = i;
    std::map<size_t, Holder> holder;  // page panel -> the tab holding it
    std::vector<std::pair<size_t, const CtrlDef *>> tabs;
    for (size_t i = 0; i < def.panels.size(); ++i)
      for (const auto &c : def.panels[i].controls) {
        if (c.kind != Kind::Tab) continue;
        tabs.emplace_back(i, &c);
        for (const auto &page : SplitList(c.attrs.Get("pages"))) {
          auto it = index.find(page);
          if (it == index.end())
            return Fail(c.line, "tab " + c.constant + " names page " + page + ", which the file does not declare");
          // A second tab naming the same page fails here, which leaves every page with one holder.
          auto [h, fresh] = holder.emplace(it->second, Holder{i, &c});
          if (!fresh)
            return Fail(c.line, "panel " + page + " is already a page of tab " + h->second.tab->constant + " (line " +
                                    std::to_string(h->second.tab->line) + ")");
        }
      }
    // Walks up from a panel through the tabs holding it; a walk longer than
    // the number of panels has entered a cycle.
    auto holds = [&](size_t from, size_t page) {
      // Steps are bounded by the panel count plus one, so a cycle cannot loop forever.
      for (size_t p = from, steps = 0; steps <= def.panels.size(); ++steps) {
        if (p == page) return true;
        auto h = holder.find(p);
        if (h == holder.end()) return false;
        p = h->second.panel;
      }
      return false;
    };
    // A tab on panel P naming page Q closes a cycle when the walk up from P reaches Q. If A's tab
    // names B and B's tab names A, the walk from A goes A, then B, and hits the page. A panel
    // naming itself is caught on the first step.
    for (const auto &[panel, tab] : tabs)
      for (const auto &page : SplitList(tab->attrs.Get("pages")))
        if (holds(panel, index[page]))
          return Fail(tab->line, "tab " + tab->constant + " names page " + page + ", which holds the tab itself: pages form a cycle");
    // Runs after the cycle check, so each walk up ends at a panel that no tab holds.
    for (size_t i = 0; i < def.panels.size(); ++i) {
      int depth = 0;
      for (auto h = holder.find(i); h != holder.end(); h = holder.find(h->second.panel))
        if (++depth > kMaxNesting)
          return Fail(def.panels[i].line, "panel " + def.panels[i].name + " lies more than 16 tab pages deep");
    }
    return true;
  }

  // Splitting runs while start <= size, so text ending in '\n' adds one empty line, which is
  // dropped. Line numbers count every line, blank ones included, so errors point into the source.
  bool Run(const std::string &text, PanelFileDef *out) {
    std::vector<Line> lines;
    size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      ++number;
      Line l;
      if (!Tokenize(text.substr(start, end - start), number, &l)) return false;
      if (!l.tokens.empty()) {
        // A line must begin with a bare keyword; "x=1" as a first token is refused.
        if (!l.tokens[0].key.empty()) return Fail(number, "a line starts with a keyword, not '" + l.tokens[0].key + "='");
        lines.push_back(std::move(l));
      }
      start = end + 1;
    }
    std::set<int> panelIds, barIds;
    size_t i = 0;
    while (i < lines.size()) {
      const Line &l = lines[i++];
      const std::string &kw = l.tokens[0].value;
      if (kw == "file") {
        // A second file line replaces the earlier name.
        if (l.tokens.size() != 2) return Fail(l.number, "'file' takes one name");
        out->resourceName = l.tokens[1].value;
      } else if (kw == "panel") {
        PanelDef p;
        p.line = l.number;
        if (!Header(l, kPanelKeys, "a panel", &p.name, &p.id, &p.attrs) || !Constant(p.name, l.number)) return false;
        if (p.id && !panelIds.insert(p.id).second) return Fail(l.number, "duplicate panel number " + std::to_string(p.id));
        std::set<int> ids;
        bool closed = false;
        // Control lines up to this panel's end; a missing end consumes the rest of the file and
        // fails below.
        while (i < lines.size()) {
          const Line &c = lines[i++];
          const std::string &ckw = c.tokens[0].value;
          if (ckw == "end") {
            if (!Bare(c)) return false;
            closed = true;
            break;
          }
          CtrlDef d;
          d.line = c.number;
          const KindSpec *kind = FindKind(ckw);
          if (!kind) return Fail(c.number, "unknown control kind '" + ckw + "'");
          d.kind = kind->kind;
          // CheckPlace compares against the panel header already read; only the panel's stated
          // edges are checked.
          if (!Header(c, kind->keys, std::string("a ") + kind->name, &d.name, &d.id, &d.attrs) || !CheckControl(d) ||
              !CheckPlace(d, p))
            return false;
          d.constant = p.name + "_" + d.name;
          if (!Constant(d.constant, c.number)) return false;
          // Control ids need only be unique within their panel.
          if (d.id && !ids.insert(d.id).second) return Fail(c.number, "duplicate control id " + std::to_string(d.id));
          p.controls.push_back(std::move(d));
        }
        if (!closed) return Fail(l.number, "panel " + p.name + " has no 'end'");
        SizeToControls(&p);
        // Automatic control ids start at 2 and skip every explicit id: explicit 2 and 4 make the
        // unnumbered controls 3, 5 and so on. The same rule numbers menu items below.
        int next = 2;
        for (auto &d : p.controls)
          if (!d.id) {
            while (ids.count(next)) ++next;
            d.id = next;
            ids.insert(next);
          }
        out->panels.push_back(std::move(p));
      } else if (kw == "menubar") {
        MenuBarDef b;
        b.line = l.number;
        Attrs none;
        // A menu bar takes a name and number only; the empty key list refuses every key.
        if (!Header(l, "", "a menu bar", &b.name, &b.id, &none) || !Constant(b.name, l.number)) return false;
        if (b.id && !barIds.insert(b.id).second) return Fail(l.number, "duplicate menu bar number " + std::to_string(b.id));
        std::set<int> ids;
        if (!MenuBody(lines, &i, b.name, &b.menus, &ids, 1)) return false;
        int next = 2;
        NumberMenus(&b.menus, &ids, &next);
        out->bars.push_back(std::move(b));
      } else {
        return Fail(l.number, "expected file, panel or menubar, found '" + kw + "'");
      }
    }
    // Panels and bars are numbered only after the whole file is read, so a number given explicitly
    // later in the file is still avoided. Panels with ids none, 1, none become 2, 1, 3.
    int next = 1;
    for (auto &p : out->panels)
      if (!p.id) {
        while (panelIds.count(next)) ++next;
        p.id = next;
        panelIds.insert(next);
      }
    next = 1;
    for (auto &b : out->bars)
      if (!b.id) {
        while (barIds.count(next)) ++next;
        b.id = next;
        barIds.insert(next);
      }
    // Checked after every bar is read, so a panel may name a bar declared after it.
    for (const auto &p : out->panels) {
      if (!p.attrs.Has("menubar")) continue;
      const std::string bar = p.attrs.Get("menubar");
      if (std::none_of(out->bars.begin(), out->bars.end(), [&](const MenuBarDef &b) { return b.name == bar; }))
        return Fail(p.line, "panel " + p.name + " names menu bar " + bar + ", which the file does not declare");
    }
    // Needs every panel at once, so it runs last.
    return CheckPages(*out);
  }

 private:
  std::string path_;
  std::string *error_;
  // Constant name to the line that first defined it.
  std::map<std::string, int> constants_;
};

// Depth first: a menu's callback is listed before those of its children.
void MenuCallbacks(const std::vector<MenuDef> &menus, std::vector<CallbackUse> *out) {
  for (const auto &m : menus) {
    if (m.attrs.Has("callback")) out->push_back({m.attrs.Get("callback"), CallbackKind::Menu, m.line});
    MenuCallbacks(m.children, out);
  }
}

}  // namespace

// "0x" alone is too short for the hex branch and fails as a decimal at 'x'. A negative decimal
// such as "-1" parses but is refused by the range check. A null rgb only checks.
bool ParseColour(const std::string &text, int *rgb) {
  // 0xRRGGBB or a decimal number.
  int v = 0;
  const char *b = text.data(), *e = text.data() + text.size();
  std::from_chars_result r;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) r = std::from_chars(b + 2, e, v, 16);
  else r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e || v < 0 || v > 0xFFFFFF) return false;
  if (rgb) *rgb = v;
  return true;
}

// Gives the raw text of a key, or fallback when it was not given.
std::string Attrs::Get(const std::string &key, const std::string &fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

// Resets *out first. On failure, out keeps what was stored before the error; a panel or bar is
// stored only once complete.
bool Parse(const std::string &text, const std::string &path, PanelFileDef *out, std::string *error) {
  *out = PanelFileDef{};
  out->path = path;
  Reader r(path, error);
  return r.Run(text, out);
}

// Panels in file order, each panel's own callback before those of its controls, then the menus of
// every bar.
std::vector<CallbackUse> Callbacks(const PanelFileDef &def) {
  std::vector<CallbackUse> out;
  for (const auto &p : def.panels) {
    if (p.attrs.Has("callback")) out.push_back({p.attrs.Get("callback"), CallbackKind::Panel, p.line});
    for (const auto &c : p.controls)
      if (c.attrs.Has("callback")) out.push_back({c.attrs.Get("callback"), CallbackKind::Control, c.line});
  }
  for (const auto &b : def.bars) MenuCallbacks(b.menus, &out);
  return out;
}

bool KindFromName(const std::string &name, Kind *kind) {
  const KindSpec *k = FindKind(name);
  if (k) *kind = k->kind;
  return k != nullptr;
}

// Returns the first matching entry, so Kind::Toggle always names "toggle", never "switch".
const char *KindName(Kind kind) {
  for (const auto &k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

// Falls back when the key is missing or its text does not parse.
double Number(const Attrs &attrs, const std::string &key, double fallback) {
  double v = fallback;
  return attrs.Has(key) && ParseReal(attrs.Get(key), &v) ? v : fallback;
}

// Empty text gives no entries. Otherwise each '|' ends one entry, so "a||b" gives a, empty, b, and
// "a|" gives "a" and an empty entry.
std::vector<std::string> SplitList(const std::string &text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (size_t s = 0; s <= text.size();) {
    size_t e = text.find('|', s);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(s, e - s));
    s = e + 1;
  }
  return out;
}

// The last '=' splits label from value, so "x=y=3" gives the label "x=y" and the value "3".
// Without '=', the value is the item's position: "Low|Mid=5|High" gives the values 0, 5 and 2.
std::vector<ItemDef> Items(const std::string &text) {
  std::vector<ItemDef> out;
  for (const auto &item : SplitList(text)) {
    const size_t eq = item.rfind('=');
    if (eq == std::string::npos) out.push_back({item, std::to_string(out.size())});
    else out.push_back({item.substr(0, eq), item.substr(eq + 1)});
  }
  return out;
}

// An explicit type wins. Otherwise text kinds are string, progress bars double and the rest int.
int DataTypeOf(Kind kind, const Attrs &attrs) {
  static const std::pair<const char *, int> kTypes[] = {
      {"int", kInt}, {"unsigned", kUnsigned}, {"float", kFloat}, {"double", kDouble}, {"string", kString}};
  const std::string type = attrs.Get("type");
  for (const auto &[name, value] : kTypes)
    if (type == name) return value;
  if (kind == Kind::String || kind == Kind::TextMsg || kind == Kind::TextBox) return kString;
  return kind == Kind::Progress ? kDouble : kInt;
}

// Starts from 100 x 22. A radio group is 4 pixels plus 20 per item, with at least one item: three
// items give 150 x 64.
void DefaultSize(Kind kind, int items, int *w, int *h) {
  *w = 100, *h = 22;
  switch (kind) {
    case Kind::Graph: *w = 400, *h = 250; break;
    case Kind::Table: case Kind::Tree: *w = 300, *h = 200; break;
    case Kind::Canvas: *w = 300, *h = 300; break;
    case Kind::TextBox: case Kind::ListBox: case Kind::CheckList: *w = 200, *h = 80; break;
    case Kind::RadioGroup: *w = 150, *h = 4 + 20 * std::max(1, items); break;
    case Kind::Tab: *w = 400, *h = 300; break;
    case Kind::Led: *w = 20, *h = 20; break;
    case Kind::Check: *w = 120, *h = 20; break;
    case Kind::Picture: *w = 100, *h = 100; break;
    default: break;
  }
}

// Progress bars default to 0 to 100; every other kind is open to ±1e300.
void DefaultRange(Kind kind, double *min, double *max) {
  *min = kind == Kind::Progress ? 0 : -kBig;
  *max = kind == Kind::Progress ? 100 : kBig;
}

}  // namespace ui::file
