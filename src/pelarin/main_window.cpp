#include "pelarin/main_window.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

#include "base/unique.h"
#include "base/utf.h"
#include "deck_ui/dialogs.h"
#include "deck_ui/draw.h"
#include "deck_ui/placement.h"
#include "deck_ui/screen.h"
#include "pelarin/core/app_info.h"
#include "pelarin/core/week_chart.h"
#include "pelarin/startup.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"

namespace pelarin {

namespace fs = std::filesystem;
using deck::px;

namespace {

constexpr int DESIGN_W = 820, DESIGN_H = 940;
constexpr int PUMP_MS = 80, TICK_MS = 8000, AFTER_JOB_MS = 1500;
constexpr std::chrono::milliseconds PUMP_BUDGET{10};

// The panel's buttons by row, in design units; the kind is set where each is made.
constexpr deck::BtnStyle ACTION_BUTTON{.width = 178, .height = 40, .radius = 9, .font_size = 11};
constexpr deck::BtnStyle SIDE_BUTTON{.width = 210, .height = 36, .radius = 9, .font_size = 10};
constexpr deck::BtnStyle TOOL_BUTTON{.width = 178, .height = 36, .radius = 9, .font_size = 10};
// The account row's choices, as wide as their texts; a row of them wider than this goes on
// below.
constexpr deck::BtnStyle CHOICE_BUTTON{
    .kind = deck::ButtonKind::ghost, .width = 96, .height = 32, .radius = 9, .font_size = 10};
constexpr int CHOICE_ROW_W = 560;
constexpr deck::BtnStyle ZOOM_BUTTON{
    .kind = deck::ButtonKind::ghost, .width = 40, .height = 30, .radius = 9, .font_size = 10};

deck::BtnStyle of_kind(deck::BtnStyle style, deck::ButtonKind kind) {
  style.kind = kind;
  return style;
}

// The style at least as wide as its text with a margin each side: an account's name is
// any length.
deck::BtnStyle fitted(deck::BtnStyle style, const std::string& text) {
  const int text_w = deck::text_width(deck::ui_font(style.font_size, true), base::widen(text));
  style.width = std::max(style.width, int(std::ceil(text_w / deck::scale())) + 28);
  return style;
}

// The output box's colour for a progress line's tag.
deck::Tone tone_of(pl::Tag tag) {
  switch (tag) {
    case pl::Tag::ok:
      return deck::Tone::ok;
    case pl::Tag::err:
      return deck::Tone::err;
    case pl::Tag::warn:
      return deck::Tone::warn;
    case pl::Tag::dim:
      return deck::Tone::dim;
    case pl::Tag::cmd:
      return deck::Tone::cmd;
    case pl::Tag::none:
      break;
  }
  return deck::Tone::plain;
}

// One reading of the system's state, on a worker thread: the snapshot, or the error as a line.
Message reading(const pl::CommandRunner& run, const pl::Seams& seams, const pl::os::TimeZone& zone,
                std::uint64_t jobs_seen) {
  try {
    return {.kind = Message::Kind::status,
            .text = {},
            .tag = pl::Tag::none,
            .snapshot = read_status(run, seams, zone),
            .jobs_seen = jobs_seen};
  } catch (...) {
    return {.kind = Message::Kind::log,
            .text = "讀狀態時出錯：" + pl::error_text(std::current_exception()),
            .tag = pl::Tag::err,
            .snapshot = {}};
  }
}

// What was typed into a day row's field, exactly, and whether saving refused it.
struct Typed {
  std::string text;
  bool refused = false;
};

std::vector<Typed> typed_in(const std::vector<deck::Entry*>& fields) {
  std::vector<Typed> typed;
  for (const deck::Entry* e : fields) typed.push_back({e->raw_text(), e->refused()});
  return typed;
}

void type_back(const std::vector<deck::Entry*>& fields, const std::vector<Typed>& typed) {
  for (size_t i = 0; i < std::min(fields.size(), typed.size()); ++i) {
    fields[i]->set_text(typed[i].text);
    fields[i]->set_refused(typed[i].refused);  // after the text, whose change clears it
  }
}

// The field of the day rows that has the keyboard focus, and the selection in it.
struct FieldFocus {
  bool limit = false;
  size_t row = 0;
  DWORD start = 0, end = 0;
};

std::optional<FieldFocus> field_focus(const std::vector<deck::Entry*>& days,
                                      const std::vector<deck::Entry*>& limits) {
  HWND focused = ::GetFocus();
  for (const bool limit : {false, true}) {
    const std::vector<deck::Entry*>& fields = limit ? limits : days;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i]->edit() != focused) continue;
      FieldFocus at{.limit = limit, .row = i};
      ::SendMessageW(focused, EM_GETSEL, reinterpret_cast<WPARAM>(&at.start),
                     reinterpret_cast<LPARAM>(&at.end));
      return at;
    }
  }
  return std::nullopt;
}

void focus_back(const FieldFocus& at, const std::vector<deck::Entry*>& days,
                const std::vector<deck::Entry*>& limits) {
  const std::vector<deck::Entry*>& fields = at.limit ? limits : days;
  if (at.row >= fields.size()) return;
  fields[at.row]->focus();
  ::SendMessageW(fields[at.row]->edit(), EM_SETSEL, at.start, at.end);
}

// The window's minimum size on a screen of the given height, at the current scale.
ScreenFit least_size(int screen_h) {
  return {px(720), std::min(px(680), screen_h - 120)};
}

// A job on its worker thread: its lines, its error line, and done as the last message.
void run_job(WorkQueue& q, const Job& fn) {
  const pl::LogSink log = [&q](const std::string& text, pl::Tag tag) {
    q.post({.kind = Message::Kind::log, .text = text, .tag = tag, .snapshot = {}});
  };
  Message::Kind end = Message::Kind::done;
  try {
    fn(log);
  } catch (...) {
    pl::progress(log, "✘ 沒有完成：" + pl::error_text(std::current_exception()), pl::Tag::err);
    end = Message::Kind::failed;
  }
  q.post({.kind = end, .text = {}, .tag = pl::Tag::none, .snapshot = {}});
}

}  // namespace

void WorkQueue::post(Message m) {
  std::lock_guard lock(mu_);
  items_.push_back(std::move(m));
}

std::optional<Message> WorkQueue::take() {
  std::lock_guard lock(mu_);
  if (items_.empty()) return std::nullopt;
  Message m = std::move(items_.front());
  items_.pop_front();
  return m;
}

ScreenFit fit_to_screen(int screen_h) {
  const int avail = screen_h - 120;
  if (px(DESIGN_H) > avail) deck::set_zoom(double(avail) / px(DESIGN_H));
  return least_size(screen_h);
}

PLApp::PLApp(deck::Window& root_, pl::CommandRunner run_, bool auto_run,
             std::optional<pl::Seams> seams)
    : root(root_),
      run(run_ ? std::move(run_) : pl::run_cmd),
      auto_(auto_run),
      seams_(seams ? *std::move(seams) : pl::seams_for(run)),
      now_(seams_.clock),
      admin_(seams_.elevation.is_admin()) {
  // Built outside the window's own messages: sized for its screen all the same.
  const deck::ScaleScope scaled(root.screen());
  deck::init_scaling(root.hwnd());
  root.set_title(app_title());
  root.set_program_icon();  // the default icon stays when the file has none
  const ScreenFit fit = fit_to_screen(::GetSystemMetrics(SM_CYSCREEN));
  deck::center_window(root, DESIGN_W, DESIGN_H);
  root.set_min_size(fit.min_w, fit.min_h);
  root.on_close([this] { _on_close(); });
  root.on_rescale([this] { _follow_screen(); });
  _load();
  _build_body();
  if (unread_)
    log->write("⚠ 沒有系統管理員權限，讀不到目前的設定：下面的時段不是現在的設定，也不能儲存。",
               deck::Tone::warn);
  if (foreign_)
    log->write("⚠ 資料夾不是這個程式建的，沒有讀裡面的設定：下面是預設值，存檔時會換成新的資料夾。",
               deck::Tone::warn);
  if (kept_) log->write(std::string(pl::DAMAGED_CFG_NOTICE), deck::Tone::warn);
  _ask_zone();
  _pump();
  if (auto_) {
    _startup();
    _tick();
  }
}

PLApp::~PLApp() {
  _stop_jobs();
  root.on_close({});
  root.on_rescale({});
  // Closing is refused during a job, so this waits only when the window goes otherwise
  // (a failed self-check step): the job must not outlive what it was given.
  if (job_.joinable()) job_.join();
}

void PLApp::_load() {
  foreign_ = foreign_settings(admin_, seams_.folder);
  try {
    const pl::Settings read = read_settings(admin_, seams_.folder);
    cfg = read.cfg;
    kept_ = read.kept;
  } catch (const pl::Error&) {
    // With administrator rights an unreadable file keeps the panel shut, as at its start.
    if (admin_) throw;
    unread_ = true;
  }
}

// ---- layout ----------------------------------------------------------------------------

std::function<void()> PLApp::_handler(std::function<void()> action) {
  // A close that comes while a handler waits in a box or a dialog (Task Manager's "End
  // task") would take the widgets away under it: it is asked again once the handler is done.
  return [this, action = std::move(action)] {
    PLApp* self = this;  // the widget, and this copy with it, may go during the action
    ++self->handling_;
    {
      const base::ScopeExit done([self] {
        if (--self->handling_ == 0 && std::exchange(self->close_asked_, false))
          ::PostMessageW(self->root.hwnd(), WM_CLOSE, 0, 0);
      });
      action();
    }
    // A change of screen in the meantime is followed now, outside the scope exit: making the
    // body may fail, and then it says so as any handler does.
    if (self->handling_ == 0 && std::exchange(self->rescale_asked_, false)) self->_follow_screen();
  };
}

deck::Btn& PLApp::_button(deck::Container& parent, std::optional<PanelButton> name,
                          const std::string& text, const deck::BtnStyle& style,
                          std::function<void()> action) {
  deck::Btn& b = parent.add<deck::Btn>(text, _handler(std::move(action)), style);
  if (name) btns[*name] = &b;
  return b;
}

void PLApp::_build_body() {
  std::string kept;
  if (!view_) {
    // Both kept across rebuilds: the footer's place first, so that the zoom buttons keep
    // their height at the window's bottom, then the view with its scroll position.
    footer_ = &root.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
    root.pack(*footer_, {.side = deck::Side::bottom, .fill = deck::Fill::x});
    view_ = &root.add<deck::ScrollView>();
    root.pack(*view_, {.side = deck::Side::top, .fill = deck::Fill::both, .expand = true});
  }
  if (log) {
    kept = log->text();
    if (!kept.empty() && kept.back() == '\n') kept.pop_back();
  }
  // What the parent typed and has not saved outlives the rebuild, refusals and all, so
  // that closing still asks about it; so does the field being typed into.
  const std::vector<Typed> days = typed_in(ent), limits = typed_in(day_limits_);
  const std::optional<FieldFocus> focus = field_focus(ent, day_limits_);
  _drop_body();
  deck::Frame& page = view_->content();
  body = &page.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  page.pack(*body, {.side = deck::Side::top,
                    .fill = deck::Fill::both,
                    .expand = true,
                    .padx = px(18),
                    .pady = {px(14), 0}});
  deck::Frame& b = *body;
  _build_footer(*footer_);

  // When the window is short, the output box, built last and the only block that expands,
  // gives its extra height first; below the requested height the whole body scrolls.
  _build_header(b);
  b.pack(deck::section(b, "目前狀態"),
         deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = {px(10), px(4)}});
  _build_status(b);
  _build_actions(b);
  b.pack(deck::section(b, "這一週"),
         deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = {px(12), px(4)}});
  week_ = &b.add<deck::BarChart>();
  b.pack(*week_, deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x});
  b.pack(b.add<deck::Label>("虛線＝當天的上網上限", deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                                     .font = deck::ui_font(9),
                                                                     .anchor = deck::Anchor::w}),
         deck::PackOpts{.side = deck::Side::top, .pady = {px(4), 0}, .anchor = deck::Anchor::w});
  b.pack(deck::section(b, "每週可以上網的時段"),
         deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = {px(12), px(4)}});
  _build_week(b);
  b.pack(deck::section(b, "工具"),
         deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = {px(10), px(4)}});
  _build_tools(b);
  b.pack(b.add<deck::Label>(
             "⚠ 直接刪掉這個程式，不會解除上網限制。要解除請按上面的「暫停管理」或「完全移除」。",
             deck::LabelStyle{.fg = deck::WARN,
                              .font = deck::ui_font(10),
                              .wraplength = px(760),
                              .anchor = deck::Anchor::w}),
         deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = {px(4), 0}});
  log = &b.add<deck::LogBox>(4);
  b.pack(
      *log,
      deck::PackOpts{
          .side = deck::Side::top, .fill = deck::Fill::both, .expand = true, .pady = {px(10), 0}});

  footer_->tab_last();  // placed first to keep its height, read last
  if (!kept.empty()) log->write(kept, deck::Tone::dim);
  type_back(ent, days);
  type_back(day_limits_, limits);
  if (focus) focus_back(*focus, ent, day_limits_);
  _render();
  _set_busy(busy);
}

void PLApp::_drop_body() {
  if (body) view_->content().destroy(*body);
  footer_->clear();
  // Nothing may point into the old body: a rebuild may fail half-way, and a closed window
  // has none.
  body = nullptr;
  log = nullptr;
  lbl_verdict = nullptr;
  verdict_card_ = nullptr;
  lbl_note_ = nullptr;
  rows = nullptr;
  week_ = nullptr;
  actions_ = nullptr;
  lbl_scope_ = nullptr;
  sign_out_line_ = nullptr;
  offer_.reset();
  btns.clear();
  ent.clear();
  day_limits_.clear();
  week_area_ = nullptr;
  account_btns_.clear();
  rules_line_ = nullptr;
  row_labels_.clear();
  row_busy_.clear();
  zoom_buttons_ = {};
}

void PLApp::_build_header(deck::Frame& b) {
  b.pack(b.add<deck::Label>(
             "上網時間管理（這台電腦）",
             deck::LabelStyle{
                 .fg = deck::GOLD, .font = deck::ui_font(17, true), .anchor = deck::Anchor::w}),
         deck::PackOpts{.side = deck::Side::top, .anchor = deck::Anchor::w});
  b.pack(b.add<deck::Label>(
             "照時段自動斷網、自動恢復；只擋網際網路，家裡的印表機、NAS 照常能用",
             deck::LabelStyle{
                 .fg = deck::TEXT_DIM, .font = deck::ui_font(10), .anchor = deck::Anchor::w}),
         deck::PackOpts{.side = deck::Side::top, .pady = {px(2), 0}, .anchor = deck::Anchor::w});
}

void PLApp::_build_footer(deck::Frame& b) {
  deck::Frame& foot = b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  b.pack(
      foot,
      {.side = deck::Side::bottom, .fill = deck::Fill::x, .padx = px(18), .pady = {px(8), px(12)}});
  const bool admin = admin_;
  const std::string account = std::string(admin ? "🛡️ 系統管理員"
                                                : "⚠️ 一般權限（改設定會失敗）") +
                              "\u3000帳號：" + _user();
  foot.pack(foot.add<deck::Label>(account, deck::LabelStyle{.fg = admin ? deck::GREEN : deck::WARN,
                                                            .font = deck::ui_font(9),
                                                            .anchor = deck::Anchor::w}),
            deck::PackOpts{.side = deck::Side::left});
  const deck::PackOpts right{.side = deck::Side::right, .padx = px(2)};
  // Made in reading order, packed from the right.
  deck::Btn& bigger =
      _button(foot, std::nullopt, "A+", ZOOM_BUTTON, [this] { _zoom(deck::ZOOM_STEP); });
  deck::Btn& smaller =
      _button(foot, std::nullopt, "A-", ZOOM_BUTTON, [this] { _zoom(-deck::ZOOM_STEP); });
  foot.pack(smaller, right);
  foot.pack(bigger, right);
  zoom_buttons_ = {&smaller, &bigger};
}

void PLApp::_build_tools(deck::Frame& b) {
  deck::Frame& row = b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  b.pack(row, deck::PackOpts{.side = deck::Side::top, .anchor = deck::Anchor::w});
  const deck::Pad three = px(3);
  int col = 0;
  auto tool = [&](PanelButton name, const char* text, deck::ButtonKind kind,
                  std::function<void()> fn) {
    row.grid(_button(row, name, text, of_kind(TOOL_BUTTON, kind), std::move(fn)),
             {.row = 0, .column = col++, .padx = three, .pady = three, .sticky = {.w = true}});
  };
  tool(PanelButton::password, "設定管理密碼", deck::ButtonKind::ghost, [this] { set_password(); });
  tool(PanelButton::show_log, "看斷網紀錄", deck::ButtonKind::ghost, [this] { show_log(); });
  tool(PanelButton::notices, "要注意的紀錄", deck::ButtonKind::ghost, [this] { show_notices(); });
  tool(PanelButton::remove, "完全移除", deck::ButtonKind::danger, [this] { remove(); });
}

void PLApp::_build_week(deck::Frame& b) {
  week_area_ = &b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  b.pack(*week_area_, deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x});
  _fill_week_area();
}

void PLApp::_fill_week_area() {
  deck::Frame& area = *week_area_;
  if (!choices_.empty()) _build_accounts(area);
  const std::optional<AccountChoice> chosen = _chosen();
  if (shows_week(chosen)) {
    _build_table(area);
    return;
  }
  rules_line_ =
      &area.add<deck::Label>(kind_line(*chosen), deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                                  .font = deck::ui_font(11),
                                                                  .wraplength = px(760),
                                                                  .anchor = deck::Anchor::w});
  area.pack(*rules_line_, deck::PackOpts{.side = deck::Side::top,
                                         .fill = deck::Fill::x,
                                         .pady = {px(6), px(4)},
                                         .anchor = deck::Anchor::w});
}

void PLApp::_build_accounts(deck::Frame& area) {
  deck::Frame& grid = area.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  area.pack(grid,
            deck::PackOpts{.side = deck::Side::top, .pady = {0, px(6)}, .anchor = deck::Anchor::w});
  int row = 0;
  const auto heading = [&](const std::string& text) {
    grid.grid(grid.add<deck::Label>(text, deck::LabelStyle{.fg = deck::TEXT,
                                                           .font = deck::ui_font(10),
                                                           .anchor = deck::Anchor::w}),
              {.row = row, .column = 0, .padx = {0, px(6)}, .sticky = {.w = true}});
  };
  // A row of buttons beside its heading, the chosen one pressed; a long row goes on below.
  const auto buttons = [&] {
    deck::Frame& line = grid.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
    grid.grid(line, {.row = row++, .column = 1, .pady = px(2), .sticky = {.w = true}});
    return &line;
  };
  deck::Frame* line = nullptr;
  int col = 0, used = 0;
  const auto button = [&](const std::string& key, const std::string& text, bool pressed,
                          std::function<void()> action) {
    const deck::BtnStyle style = fitted(CHOICE_BUTTON, text);
    if (col > 0 && used + style.width > CHOICE_ROW_W) {
      line = buttons();
      col = used = 0;
    }
    deck::Btn& b = _button(*line, std::nullopt, text, style, std::move(action));
    b.set_pressed(pressed);
    line->grid(b, {.row = 0, .column = col++, .padx = {0, px(6)}, .sticky = {.w = true}});
    used += style.width + 6;
    account_btns_.emplace_back(key, &b);
  };
  heading("要設定哪個帳號：");
  line = buttons();
  button("choose:", "一般時段", !chosen_, [this] { choose_account(std::nullopt); });
  for (const AccountChoice& c : choices_)
    if (!c.gone)
      button("choose:" + c.sid, c.name, chosen_ == c.sid,
             [this, sid = c.sid] { choose_account(sid); });
  // An account that has gone from the computer cannot be chosen: its record can only go.
  for (const AccountChoice& c : choices_) {
    if (!c.gone) continue;
    deck::Frame& gone = *buttons();
    gone.grid(gone.add<deck::Label>(gone_line(c), deck::LabelStyle{.fg = deck::TEXT_FAINT,
                                                                   .font = deck::ui_font(10),
                                                                   .anchor = deck::Anchor::w}),
              {.row = 0, .column = 0, .padx = {0, px(8)}, .sticky = {.w = true}});
    const std::string text = forget_text(c);
    deck::Btn& b = _button(gone, std::nullopt, text,
                           fitted(of_kind(CHOICE_BUTTON, deck::ButtonKind::ghost), text),
                           [this, sid = c.sid] { forget_account(sid); });
    gone.grid(b, {.row = 0, .column = 1, .sticky = {.w = true}});
    account_btns_.emplace_back("forget:" + c.sid, &b);
  }
  const std::optional<AccountChoice> chosen = _chosen();
  if (!chosen) return;
  heading(chosen->name + " 的上網時間：");
  line = buttons();
  col = used = 0;
  const std::pair<RulesKind, const char*> kinds[] = {{RulesKind::general, "照一般時段"},
                                                     {RulesKind::own, "自己的時段"},
                                                     {RulesKind::free, "不限制（家長）"}};
  for (const auto& [kind, text] : kinds)
    button("kind:" + std::to_string(int(kind)), text, chosen->kind == kind,
           [this, kind = kind] { set_account_kind(kind); });
}

std::optional<AccountChoice> PLApp::_chosen() const {
  return chosen_in(choices_, chosen_);
}

void PLApp::_show_chosen(bool keep_typed) {
  choices_ = account_choices(cfg, unread_ ? std::nullopt : listed_);
  if (!_chosen()) chosen_.reset();  // no longer on the computer: back to the general week
  if (!week_area_) return;
  const std::vector<Typed> days = keep_typed ? typed_in(ent) : std::vector<Typed>{},
                           limits = keep_typed ? typed_in(day_limits_) : std::vector<Typed>{};
  const std::optional<FieldFocus> field = field_focus(ent, day_limits_);
  const HWND focused = ::GetFocus();
  std::optional<std::string> focused_key;
  for (const auto& [key, b] : account_btns_)
    if (b->hwnd() == focused) focused_key = key;
  const bool focus_inside = focused && ::IsChild(week_area_->hwnd(), focused);
  {
    const deck::DrawingPaused paused(*view_);
    week_area_->clear();
    for (const PanelButton name :
         {PanelButton::save, PanelButton::copy_weekdays, PanelButton::copy_weekend})
      btns.erase(name);
    ent.clear();
    day_limits_.clear();
    account_btns_.clear();
    rules_line_ = nullptr;
    _fill_week_area();
    type_back(ent, days);
    type_back(day_limits_, limits);
    _set_busy(busy);
    root.relayout();
  }
  // The focus stays where it was; where that control is gone, with the window, so that Tab
  // still goes round.
  if (field && keep_typed) {
    focus_back(*field, ent, day_limits_);
  } else if (focus_inside) {
    const auto it = std::find_if(account_btns_.begin(), account_btns_.end(),
                                 [&](const auto& k) { return k.first == focused_key; });
    ::SetFocus(it != account_btns_.end() && it->second->enabled() ? it->second->hwnd()
                                                                  : root.hwnd());
  }
  _render();
}

void PLApp::_follow_accounts() {
  if (st && st->accounts) listed_ = st->accounts;
  // Not under a handler that waits in a box: it may hold a field of the table. The next
  // reading finds the row still to be made.
  if (handling_ > 0) return;
  const std::vector<AccountChoice> now = account_choices(cfg, unread_ ? std::nullopt : listed_);
  if (now == choices_) return;
  // The table stays, with what the parent is typing into it, while it is the same account's
  // under the same kind.
  const std::optional<AccountChoice> before = _chosen(), after = chosen_in(now, chosen_);
  _show_chosen(before.has_value() == after.has_value() && (!before || before->kind == after->kind));
}

void PLApp::_build_table(deck::Frame& b) {
  // The chosen account's own week, or the general one.
  const pl::Config shown = pl::rules_of(cfg, chosen_);
  deck::Frame& grid = b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  b.pack(grid, deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x});
  const auto heading = [&](const char* text, int column) {
    grid.grid(
        grid.add<deck::Label>(text, deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                     .font = deck::ui_font(9),
                                                     .anchor = deck::Anchor::w}),
        {.row = 0, .column = column, .padx = {column == 2 ? px(8) : 0, 0}, .sticky = {.w = true}});
  };
  heading("可以上網的時段", 1);
  heading("每天最多", 2);
  for (int i = 0; i < 7; ++i) {
    const int row = i + 1;
    const deck::Color colour = i < 5 ? deck::TEXT : deck::GOLD;
    grid.grid(
        grid.add<deck::Label>(
            pl::WEEKDAYS[size_t(i)],
            deck::LabelStyle{
                .fg = colour, .font = deck::ui_font(11), .width = 6, .anchor = deck::Anchor::w}),
        {.row = row, .column = 0, .pady = px(2), .sticky = {.w = true}});
    // Never blank when unread: a blank day means no internet on that day.
    deck::Entry& e = grid.add<deck::Entry>(
        unread_ ? std::string("（讀不到目前的設定）") : pl::day_text(shown.week[size_t(i)]), 30);
    grid.grid(e, {.row = row, .column = 1, .pady = px(2), .ipady = px(3), .sticky = {.w = true}});
    deck::Entry& limit = grid.add<deck::Entry>(
        unread_ ? std::string() : pl::limit_text(shown.daily_minutes[size_t(i)]), 12);
    grid.grid(limit, {.row = row,
                      .column = 2,
                      .padx = {px(8), 0},
                      .pady = px(2),
                      .ipady = px(3),
                      .sticky = {.w = true}});
    if (unread_) {
      e.set_enabled(false);
      limit.set_enabled(false);
    }
    ent.push_back(&e);
    day_limits_.push_back(&limit);
  }
  // Enter in a day's fields saves, as "儲存時段" does.
  for (deck::Entry* field : ent) field->on_enter(_handler([this] { save_week(); }));
  for (deck::Entry* field : day_limits_) field->on_enter(_handler([this] { save_week(); }));
  deck::Frame& side = grid.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  grid.grid(side,
            {.row = 0, .column = 3, .rowspan = 8, .padx = {px(14), 0}, .sticky = {.n = true}});
  const deck::PackOpts stacked =
      deck::PackOpts{.side = deck::Side::top, .pady = px(3), .anchor = deck::Anchor::w};
  side.pack(_button(side, PanelButton::save, "儲存時段", SIDE_BUTTON, [this] { save_week(); }),
            stacked);
  side.pack(_button(side, PanelButton::copy_weekdays, "平日都跟星期一一樣",
                    of_kind(SIDE_BUTTON, deck::ButtonKind::ghost),
                    [this] {
                      copy_day(0, {1, 2, 3, 4});
                    }),
            stacked);
  side.pack(_button(side, PanelButton::copy_weekend, "星期日跟星期六一樣",
                    of_kind(SIDE_BUTTON, deck::ButtonKind::ghost), [this] { copy_day(5, {6}); }),
            stacked);
  side.pack(side.add<deck::Label>(
                "格式：8-12, 13:30-21\n空白＝整天不能上網\n「全天」＝整天都可以\n"
                "每天最多：90、1.5 小時\n空白＝不限，0＝整天不能",
                deck::LabelStyle{
                    .fg = deck::TEXT_DIM, .font = deck::ui_font(9), .anchor = deck::Anchor::w}),
            deck::PackOpts{.side = deck::Side::top, .pady = {px(6), 0}, .anchor = deck::Anchor::w});
}

void PLApp::_build_actions(deck::Frame& b) {
  deck::Frame& row = b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  actions_ = &row;
  b.pack(row,
         deck::PackOpts{.side = deck::Side::top, .pady = {px(8), 0}, .anchor = deck::Anchor::w});
  // The buttons' row is the grid's second: the first holds the line over the overrides while
  // accounts are in use, and the third "今天多給" under "暫時開放上網".
  int col = 0;
  auto action = [&](PanelButton name, const char* text, deck::ButtonKind kind,
                    std::function<void()> fn) {
    row.grid(_button(row, name, text, of_kind(ACTION_BUTTON, kind), std::move(fn)),
             {.row = 1, .column = col++, .padx = px(3), .sticky = {.w = true}});
  };
  action(PanelButton::toggle, "啟用上網時間管理", deck::ButtonKind::primary, [this] { toggle(); });
  action(PanelButton::block, "立即斷網", deck::ButtonKind::danger, [this] { block_now(); });
  action(PanelButton::allow, "暫時開放上網", deck::ButtonKind::ghost, [this] { temp_allow(); });
  action(PanelButton::resume, "恢復照時段", deck::ButtonKind::ghost, [this] { resume(); });
  row.grid(_button(row, PanelButton::extra, "今天多給",
                   of_kind(ACTION_BUTTON, deck::ButtonKind::ghost), [this] { give_extra_today(); }),
           {.row = 2, .column = 2, .padx = px(3), .pady = {px(6), 0}, .sticky = {.w = true}});
}

void PLApp::_build_status(deck::Frame& b) {
  deck::Frame& card = b.add<deck::Frame>(deck::FrameStyle{.bg = deck::CARD});
  verdict_card_ = &card;
  b.pack(card, deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = {0, px(6)}});
  lbl_verdict = &card.add<deck::Label>("", deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                            .font = deck::ui_font(13, true),
                                                            .wraplength = px(740),
                                                            .anchor = deck::Anchor::w});
  card.pack(*lbl_verdict, {.side = deck::Side::top,
                           .fill = deck::Fill::x,
                           .padx = px(14),
                           .pady = px(10),
                           .anchor = deck::Anchor::w});
  rows = &b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  b.pack(*rows, deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x});
  sign_out_line_ = &b.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  b.pack(*sign_out_line_, deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x});
}

// ---- status ----------------------------------------------------------------------------

std::vector<StatusRow> PLApp::_status_rows() const {
  return pelarin::_status_rows(cfg, st, now_(), guard_started_, waiting_, chosen_);
}

pl::Verdict PLApp::_verdict() const {
  if (!st) return pl::verdict(cfg, now_(), pl::RuleUse{}, std::vector<pl::SignedIn>{});
  return pl::verdict(cfg, now_(), st->usage, pl::sessions_of(st->signed_in));
}

std::string PLApp::_toggle_text() const {
  return pelarin::_toggle_text(cfg, st, now_(), guard_started_);
}

void PLApp::_render() {
  if (!rows) return;  // a rebuild failed half-way: there is nothing to draw into
  // One reading of the clock: at a minute's edge the rows, the verdict and the chart agree.
  const PanelView view = panel_view(cfg, st, now_(), guard_started_, waiting_, chosen_);
  _render_rows(view.rows);
  week_->set_bars(view.chart.bars, view.chart.empty_text, view.chart.spoken);
  lbl_verdict->set_text(view.verdict.text);
  lbl_verdict->set_fg(view.verdict.kind == "allow"   ? deck::GREEN
                      : view.verdict.kind == "block" ? deck::ERR
                                                     : deck::TEXT_DIM);
  _render_note(view.note);
  _render_scope(view.overrides_scope);
  _render_sign_out(view.sign_out);
  btns.at(PanelButton::toggle)->set_text(view.toggle);
}

void PLApp::_render_scope(const std::string& scope) {
  // Made only while accounts are in use: without them the buttons stand as they always have.
  if (scope.empty() == !lbl_scope_) {
    if (lbl_scope_) lbl_scope_->set_text(scope);
    return;
  }
  if (lbl_scope_) {
    actions_->destroy(*lbl_scope_);
    lbl_scope_ = nullptr;
  } else {
    lbl_scope_ = &actions_->add<deck::Label>(
        scope, deck::LabelStyle{.fg = deck::TEXT_DIM, .font = deck::ui_font(9)});
    // Centred over the three buttons that act for the whole computer.
    actions_->grid(*lbl_scope_, {.row = 0, .column = 1, .columnspan = 3, .pady = {0, px(3)}});
  }
  root.relayout();
}

void PLApp::_render_sign_out(const std::optional<SignOutOffer>& offer) {
  // Not under a handler, which may be this line's own button waiting in its question.
  if (offer == offer_ || handling_ > 0) return;
  offer_ = offer;
  sign_out_line_->clear();
  btns.erase(PanelButton::sign_out);
  if (offer) {
    sign_out_line_->pack(
        sign_out_line_->add<deck::Label>(offer->text, deck::LabelStyle{.fg = deck::WARN,
                                                                       .font = deck::ui_font(10),
                                                                       .wraplength = px(520),
                                                                       .anchor = deck::Anchor::w}),
        deck::PackOpts{.side = deck::Side::left, .pady = px(4), .anchor = deck::Anchor::w});
    deck::Btn& out =
        _button(*sign_out_line_, PanelButton::sign_out, "登出 " + offer->name,
                of_kind(TOOL_BUTTON, deck::ButtonKind::danger), [this] { sign_out_away(); });
    out.set_enabled(!busy);
    sign_out_line_->pack(out, deck::PackOpts{.side = deck::Side::left, .padx = {px(10), 0}});
  }
  root.relayout();
}

void PLApp::_render_note(const std::optional<VerdictNote>& note) {
  // Made only while there is a line to show: an empty one would still take a line's height.
  if (!note) {
    if (lbl_note_) {
      verdict_card_->destroy(*lbl_note_);
      lbl_note_ = nullptr;
      root.relayout();
    }
    return;
  }
  const bool made = !lbl_note_;
  if (made) {
    lbl_note_ = &verdict_card_->add<deck::Label>("", deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                                      .font = deck::ui_font(10),
                                                                      .wraplength = px(740),
                                                                      .anchor = deck::Anchor::w});
    verdict_card_->pack(*lbl_note_, {.side = deck::Side::top,
                                     .fill = deck::Fill::x,
                                     .padx = px(14),
                                     .pady = {0, px(10)},
                                     .anchor = deck::Anchor::w});
  }
  lbl_note_->set_text(note->text);
  lbl_note_->set_fg(note->warning ? deck::WARN : deck::TEXT_DIM);
  if (made) root.relayout();
}

void PLApp::_render_rows(const std::vector<StatusRow>& wanted) {
  std::vector<bool> busy_rows;
  for (const StatusRow& r : wanted) busy_rows.push_back(r.busy);
  // Rows are remade only when their number changes or a row turns to the busy light or
  // back; otherwise their labels take the new texts and colours, which spares creating a
  // dozen windows on every refresh.
  const bool remade = row_busy_ != busy_rows;
  // New rows move everything under them (the first reading turns one row into six): that
  // layout is made at once and drawn once, whole, never a frame of controls half-way moved.
  std::optional<deck::DrawingPaused> paused;
  if (remade) {
    paused.emplace(*view_);
    rows->clear();
    row_labels_.clear();
    const deck::Font symbol_font = deck::ui_font(12, true);
    // The light sits where the symbol would, in a column as wide as the symbol's.
    const int symbol_w = 2 * deck::metrics(symbol_font).zero;
    for (size_t i = 0; i < wanted.size(); ++i) {
      deck::Frame& line = rows->add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
      rows->pack(line,
                 deck::PackOpts{.side = deck::Side::top, .fill = deck::Fill::x, .pady = px(1)});
      if (busy_rows[i]) {
        deck::Dot& light = line.add<deck::Dot>();
        light.set(deck::DotState::busy);
        const int room = std::max(0, symbol_w - light.measure().w);
        line.pack(light,
                  deck::PackOpts{.side = deck::Side::left, .padx = {room / 2, room - room / 2}});
      }
      deck::Label& symbol =
          line.add<deck::Mark>("", deck::LabelStyle{.fg = deck::TEXT,
                                                    .font = symbol_font,
                                                    .width = busy_rows[i] ? 0 : 2,
                                                    .anchor = deck::Anchor::center});
      line.pack(symbol, deck::PackOpts{.side = deck::Side::left});
      deck::Label& title = line.add<deck::Label>(
          "",
          deck::LabelStyle{
              .fg = deck::TEXT, .font = deck::ui_font(11), .width = 13, .anchor = deck::Anchor::w});
      line.pack(title, deck::PackOpts{.side = deck::Side::left});
      deck::Label& detail = line.add<deck::Label>("", deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                                       .font = deck::ui_font(10),
                                                                       .wraplength = px(560),
                                                                       .anchor = deck::Anchor::w});
      line.pack(detail, deck::PackOpts{.side = deck::Side::left,
                                       .fill = deck::Fill::x,
                                       .expand = true,
                                       .anchor = deck::Anchor::w});
      row_labels_.push_back({&symbol, &title, &detail});
    }
    row_busy_ = busy_rows;
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    const StatusRow& r = wanted[i];
    auto [symbol, title, detail] = row_labels_[i];
    symbol->set_text(r.symbol);
    symbol->set_fg(r.colour);
    title->set_text(r.title);
    detail->set_text(r.detail);
    detail->set_fg(r.symbol == "⚠" ? deck::WARN : deck::TEXT_DIM);
  }
  if (remade) root.relayout();
}

void PLApp::_zoom(double delta) {
  // The window grows with A+ and shrinks back with A-, never below its size before the
  // first step: the size the parent chose.
  if (!size_before_zoom_) {
    RECT rc{};
    ::GetWindowRect(root.hwnd(), &rc);
    size_before_zoom_ = deck::Size{rc.right - rc.left, rc.bottom - rc.top};
  }
  if (!deck::bump_zoom(delta)) return;
  // A zoom by keyboard keeps the focus on its button, which the rebuild makes anew.
  const auto had_focus = [](const deck::Btn* b) { return b && ::GetFocus() == b->hwnd(); };
  const int focused = had_focus(zoom_buttons_[0]) ? 0 : had_focus(zoom_buttons_[1]) ? 1 : -1;
  {
    // One redraw of the finished body: no frame shows the old layout and the new one mixed.
    // The window itself goes on drawing, so that its frame and the room it gains are drawn
    // as it grows, not left black.
    const deck::DrawingPaused paused(*view_);
    _build_body();
    deck::fit_to_content(root, *size_before_zoom_);
    root.relayout();
  }
  if (focused >= 0) ::SetFocus(zoom_buttons_[size_t(focused)]->hwnd());
}

void PLApp::_follow_screen() {
  if (!root.alive()) return;
  // Not under a handler that waits in a box or a dialog: it holds widgets of the body.
  if (handling_ > 0) {
    rescale_asked_ = true;
    return;
  }
  const deck::ScaleScope scaled(root.screen());
  // The parent's own size, kept for the zoom, was in the old screen's pixels.
  size_before_zoom_.reset();
  const ScreenFit least = least_size(deck::screen_area(root.hwnd()).h);
  root.set_min_size(least.min_w, least.min_h);
  // One redraw of the finished body, as for a zoom step.
  const deck::DrawingPaused paused(*view_);
  _build_body();
  root.relayout();
}

std::string PLApp::_user() {
  const std::string name = pl::os::account_name();
  return name.empty() ? "?" : name;
}

// ---- refresh, jobs and the pump --------------------------------------------------------

void PLApp::_tick() {
  if (!root.alive()) return;
  // Scheduled first, so that a refresh that fails to start does not end the cycle.
  _tick_job = deck::after(TICK_MS, [this] { _tick(); });
  if (!busy) refresh();
}

void PLApp::refresh() {
  if (refreshing_->exchange(true)) return;  // the last reading is still under way
  try {
    // The thread holds its own queue, runner and flag: it may outlive the window.
    std::thread([q = q, run = run, seams = seams_, zone = pl::zone_of(cfg), flag = refreshing_,
                 seen = jobs_seen_] {
      Message m = reading(run, seams, zone, seen);
      // Free before it is posted: whoever handles it may start the next reading at once.
      flag->store(false);
      q->post(std::move(m));
    }).detach();
  } catch (...) {
    refreshing_->store(false);
    throw;
  }
}

void PLApp::_rows_wait(JobKind kind) {
  const Waiting w = job_waits(kind, cfg, st, now_());
  // A row still waiting for the last job's reading waits on.
  waiting_ = {.guard = waiting_.guard || w.guard,
              .environment = waiting_.environment || w.environment,
              .network = waiting_.network || w.network,
              .notices = waiting_.notices || w.notices};
}

void PLApp::_work(Job fn) {
  ++jobs_seen_;
  _set_busy(true);
  if (job_.joinable()) job_.join();  // it posted done, its last act: it has ended
  try {
    job_ = std::thread([q = q, fn = std::move(fn)] { run_job(*q, fn); });
  } catch (...) {
    _set_busy(false);
    throw;
  }
}

void PLApp::_handle(const Message& m) {
  switch (m.kind) {
    case Message::Kind::log:
      if (log) log->write(m.text, tone_of(m.tag));
      break;
    case Message::Kind::status:
      // A reading from before a job's end would show the system half-changed, warnings and
      // all; the rows keep what they show until a reading from after it comes in.
      if (busy || m.jobs_seen != jobs_seen_) {
        if (!busy) refresh();  // this one held the place of the reading after the job
        break;
      }
      st = m.snapshot;
      waiting_ = {};
      _follow_accounts();
      _render();
      break;
    case Message::Kind::done:
    case Message::Kind::failed:
      _job_ended(m.kind == Message::Kind::done);
      break;
  }
}

void PLApp::_job_ended(bool ok) {
  ++jobs_seen_;
  _set_busy(false);
  if (!ok) guard_started_ = 0;  // the failed job may have left the guard unstarted
  if (std::exchange(close_after_save_, false) && ok) {
    _close_now();
    return;
  }
  if (auto_) {
    // Kept, so that closing cancels it: it calls into this window.
    if (refresh_job_) deck::cancel(*refresh_job_);
    refresh_job_ = deck::after(AFTER_JOB_MS, [this] { refresh(); });
  }
}

void PLApp::_pump() {
  if (!root.alive()) return;
  // From a timer, outside the window's messages: what it redraws is sized for its screen.
  const deck::ScaleScope scaled(root.screen());
  // Scheduled first: a message whose handling fails leaves the rest for the next pass.
  _pump_job = deck::after(PUMP_MS, [this] { _pump(); });
  // A message may close the window: the rest has nothing left to go to. A job's lines come
  // in bursts; each pass takes only what fits in a frame or two, and the rest come soon
  // after, so that the window never stops answering.
  const auto until = std::chrono::steady_clock::now() + PUMP_BUDGET;
  while (root.alive()) {
    std::optional<Message> m = q->take();
    if (!m) break;
    _handle(*m);
    if (std::chrono::steady_clock::now() >= until) {
      if (_pump_job) deck::cancel(*_pump_job);
      _pump_job = deck::after(0, [this] { _pump(); });
      break;
    }
  }
}

void PLApp::_stop_jobs() {
  for (auto* job : {&_pump_job, &_tick_job, &refresh_job_})
    if (*job) deck::cancel(**job), job->reset();
}

void PLApp::_set_busy(bool v) {
  busy = v;
  for (auto& [key, b] : btns) b->set_enabled(!v);
  for (auto& [key, b] : account_btns_) b->set_enabled(!v);
}

void PLApp::_on_close() {
  if (handling_ > 0) {
    close_asked_ = true;
    return;
  }
  if (busy) {
    log->write("還在處理中，請等它跑完再關。", deck::Tone::warn);
    return;
  }
  if (_week_edited()) {
    const std::optional<bool> save =
        deck::dialogs().ask_yes_no_cancel(root.hwnd(), "儲存時段", "時段還沒儲存，要先儲存嗎？");
    if (!save) return;
    if (*save) {
      save_week();
      // A refused slot starts no job: the window stays with the rows to fix.
      close_after_save_ = busy;
      return;
    }
  }
  _close_now();
}

void PLApp::_close_now() {
  _stop_jobs();
  // The log's windows are the panel's: they go with it.
  log_window_.reset();
  notices_window_.reset();
  // Gone from the screen at once; a status reading still under way ends on its own thread.
  root.withdraw();
  _drop_body();
  root.destroy_window();
}

bool PLApp::_week_edited() const {
  if (unread_) return false;
  const pl::Config shown = pl::rules_of(cfg, chosen_);
  for (size_t i = 0; i < ent.size(); ++i)
    if (ent[i]->text() != pl::day_text(shown.week[i])) return true;
  for (size_t i = 0; i < day_limits_.size(); ++i)
    if (day_limits_[i]->text() != pl::limit_text(shown.daily_minutes[i])) return true;
  return false;
}

void PLApp::report_error(const std::exception_ptr& e) {
  if (log && root.alive()) log->write("✘ 出了沒預料到的錯：" + pl::error_text(e), deck::Tone::err);
}

void PLApp::_startup() {
  if (!auto_ || !cfg.enabled) return;
  const fs::path copy = pl::svc_exe_path();
  std::error_code ec;
  if (!fs::exists(copy, ec) || _same_file(pl::os::program_path(), copy)) return;
  log->write("背景守護是舊版本，自動換成這一版 …", deck::Tone::cmd);
  // Settings enabled by a version that recorded no zone get the computer's zone with the
  // new guard, as enabling gives it.
  const bool record_zone = !cfg.zone;
  if (record_zone) cfg.zone = pl::os::TimeZone(pl::os::time_zone().key);
  _rows_wait(JobKind::install);
  _work([c = cfg, record_zone, run = run, seams = seams_](const pl::LogSink& log) {
    pl::install_from(own_program(), log, run, seams);
    if (record_zone) pl::save_cfg(c);
  });
}

}  // namespace pelarin
