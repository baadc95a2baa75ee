// The kit's controls: labels and marks, the rounded button, the status light, the bar
// chart, the dark entry, the scroll bar and view, the output box and section headings.
// Every size handed to a constructor is in design units unless it says pixels.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_ui/core/chart.h"
#include "deck_ui/core/geometry.h"
#include "deck_ui/core/layout.h"
#include "deck_ui/core/looks.h"
#include "deck_ui/core/palette.h"
#include "deck_ui/core/scale.h"
#include "deck_ui/core/text.h"
#include "deck_ui/handles.h"
#include "deck_ui/widget.h"

namespace deck {

enum class Justify { left, center, right };

struct LabelStyle {
  Color fg = TEXT;
  std::optional<Color> bg = {};  // none: the parent's
  Font font = ui_font();
  int wraplength = 0;               // pixels; 0: lines break only at "\n"
  Justify justify = Justify::left;  // of the lines against each other
  int width = 0;                    // in characters (widths of "0"); 0: as wide as the text
  Anchor anchor = Anchor::center;   // where the text sits when the label is larger
};

// Text in one colour and font, wrapped at a width.
class Label : public Widget {
 public:
  Label(Container& parent, std::string text, LabelStyle style = {});
  const std::string& text() const { return text_; }
  void set_text(std::string text);
  void set_fg(Color fg);
  Color fg() const { return style_.fg; }
  Size measure() override;
  std::optional<AccessInfo> access() const override;

 protected:
  void paint(Surface& s) override;
  const LabelStyle& style() const { return style_; }

 private:
  std::string text_;
  std::wstring wide_;
  LabelStyle style_;
};

// A status mark: ✔, ✘ and ⚠ are its text, which screen readers and the self-check read,
// but they are drawn as shapes, since which fonts have these glyphs differs with the
// system's language. Any other text is drawn as a label draws it.
class Mark : public Label {
 public:
  using Label::Label;

 protected:
  void paint(Surface& s) override;
};

struct BtnStyle {
  ButtonKind kind = ButtonKind::primary;
  int width = 140, height = 38, radius = 9;
  int font_size = 10;            // points before zoom
  std::optional<Color> bg = {};  // none: the parent's, so the corners blend in
};

// The rounded button. It acts on the press of the left mouse button, and on Space or Enter
// while it has the focus; a disabled button is skipped by Tab.
class Btn : public Widget {
 public:
  Btn(Container& parent, std::string text, std::function<void()> command = {}, BtnStyle style = {});

  void set_text(std::string text, std::optional<int> width = std::nullopt);
  void set_glow(std::optional<Color> color = std::nullopt);
  void set_enabled(bool v);
  // The chosen one of a row of choices: drawn in the primary colours whatever its kind, and
  // pressed to screen readers.
  void set_pressed(bool v);

  const std::string& text() const { return text_; }
  bool enabled() const;
  bool focused() const;
  bool hover() const { return hover_; }
  std::optional<Color> glow() const { return glow_; }
  bool pressed() const { return pressed_; }
  int width_px() const { return width_; }
  int height_px() const { return height_; }
  // How many times the button has been drawn afresh.
  int draws() const { return draws_; }
  Size measure() override { return {width_, height_}; }
  std::optional<AccessInfo> access() const override;

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override;
  void paint(Surface& s) override;
  HCURSOR cursor() const override;

 private:
  void draw();
  void pointer(bool inside);
  // Runs the command when the button is enabled: a click, a key or a screen reader.
  void press();

  std::string text_;
  std::function<void()> command_;
  ButtonKind kind_;
  int width_, height_, radius_;
  int font_size_;
  bool hover_ = false;
  std::optional<Color> glow_;
  bool pressed_ = false;
  bool tracking_ = false;
  int draws_ = 0;
};

// The status light: a filled circle in the colour of its state.
class Dot : public Widget {
 public:
  explicit Dot(Container& parent, std::optional<Color> bg = std::nullopt);
  void set(DotState state);
  DotState state() const { return state_; }
  Size measure() override { return {diameter_, diameter_}; }

 protected:
  void paint(Surface& s) override;

 private:
  int diameter_;
  int margin_;  // margin between the square and the circle
  DotState state_ = DotState::unknown;
};

struct ChartStyle {
  int width = 480, height = 150;  // design units
  Font font = ui_font(9);         // of the figures, the labels and the empty chart's text
};

// A row of bars, each with its figure above and its label below, and a dashed mark across
// its column where it has a limit; the last bar stands out, and so does a bar over its
// limit. It takes the width it is given. Drawn anti-aliased in the palette
// (the system's colours in high contrast); a screen reader reads the words it is given.
class BarChart : public Widget {
 public:
  explicit BarChart(Container& parent, ChartStyle style = {});
  // empty_text is drawn over the chart when not "": there is nothing to show yet.
  void set_bars(std::vector<Bar> bars, std::string empty_text, std::string spoken);
  const std::vector<Bar>& bars() const { return bars_; }
  // Where the bars are drawn at the chart's present size.
  ChartPlaces places() const;
  Size measure() override;
  std::optional<AccessInfo> access() const override;

 protected:
  void paint(Surface& s) override;

 private:
  ChartStyle style_;
  std::vector<Bar> bars_;
  std::string empty_text_;
  std::wstring spoken_;
};

struct EntryStyle {
  bool masked = false;  // typed characters show as "*"
};

// A one-line entry in the dark colours: a native edit control, so input methods, the
// selection and the clipboard work as everywhere else.
class Entry : public Widget {
 public:
  Entry(Container& parent, std::string value = {}, int width = 24, EntryStyle style = {});
  ~Entry() override;

  // The content without white space at either end.
  std::string text() const;
  // The content exactly as typed.
  std::string raw_text() const;
  void set_text(const std::string& v);
  HWND edit() const { return edit_.get(); }
  void focus();
  // A refused entry wears an ERR border until its text changes.
  void set_refused(bool refused);
  // Enter in the entry runs act, once however long it is held; without it Enter goes to the
  // window, as in a dialog.
  void on_enter(std::function<void()> act) { on_enter_ = std::move(act); }
  // A disabled entry shows its text dimmed and takes neither the focus nor typing.
  void set_enabled(bool enabled);
  bool enabled() const;
  bool refused() const { return refused_; }
  Size measure() override;
  std::optional<AccessInfo> access() const override;
  HWND described() const override { return edit(); }

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override;
  void paint(Surface& s) override;

 private:
  static LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void place_edit();
  void gold_caret();

  UniqueWindow edit_;
  UniqueBitmap caret_;
  int chars_;
  bool refused_ = false;
  std::function<void()> on_enter_;
};

enum class Axis { vertical, horizontal };

// What a scroll bar shows: a document lo … hi of which `page` units show from pos.
struct ScrollRange {
  int lo = 0, hi = 0, page = 0, pos = 0;
};

// A flat scroll bar in the palette's colours, for whatever its source reads and moves.
class ScrollBar : public Widget {
 public:
  struct Source {
    std::function<ScrollRange()> range;
    std::function<void(int pos)> scroll_to;
    HWND wheel_target = nullptr;  // none: the wheel goes on to the parent, as over any widget
  };
  ScrollBar(Container& parent, Axis axis, Source source);
  Size measure() override;

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override;
  void paint(Surface& s) override;

 private:
  int along(LPARAM lp) const;
  int track() const;
  std::optional<Thumb> thumb(int track) const;
  void press(int at);
  void drag(int at);
  void hot(bool on);

  Axis axis_;
  Source source_;
  bool dragging_ = false, hot_ = false, tracking_ = false;
  int grab_ = 0;  // where in the thumb it was taken
};

// A view onto a frame that may be larger than the view. Where the frame fits, it fills the
// view; where it does not, it keeps its requested size and scrolls (bars, the wheel, and
// the keyboard focus, which is always brought into view). So nothing in it is ever squeezed.
class ScrollView : public Container {
 public:
  explicit ScrollView(Container& parent);
  Frame& content() const { return *content_; }
  // The content's top-left corner, scrolled out of view to the left and top.
  int offset(Axis axis) const { return axis == Axis::vertical ? y_ : x_; }
  // The part of the view that shows the content: the view less the scroll bars shown.
  Size viewport() const { return plan_.viewport; }
  void scroll_to(Axis axis, int offset);
  // Scrolls the least that shows the window, inside the content, whole (or its start).
  void reveal(HWND inside);
  Size measure() override;
  void arrange(const Rect& r) override;

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  ScrollRange range(Axis axis) const;
  void place_content();

  Frame* content_;
  ScrollBar* vbar_;
  ScrollBar* hbar_;
  Size natural_;
  ScrollPlan plan_;
  int x_ = 0, y_ = 0;
};

class LogText;

// The output box: a read-only rich text view with one colour per tone and a scroll bar.
// Its text can be selected and copied (Ctrl+A, Ctrl+C).
class LogBox : public Frame {
 public:
  // height: in lines of the font, which the Latin text takes (Chinese takes the UI face).
  explicit LogBox(Container& parent, int height = 14, Font font = mono_font(9));

  // Appends msg and a line break unless it ends with one, in the colour of its tone, and
  // shows the end: scrolled to in the text, and the box itself brought into view in the
  // ScrollView around it while the box is shown.
  void write(std::string_view msg, Tone tone = Tone::plain);
  // A piece of text and the tone it shows in.
  struct Piece {
    std::string text;
    Tone tone = Tone::plain;
  };
  // Replaces the whole text by the pieces, each as write() would put it, in one go: a long
  // log shows in a moment, where line after line it would take minutes. The view shows
  // the start, and the box is not brought into view. The text view is made anew (txt()
  // changes): emptying a long text takes the control far longer than making a new one.
  void set_text(const std::vector<Piece>& pieces);
  void clear();
  // The whole text as written, lines ending with "\n".
  std::string text() const;
  // The rich text view itself.
  HWND txt() const;

 private:
  // Makes the text view and its scroll bar, in place of those there were.
  void make_view();

  int lines_;
  Font font_;
  LogText* text_ = nullptr;
  ScrollBar* bar_ = nullptr;
};

// A heading: the title in GOLD and a thin rule to the right of it. The caller places it.
Frame& section(Container& parent, const std::string& title);

}  // namespace deck
