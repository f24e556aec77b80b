#include "panel_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace ui::file {
namespace {

struct KindName_ {
  const char *name;
  Kind kind;
};
// "switch" and "toggle" are one kind: a two-state control drawn as a switch.
constexpr KindName_ kKinds[] = {
    {"command", Kind::Command}, {"toggle", Kind::Toggle},   {"switch", Kind::Toggle},
    {"check", Kind::Check},     {"led", Kind::Led},         {"numeric", Kind::Numeric},
    {"slider", Kind::Slider},   {"ring", Kind::Ring},       {"listbox", Kind::ListBox},
    {"checklist", Kind::CheckList}, {"string", Kind::String}, {"textmsg", Kind::TextMsg},
    {"textbox", Kind::TextBox}, {"progress", Kind::Progress}, {"picture", Kind::Picture},
    {"timer", Kind::Timer},     {"tab", Kind::Tab},         {"graph", Kind::Graph},
    {"table", Kind::Table},     {"tree", Kind::Tree},       {"canvas", Kind::Canvas},
};

const std::set<std::string> kPanelKeys = {"title", "left", "top", "width", "height", "callback",
                                          "menubar", "visible", "bgcolor"};
const std::set<std::string> kCtrlKeys = {
    "label", "left", "top", "width", "height", "callback", "dimmed", "visible", "mode",
    "type", "default", "min", "max", "step", "precision", "maxlen", "items", "oncolor",
    "offcolor", "interval", "enabled", "image", "pages", "rows", "columns", "color",
    "bgcolor", "font", "size", "bold", "justify", "xname", "yname", "xlog", "ylog",
    "xmin", "xmax", "ymin", "ymax", "zoom", "popupmenu", "checked"};
const std::set<std::string> kMenuKeys = {"label", "callback", "dimmed", "checked", "hidden"};

// Keys whose values must be numbers, 0/1 switches or one of a few words.
const std::set<std::string> kNumberKeys = {"left", "top", "width", "height", "min", "max", "step", "precision",
                                           "maxlen", "interval", "rows", "columns", "size", "xmin", "xmax",
                                           "ymin", "ymax"};
const std::set<std::string> kColourKeys = {"oncolor", "offcolor", "color", "bgcolor"};
const std::set<std::string> kSwitchKeys = {"dimmed", "visible", "enabled", "bold", "xlog", "ylog",
                                           "zoom", "popupmenu", "hidden", "checked"};
const std::map<std::string, std::set<std::string>> kWordKeys = {
    {"type", {"int", "unsigned", "float", "double", "string"}},
    {"mode", {"normal", "hot", "indicator"}},
    {"justify", {"left", "centre", "right"}},
};

struct Token {
  std::string key;    // empty for a positional word
  std::string value;
};

struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

class Reader {
 public:
  Reader(const std::string &path, std::string *error) : path_(path), error_(error) {}

  bool Fail(int line, const std::string &what) {
    *error_ = path_ + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // Splits one line into tokens; false on an unterminated string or bad escape.
  bool Tokenize(const std::string &text, int number, Line *out) {
    out->number = number;
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
      if (i >= text.size() || text[i] == '#') break;
      Token tok;
      std::string word;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '=' &&
             text[i] != '"')
        word += text[i++];
      if (i < text.size() && text[i] == '=') {
        if (word.empty()) return Fail(number, "'=' without a key");
        tok.key = word;
        ++i;
        if (i < text.size() && text[i] == '"') {
          if (!Quoted(text, &i, number, &tok.value)) return false;
        } else {
          while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') tok.value += text[i++];
        }
      } else if (i < text.size() && text[i] == '"') {
        if (!word.empty()) return Fail(number, "unexpected '\"' after '" + word + "'");
        if (!Quoted(text, &i, number, &tok.value)) return false;
      } else {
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
    if (i >= text.size()) return Fail(number, "unterminated string");
    *pos = i + 1;
    return true;
  }

  static bool ValidName(const std::string &s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  }

  static bool Number(const std::string &s, int *value) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
  }

  static bool ValueFits(const std::string &key, const std::string &value) {
    if (kNumberKeys.count(key)) {
      double d;
      auto r = std::from_chars(value.data(), value.data() + value.size(), d);
      return r.ec == std::errc() && r.ptr == value.data() + value.size();
    }
    if (kColourKeys.count(key)) return ParseColour(value, nullptr);
    if (kSwitchKeys.count(key)) return value == "0" || value == "1";
    auto w = kWordKeys.find(key);
    if (w != kWordKeys.end()) return w->second.count(value) != 0;
    return true;
  }

  // keyword NAME [number] key=value...
  bool Header(const Line &line, const std::set<std::string> &keys, std::string *name, int *id, Attrs *attrs) {
    const auto &t = line.tokens;
    if (t.size() < 2 || !t[1].key.empty() || !ValidName(t[1].value))
      return Fail(line.number, "'" + t[0].value + "' needs a name (letters, digits, '_')");
    *name = t[1].value;
    size_t k = 2;
    *id = 0;
    if (k < t.size() && t[k].key.empty()) {
      if (!Number(t[k].value, id) || *id < 1)
        return Fail(line.number, "bad number '" + t[k].value + "' for " + *name);
      ++k;
    }
    for (; k < t.size(); ++k) {
      if (t[k].key.empty()) return Fail(line.number, "unexpected word '" + t[k].value + "'");
      if (!keys.count(t[k].key)) return Fail(line.number, "unknown attribute '" + t[k].key + "' of " + *name);
      if (attrs->Has(t[k].key)) return Fail(line.number, "attribute '" + t[k].key + "' given twice");
      if (!ValueFits(t[k].key, t[k].value))
        return Fail(line.number, "bad value '" + t[k].value + "' for attribute '" + t[k].key + "' of " + *name);
      attrs->values[t[k].key] = t[k].value;
    }
    return true;
  }

  bool Constant(const std::string &name, int line) {
    auto [it, fresh] = constants_.emplace(name, line);
    if (!fresh)
      return Fail(line, "duplicate constant " + name + " (first defined on line " + std::to_string(it->second) + ")");
    return true;
  }

  // Menus and items up to the matching "end".
  bool MenuBody(const std::vector<Line> &lines, size_t *i, const std::string &prefix, std::vector<MenuDef> *out,
                std::set<int> *ids) {
    while (*i < lines.size()) {
      const Line &l = lines[*i];
      const std::string &kw = l.tokens[0].value;
      ++*i;
      if (kw == "end") return true;
      MenuDef m;
      m.line = l.number;
      if (kw == "separator") {
        m.type = MenuDef::Separator;
        out->push_back(std::move(m));
        continue;
      }
      if (kw != "menu" && kw != "item") return Fail(l.number, "expected menu, item, separator or end, found '" + kw + "'");
      m.type = kw == "menu" ? MenuDef::Menu : MenuDef::Item;
      if (!Header(l, kMenuKeys, &m.name, &m.id, &m.attrs)) return false;
      m.constant = prefix + "_" + m.name;
      if (!Constant(m.constant, l.number)) return false;
      if (m.id && !ids->insert(m.id).second) return Fail(l.number, "duplicate menu id " + std::to_string(m.id));
      if (m.type == MenuDef::Menu && !MenuBody(lines, i, m.constant, &m.children, ids)) return false;
      out->push_back(std::move(m));
    }
    return Fail(lines.empty() ? 0 : lines.back().number, "missing 'end' of menu");
  }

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
        if (l.tokens.size() != 2) return Fail(l.number, "'file' takes one name");
        out->resourceName = l.tokens[1].value;
      } else if (kw == "panel") {
        PanelDef p;
        p.line = l.number;
        if (!Header(l, kPanelKeys, &p.name, &p.id, &p.attrs) || !Constant(p.name, l.number)) return false;
        if (p.id && !panelIds.insert(p.id).second) return Fail(l.number, "duplicate panel number " + std::to_string(p.id));
        std::set<int> ids;
        bool closed = false;
        while (i < lines.size()) {
          const Line &c = lines[i++];
          const std::string &ckw = c.tokens[0].value;
          if (ckw == "end") {
            closed = true;
            break;
          }
          CtrlDef d;
          d.line = c.number;
          if (!KindFromName(ckw, &d.kind)) return Fail(c.number, "unknown control kind '" + ckw + "'");
          if (!Header(c, kCtrlKeys, &d.name, &d.id, &d.attrs)) return false;
          d.constant = p.name + "_" + d.name;
          if (!Constant(d.constant, c.number)) return false;
          if (d.id && !ids.insert(d.id).second) return Fail(c.number, "duplicate control id " + std::to_string(d.id));
          p.controls.push_back(std::move(d));
        }
        if (!closed) return Fail(l.number, "panel " + p.name + " has no 'end'");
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
        if (!Header(l, {}, &b.name, &b.id, &none) || !Constant(b.name, l.number)) return false;
        if (b.id && !barIds.insert(b.id).second) return Fail(l.number, "duplicate menu bar number " + std::to_string(b.id));
        std::set<int> ids;
        if (!MenuBody(lines, &i, b.name, &b.menus, &ids)) return false;
        int next = 2;
        NumberMenus(&b.menus, &ids, &next);
        out->bars.push_back(std::move(b));
      } else {
        return Fail(l.number, "expected file, panel or menubar, found '" + kw + "'");
      }
    }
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
    // References between declarations.
    for (const auto &p : out->panels) {
      if (p.attrs.Has("menubar")) {
        const std::string bar = p.attrs.Get("menubar");
        if (std::none_of(out->bars.begin(), out->bars.end(), [&](const MenuBarDef &b) { return b.name == bar; }))
          return Fail(p.line, "panel " + p.name + " names menu bar " + bar + ", which the file does not declare");
      }
      for (const auto &c : p.controls) {
        if (c.kind != Kind::Tab || !c.attrs.Has("pages")) continue;
        std::string pages = c.attrs.Get("pages");
        size_t s = 0;
        while (s <= pages.size()) {
          size_t e = pages.find('|', s);
          if (e == std::string::npos) e = pages.size();
          std::string page = pages.substr(s, e - s);
          if (std::none_of(out->panels.begin(), out->panels.end(), [&](const PanelDef &q) { return q.name == page; }))
            return Fail(c.line, "tab " + c.constant + " names page " + page + ", which the file does not declare");
          s = e + 1;
        }
      }
    }
    return true;
  }

 private:
  std::string path_;
  std::string *error_;
  std::map<std::string, int> constants_;
};

void MenuCallbacks(const std::vector<MenuDef> &menus, std::vector<CallbackUse> *out) {
  for (const auto &m : menus) {
    if (m.attrs.Has("callback")) out->push_back({m.attrs.Get("callback"), CallbackKind::Menu, m.line});
    MenuCallbacks(m.children, out);
  }
}

}  // namespace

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

std::string Attrs::Get(const std::string &key, const std::string &fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

bool Parse(const std::string &text, const std::string &path, PanelFileDef *out, std::string *error) {
  *out = PanelFileDef{};
  out->path = path;
  Reader r(path, error);
  return r.Run(text, out);
}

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
  for (const auto &k : kKinds)
    if (name == k.name) {
      *kind = k.kind;
      return true;
    }
  return false;
}

const char *KindName(Kind kind) {
  for (const auto &k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

}  // namespace ui::file
