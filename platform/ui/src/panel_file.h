// Reader of the panel files: a line-oriented text format of our own.
//
//   # comment
//   file "SpexarInterface.uir"
//   panel NorvikPANEL 10 title="Pexa Interface" width=640 height=480 menubar=MENUNorvik
//     command ONOFFLINE 2 label="__Put On-Line" callback=Norvik_OnOffLine
//     ring PLOTWHAT 34 label="Plot" items="Scan=0|Mean=1|Std Dev=2"
//   end
//   menubar MENUNorvik
//     menu FILE label="__File"
//       item SAVE label="__Save Spectral Scan" callback=NorvikSaveSpectralScan
//       separator
//       menu SAVEAS label="Save __As"
//         item FEATHRA label="__Feathra2.x Format" callback=SaveFileFeathra2XFormat
//       end
//     end
//   end
//
// A declaration is a keyword, a name, an optional number and key=value pairs;
// values are bare words or quoted strings with \n, \", \\ and \xHH escapes.
// Constants: a panel's name; a control's is "<panel>_<name>"; a menu's or
// item's is the names of the bar and of every enclosing menu joined by "_".
// Numbers that are left out are given the smallest free ones (controls and
// menu entries from 2, panels and bars from 1). Every key is checked against
// the kind it is given to and against its type and range (platform/ui/README.md
// lists them), so a bad file is refused whole, never half built.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace ui::file {

struct Attrs {
  std::map<std::string, std::string> values;
  bool Has(const std::string &key) const { return values.count(key) != 0; }
  std::string Get(const std::string &key, const std::string &fallback = "") const;
};

struct CtrlDef {
  Kind kind = Kind::Command;
  std::string name;      // suffix after "<panel>_"
  std::string constant;  // full constant name
  int id = 0;
  int line = 0;
  Attrs attrs;
};

struct PanelDef {
  std::string name;
  int id = 0;
  int line = 0;
  Attrs attrs;
  std::vector<CtrlDef> controls;
};

struct MenuDef {
  enum Type { Menu, Item, Separator } type = Item;
  std::string name;
  std::string constant;
  int id = 0;
  int line = 0;
  Attrs attrs;
  std::vector<MenuDef> children;
};

struct MenuBarDef {
  std::string name;
  int id = 0;
  int line = 0;
  std::vector<MenuDef> menus;
};

struct PanelFileDef {
  std::string path;          // where it was read from, for messages
  std::string resourceName;  // the name the program asks for
  std::vector<PanelDef> panels;
  std::vector<MenuBarDef> bars;
};

// Parses `text`; false with "<path>:<line>: <what>" in *error on bad input.
bool Parse(const std::string &text, const std::string &path, PanelFileDef *out, std::string *error);

// Callback names a file binds, with the signature each needs.
enum class CallbackKind { Control, Panel, Menu };
struct CallbackUse {
  std::string name;
  CallbackKind kind;
  int line;
};
std::vector<CallbackUse> Callbacks(const PanelFileDef &def);

// "0xRRGGBB" or a decimal number of at most 0xFFFFFF.
bool ParseColour(const std::string &text, int *rgb);
// A number key's value, checked by Parse (finite, in range).
double Number(const Attrs &attrs, const std::string &key, double fallback);
// "a|b|c" into its parts; nothing for an empty text.
std::vector<std::string> SplitList(const std::string &text);
// An item of "label=value|label=value"; a label without "=" takes its index.
struct ItemDef {
  std::string label;
  std::string value;
};
std::vector<ItemDef> Items(const std::string &text);
// The data type a control holds: its "type" key, else the kind's own.
int DataTypeOf(Kind kind, const Attrs &attrs);
// Width and height of a control the file gives no size (`items`: how many
// items it has, which sizes a radio group).
void DefaultSize(Kind kind, int items, int *w, int *h);
// The range of a value control when the file gives no min or max.
void DefaultRange(Kind kind, double *min, double *max);
bool KindFromName(const std::string &name, Kind *kind);
const char *KindName(Kind kind);

}  // namespace ui::file
