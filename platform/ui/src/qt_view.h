// The Qt Widgets view (see qt_view.cpp).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <map>
#include <memory>

#include "model.h"

class QEventLoop;
class QLabel;
class QPrinter;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QWidget;

namespace ui::view {

inline QString Q(const std::string &cp1252) { return QString::fromStdString(model::ToUtf8(cp1252)); }
inline std::string FromQ(const QString &s) { return model::FromUtf8(s.toStdString()); }
inline QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
inline Qt::Alignment Justified(int justify) {
  return Qt::AlignVCenter | (justify == kRight ? Qt::AlignRight : justify == kCentre ? Qt::AlignHCenter : Qt::AlignLeft);
}

// A font of a panel by its name (the run-time's and Windows' names mapped to
// the system's families), `pointSize` 0 keeping the size of `base`.
QFont FontFor(const std::string &name, int pointSize, bool bold, QFont base);
// A text as the font of that name draws it: the Symbol font's Latin letters
// are Greek ones.
QString InFont(const std::string &font, const QString &text);

class QtView : public model::View {
 public:
  QtView();
  ~QtView() override;
  void PanelLoaded(model::Panel &panel) override;
  void PanelDiscarded(int handle) override;
  void PanelChanged(model::Panel &panel) override;
  void CtrlChanged(model::Panel &panel, model::Control &ctrl) override;
  void CtrlAdded(model::Panel &panel, model::Control &ctrl) override;
  void CtrlRemoved(model::Panel &panel, int id) override;
  void MenuChanged(model::MenuBar &bar) override;
  void FocusCtrl(model::Panel &panel, model::Control &ctrl) override;
  void WaitCursor(bool on) override;
  void ProcessEvents() override;
  int RunLoop() override;
  void QuitLoop() override;
  void Wake() override;
  int Message(const std::string &title, const std::string &text) override;
  int Confirm(const std::string &title, const std::string &text) override;
  int Prompt(const std::string &title, const std::string &text, std::string *answer, int maxLength) override;
  int FileSelect(const FileSelectOptions &o, bool multi, std::vector<std::string> *paths) override;
  int InspectFileSelect(const FileSelectOptions &o, FileDialogContent *content) override;
  int DirSelect(const std::string &start, const std::string &title, std::string *folder) override;
  int PopupMenu(model::MenuBar &bar, model::MenuNode &menu, model::Panel &panel, int top, int left) override;
  int CtrlMenu(model::Panel &panel, model::Control &ctrl, int top, int left) override;
  bool CanAsk() override;
  int TextWidth(model::Panel &panel, model::Control &ctrl, const std::string &text) override;

  // A control's (optionally with its label) or a whole panel's (ctrl 0) image.
  QImage Render(int panel, int ctrl, bool withLabel);
  QWidget *WindowOf(int panel);
  QWidget *ContentOf(int panel);  // where the panel's controls are, below its menu bar
  QWidget *CtrlWidget(int panel, int ctrl);
  // The print dialog, configuring `printer`; false when cancelled.
  bool PrintDialog(QPrinter *printer);

 private:
  struct PanelWidgets;
  void Build(model::Panel &p, model::Control &c, PanelWidgets &pw);
  QLabel *CtrlLabel(int panel, int ctrl);
  QWidget *BuildTable(QWidget *parent, int panel, int id);
  QWidget *BuildTree(QWidget *parent, int panel, int id);
  void SyncTable(QTableWidget *w, model::Control &c);
  void SyncTree(QTreeWidget *w, model::Control &c);

  std::map<int, std::unique_ptr<PanelWidgets>> panels_;
  QTimer *pump_ = nullptr;
  QEventLoop *loop_ = nullptr;
};

QtView *Current();
// Image of a bitmap handle, nullptr when unknown.
const QImage *BitmapImage(int bitmap);

}  // namespace ui::view
