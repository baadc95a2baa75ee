// The widget tree: every widget is a child window of the kit's own class, owned by the
// container it was made in and placed by that container's packer or grid.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck_ui/accessible.h"
#include "deck_ui/core/layout.h"
#include "deck_ui/core/palette.h"
#include "deck_ui/core/scale.h"
#include "deck_ui/handles.h"

namespace deck {

class Container;
class Surface;
class Window;

class Widget : public Node {
 public:
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  ~Widget() override;

  HWND hwnd() const { return hwnd_.get(); }
  // The widget whose window this is; none for other windows and after the widget is gone.
  static Widget* from(HWND hwnd);
  // What a screen reader learns of the widget; none: the system's standard answer.
  virtual std::optional<AccessInfo> access() const { return std::nullopt; }
  // The window access() describes: the widget's own, or a native control inside it, which
  // then answers for itself.
  virtual HWND described() const { return hwnd(); }
  // The widget's background: its own colour, else its parent's.
  virtual Color bg() const;

  // Moves the window to r in its parent's client area; an empty r hides it.
  void arrange(const Rect& r) override;
  // The widget's requested size changed: its window is measured and placed again soon.
  void request_layout();
  // Paints the widget afresh at the next chance.
  void redraw();
  // Tab follows the order in which siblings were made; this one goes last among them.
  void tab_last();
  // The top-level window the widget is in; none for a widget made without one.
  Window* window();
  // The screen of that window, which the widget's sizes and fonts follow.
  ScreenScale& screen() const { return screen_ ? *screen_ : current_screen(); }

 protected:
  Widget(Container* parent, std::optional<Color> bg);
  // Creates the window; called once by the most derived constructor.
  void create(const wchar_t* cls, DWORD style, DWORD ex_style = 0, HWND owner = nullptr,
              const std::wstring& text = {});
  virtual LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp);
  // Paints the whole client area; the default fills it with bg().
  virtual void paint(Surface& s);
  virtual HCURSOR cursor() const;
  // Where a request for a new layout goes: up to the top-level window.
  virtual void layout_requested();
  // Destroys the widget's window now; messages no longer reach the object.
  void destroy_hwnd();

  ScreenScale* screen_;  // the parent's; a top-level window's own

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  UniqueWindow hwnd_;
  Container* parent_;
  std::optional<Color> bg_;
  std::optional<Rect> placed_;  // where arrange() last put the window, if shown
};

// A widget that holds other widgets, owns them and places them.
class Container : public Widget {
 public:
  // Makes a child widget W(*this, args...) owned by this container; it shows once placed.
  template <typename W, typename... Args>
  W& add(Args&&... args) {
    const ScaleScope scaled(screen());  // the child is sized for this window's screen
    auto w = std::make_unique<W>(*this, std::forward<Args>(args)...);
    W& ref = *w;
    children_.push_back(std::move(w));
    return ref;
  }
  void pack(Widget& child, const PackOpts& opt);
  void grid(Widget& child, const GridOpts& opt);
  void column_weight(int column, int weight);
  void row_weight(int row, int weight);
  // Destroys one child with everything in it, or all of them.
  void destroy(Widget& child);
  void clear();
  const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }

 protected:
  Container(Container* parent, std::optional<Color> bg);
  Layout layout_;

 private:
  std::vector<std::unique_ptr<Widget>> children_;
};

struct FrameStyle {
  std::optional<Color> bg = {};  // none: the parent's
  int width = 0, height = 0;     // requested size, in pixels, while it holds no child
};

// A plain surface in one colour that places its children.
class Frame : public Container {
 public:
  explicit Frame(Container& parent, FrameStyle style = {});
  Size measure() override;
  void arrange(const Rect& r) override;

 private:
  Size own_;
};

struct WindowStyle {
  HWND owner = nullptr;  // owned windows stay above their owner
  bool dialog = false;   // a fixed-size dialog frame instead of a resizable window
  bool taskbar = false;  // a taskbar button and an Alt+Tab entry even when owned
};

// A top-level window in BG. It places its content in its client area whenever either
// changes; its size and position are set from outside (center_window). It has a screen
// factor of its own, read from its screen when it is made (init_scaling) and followed when
// Windows moves it to a screen of another density.
class Window : public Container {
 public:
  explicit Window(const std::string& title = {}, WindowStyle style = {});
  ~Window() override;

  bool alive() const { return hwnd() != nullptr; }
  void show();
  void withdraw();
  void set_title(const std::string& title);
  std::string title() const;
  // The smallest client area the user can drag the window to, in pixels.
  void set_min_size(int w, int h);
  // The icon of the running program file; false when it has none.
  bool set_program_icon();
  // What closing the window does; without a handler it is destroyed.
  void on_close(std::function<void()> handler) { on_close_ = std::move(handler); }
  // What the window does once it has taken another screen's factor and the rectangle
  // Windows suggests there: rebuild its content at the new sizes. Without a handler the
  // content is only laid out again.
  void on_rescale(std::function<void()> handler) { on_rescale_ = std::move(handler); }
  // Destroys the window and everything in it; the object stays, no longer alive.
  void destroy_window();
  // Measures the content and places it in the client area now.
  void relayout();
  // Sets the client area to w × h pixels with the window's top-left corner at (x, y).
  void place(int x, int y, int w, int h);
  // A control enabled again takes back the focus the window held for it while it was
  // disabled, unless the user has put the focus elsewhere meanwhile.
  void give_focus_back(HWND control);
  // True while it does: that focus never moved for the user, so nothing scrolls to it.
  bool giving_focus_back() const { return giving_back_; }

  Size measure() override;

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override;
  void layout_requested() override;

 private:
  // On activation: the focus goes to the control that had it when the window was last
  // left (held by the window while that control is disabled), or else to the first one.
  void restore_focus();
  // WM_DPICHANGED: the new screen's factor, the suggested rectangle, the content rebuilt.
  void follow_screen(int dpi, const RECT& suggested);

  ScreenScale own_screen_;
  std::function<void()> on_close_;
  std::function<void()> on_rescale_;
  Size min_size_;
  bool layout_pending_ = false;
  HWND focus_ = nullptr;  // the control that had the focus last, or that it is held for
  bool giving_back_ = false;
};

// Brings a window into view in the ScrollView around it, if any, as ScrollView::reveal
// does: every window that receives the keyboard focus, and the output box written to.
void reveal_in_view(HWND w);

// Derives the window's screen factor from the pixels per inch of its screen and sets its
// point scaling. Every kit window does so when it is made; called again, it reads the
// screen the window is on now, for content made after.
void init_scaling(HWND root);

// The answer to WM_GETOBJECT for the client area of window shown (wp and lp as the message
// gave them), described by the widget whose window is describer: the widget itself, or
// the one that holds a native control. 0 for any other object, which Windows provides.
LRESULT answer_get_object(HWND shown, HWND describer, WPARAM wp, LPARAM lp);

// While it lives, nothing of a shown window (a top-level one or a control holding others)
// is drawn; at its end the window and everything in it are drawn once, as they are then,
// with whatever else its top-level window still has to draw. A hidden window is left alone.
// Pausing the part that changes rather than the top-level window lets the frame and any room
// it gains be drawn as usual: a top-level window paused while it grows shows black there.
class DrawingPaused {
 public:
  explicit DrawingPaused(const Widget& w);
  ~DrawingPaused();
  DrawingPaused(const DrawingPaused&) = delete;
  DrawingPaused& operator=(const DrawingPaused&) = delete;

 private:
  HWND hwnd_;  // null when the window was hidden
};

}  // namespace deck
