// The event log, or its notices, in a window of its own beside the panel: every line both
// generations of the log hold, newest first, repeats folded, to scroll through, select and
// copy.
#pragma once

#include <windows.h>

#include "deck_ui/controls.h"
#include "pelarin/core/log_view.h"

namespace pelarin {

class LogWindow : public deck::Window {
 public:
  explicit LogWindow(LogShown shown);
  // Reads the log afresh, shows it from its newest line, and brings the window to the front
  // with the focus in the text.
  void present();
  deck::LogBox& text() const { return *text_; }

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // The hint, the text and the button, at the sizes of the window's screen.
  void build();
  void fill();

  LogShown shown_;
  deck::LogBox* text_;
};

}  // namespace pelarin
