// Build step: turns a panel file into the header of its constants and callback
// declarations, and a source that builds the file and its table of callbacks
// into the program. A file the loader would refuse is refused here, with the
// same message.
//   panelgen <file.panel> <out.h> <out.cpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "../src/panel_file.h"

namespace {

// Writes one constant per menu item and recurses into each item's children, so nested submenus
// follow their parent depth-first; a separator is skipped together with anything under it.
void Menus(const std::vector<ui::file::MenuDef> &menus, std::ostream &h) {
  for (const auto &m : menus) {
    if (m.type == ui::file::MenuDef::Separator) continue;
    h << "constexpr int " << m.constant << " = " << m.id << ";\n";
    Menus(m.children, h);
  }
}

}  // namespace

int main(int argc, char **argv) {
  // Exit status 2 marks wrong usage; every input or output failure below returns 1.
  if (argc != 4) {
    std::cerr << "usage: panelgen <file.panel> <out.h> <out.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::stringstream text;
  // The file is read in binary and kept byte for byte, because the same text is both parsed and
  // embedded in the generated source.
  text << in.rdbuf();
  ui::file::PanelFileDef def;
  std::string error;
  if (!ui::file::Parse(text.str(), argv[1], &def, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  // Parsing can succeed without a name, but the embedded file needs one, so the error points at
  // the first line.
  if (def.resourceName.empty()) {
    std::cerr << argv[1] << ":1: the file has no 'file \"<name>\"' line\n";
    return 1;
  }
  // Keyed by name, so each callback is declared and tabled once, in sorted order. A repeat with
  // the same kind keeps the first use. A repeat with another kind fails and cites both lines.
  std::map<std::string, ui::file::CallbackUse> callbacks;
  for (const auto &use : ui::file::Callbacks(def)) {
    auto [it, fresh] = callbacks.emplace(use.name, use);
    if (!fresh && it->second.kind != use.kind) {
      std::cerr << argv[1] << ":" << use.line << ": callback " << use.name
                << " is bound with another signature on line " << it->second.line << "\n";
      return 1;
    }
  }

  std::ostringstream h;
  h << "// Generated from " << argv[1] << " by panelgen; edit the panel file instead.\n#pragma once\n\n"
    << "#include \"platform/ui/ui.h\"\n\n";
  for (const auto &p : def.panels) {
    h << "constexpr int " << p.name << " = " << p.id << ";\n";
    for (const auto &c : p.controls) h << "constexpr int " << c.constant << " = " << c.id << ";\n";
    h << "\n";
  }
  for (const auto &b : def.bars) {
    h << "constexpr int " << b.name << " = " << b.id << ";\n";
    Menus(b.menus, h);
    h << "\n";
  }
  // Signature and type of the callback pointer of each kind.
  auto signature = [](ui::file::CallbackKind kind) {
    // The % in each template is where the function's name goes. For example, a Menu use named
    // OnQuit yields "void OnQuit(int menuBar, int menuItem, void *callbackData, int panel);".
    switch (kind) {
      case ui::file::CallbackKind::Control:
        return "int %(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);";
      case ui::file::CallbackKind::Panel: return "int %(int panel, int event, void *callbackData, int eventData1, int eventData2);";
      case ui::file::CallbackKind::Menu: return "void %(int menuBar, int menuItem, void *callbackData, int panel);";
    }
    return "";
  };
  auto pointer = [](ui::file::CallbackKind kind) {
    return kind == ui::file::CallbackKind::Control ? "ui::CtrlCallback"
           : kind == ui::file::CallbackKind::Panel ? "ui::PanelCallback"
                                                   : "ui::MenuCallback";
  };
  for (const auto &[name, use] : callbacks) {
    std::string decl = signature(use.kind);
    decl.replace(decl.find('%'), 1, name);
    h << decl << "\n";
  }

  std::ostringstream c;
  c << "// Generated from " << argv[1] << " by panelgen; edit the panel file instead.\n"
    << "#include \"" << std::filesystem::path(argv[2]).filename().string() << "\"\n"
    << "#include \"platform/ui/panel_resources.h\"\n\nnamespace {\nconst unsigned char kText[] = {";
  const std::string &t = text.str();
  // Bytes are printed in decimal, 20 per line, through unsigned char so high bytes stay positive
  // (0xE9 prints as 233).
  for (size_t i = 0; i < t.size(); ++i) c << (i % 20 ? "" : "\n ") << static_cast<int>(static_cast<unsigned char>(t[i])) << ",";
  // The array ends with an extra 0. The length passed below is t.size(), which excludes it.
  c << "0};\n";
  // The table names each function of the program: a missing one fails the link.
  if (!callbacks.empty()) {
    c << "const ui::CallbackBinding kCallbacks[] = {\n";
    for (const auto &[name, use] : callbacks)
      c << "    {\"" << name << "\", static_cast<" << pointer(use.kind) << ">(&" << name << ")},\n";
    c << "};\n";
  }
  // Only quote and backslash are escaped, so a path like C:\a.panel becomes "C:\\a.panel".
  auto quoted = [](const std::string &text) {
    std::string out = "\"";
    for (char ch : text) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    return out + "\"";
  };
  c << "const ui::EmbeddedPanelFile kFile(" << quoted(def.resourceName) << ", " << quoted(argv[1])
    << ", reinterpret_cast<const char *>(kText), " << t.size() << ", "
    << (callbacks.empty() ? "nullptr, 0" : "kCallbacks, " + std::to_string(callbacks.size())) << ");\n}  // namespace\n";

  // Write only on change, so dependants are not rebuilt needlessly.
  auto write = [](const char *path, const std::string &content) {
    // A missing file fails to open and is always written. A matching one is left untouched, which
    // keeps its timestamp.
    std::ifstream old(path, std::ios::binary);
    std::stringstream s;
    if (old) s << old.rdbuf();
    if (old && s.str() == content) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
  };
  // The header is written first; if it fails, the source is not attempted.
  if (!write(argv[2], h.str()) || !write(argv[3], c.str())) {
    std::cerr << "panelgen: cannot write the outputs\n";
    return 1;
  }
  return 0;
}
