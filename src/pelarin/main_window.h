// The control panel's one window: status, week editor, buttons and output box, with the
// work queue that carries results from worker threads back to the GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deck_ui/controls.h"
#include "deck_ui/events.h"
#include "pelarin/core/account_choice.h"
#include "pelarin/core/status.h"
#include "pelarin/log_window.h"
#include "pelarin/startup.h"
#include "pl_core/pl_core.h"

namespace pelarin {

// One message from a worker thread to the GUI thread.
struct Message {
  // done ends every job; failed ends one that stopped on an error.
  enum class Kind { log, status, done, failed } kind;
  std::string text;
  pl::Tag tag = pl::Tag::none;
  StatusSnapshot snapshot;
  // status: the count of job starts and ends when the reading began; one taken while a job
  // changed the system describes a system half-way through that change.
  std::uint64_t jobs_seen = 0;
};

// First in, first out; worker threads post, only the GUI thread takes.
class WorkQueue {
 public:
  void post(Message m);
  std::optional<Message> take();

 private:
  std::mutex mu_;
  std::deque<Message> items_;
};

using Job = std::function<void(const pl::LogSink& log)>;

// The panel's buttons that busy jobs disable, by name; the zoom buttons stay usable.
enum class PanelButton {
  toggle,
  block,
  allow,
  extra,  // "今天多給"
  resume,
  save,
  copy_weekdays,
  copy_weekend,
  password,
  show_log,
  notices,
  remove,
  sign_out,  // while an account switched away from keeps the internet shut
};

// The wall clock the panel reads, in seconds since the epoch.
using Clock = std::function<double()>;

class PLApp {
 public:
  // seams: the rest of the system, the runner's record unless given; its clock is the
  // panel's, and its elevation tells whether the settings may be out of reach.
  explicit PLApp(deck::Window& root, pl::CommandRunner run = pl::run_cmd, bool auto_ = true,
                 std::optional<pl::Seams> seams = std::nullopt);
  ~PLApp();
  PLApp(const PLApp&) = delete;
  PLApp& operator=(const PLApp&) = delete;

  // The parent's actions, as the buttons run them.
  void toggle();
  void block_now();
  void temp_allow();
  // Minutes on top of today's limit of the rules the panel shows, for today only.
  void give_extra_today();
  void resume();
  void save_week();
  void copy_day(int source, const std::vector<int>& targets);
  void set_password();
  void show_log();
  void show_notices();  // what to look at, from the last reading
  void remove();
  // The account row: whose rules the week editor shows (none: the general week), what the
  // chosen account goes by, and forgetting an account that is no longer on the computer.
  void choose_account(const std::optional<std::string>& sid);
  void set_account_kind(RulesKind kind);
  void forget_account(const std::string& sid);
  // Signs out the account that the status display offers to, after asking.
  void sign_out_away();
  // Reads the system's state on a worker thread; the snapshot comes back through the queue.
  void refresh();
  // An error that a handler let out, as a line in the output box; the panel goes on.
  void report_error(const std::exception_ptr& e);

 private:
  // The self-check and the tests read the window through it.
  friend class PanelProbe;

  deck::Window& root;
  pl::CommandRunner run;
  bool auto_;
  pl::Seams seams_;
  Clock now_;
  bool admin_;
  // Set when the settings could not be read (no administrator rights): nothing is saved.
  bool unread_ = false;
  // Set when the file was damaged and the last sound settings were read in its place.
  bool kept_ = false;
  // Set when someone else made the data folder: the settings are the defaults.
  bool foreign_ = false;
  std::shared_ptr<WorkQueue> q = std::make_shared<WorkQueue>();
  bool busy = false;
  pl::Config cfg;
  // The account whose rules the week table, the limits, "今天上網" and the chart show, by
  // SID; none: the general week.
  std::optional<std::string> chosen_;
  // The computer's accounts as a reading last listed them; none until one could.
  std::optional<std::vector<pl::os::LocalAccount>> listed_;
  std::vector<AccountChoice> choices_;  // as the account row shows them
  deck::Frame* week_area_ = nullptr;    // the account row, then the week table or its line
  // The account row's buttons, each by what it stands for ("choose:SID", "kind:N",
  // "forget:SID"), so that the focus finds its button again when the row is made anew.
  std::vector<std::pair<std::string, deck::Btn*>> account_btns_;
  deck::Label* rules_line_ = nullptr;  // in place of the table, for an account without one
  Status st;
  deck::Frame* body = nullptr;
  deck::LogBox* log = nullptr;
  std::map<PanelButton, deck::Btn*> btns;
  std::vector<deck::Entry*> ent;
  std::vector<deck::Entry*> day_limits_;  // each day's "每天最多", beside its slots
  deck::Label* lbl_verdict = nullptr;
  deck::Frame* verdict_card_ = nullptr;
  deck::Label* lbl_note_ = nullptr;  // the line under the verdict, while there is one
  deck::Frame* rows = nullptr;
  deck::BarChart* week_ = nullptr;        // the last seven days' use
  deck::Frame* actions_ = nullptr;        // the grid of the main buttons
  deck::Label* lbl_scope_ = nullptr;      // over the overrides, while accounts are in use
  deck::Frame* sign_out_line_ = nullptr;  // the offer to sign an account out, while there is one
  std::optional<SignOutOffer> offer_;     // what that line shows
  std::optional<deck::TimerId> _pump_job, _tick_job;
  std::optional<deck::TimerId> refresh_job_;  // the refresh that follows a job
  double guard_started_ = 0;                  // when this panel last started the guard; 0 for never
  deck::Frame* footer_ = nullptr;             // holds the account and the zoom buttons
  deck::ScrollView* view_ = nullptr;          // holds the body
  std::array<deck::Btn*, 2> zoom_buttons_{};  // A- and A+
  std::optional<deck::Size> size_before_zoom_;           // the window's outer size then
  std::vector<std::array<deck::Label*, 3>> row_labels_;  // symbol, title, detail per row
  std::vector<bool> row_busy_;                           // which rows show the busy light
  // The running or last job; joined before the next one and when the window goes, so that
  // no job outlives the runner and the data folder it was given.
  std::thread job_;
  // Set while a refresh thread runs: a tool that hangs until its time-out must not pile up
  // a new thread at every tick.
  std::shared_ptr<std::atomic<bool>> refreshing_ = std::make_shared<std::atomic<bool>>(false);
  // Jobs started plus jobs ended: a reading counts only when it began after the last of both.
  std::uint64_t jobs_seen_ = 0;
  // The rows that a job changed, until a reading from after it comes in.
  Waiting waiting_;
  // Set when closing saves first: the window goes once that save has succeeded.
  bool close_after_save_ = false;
  int handling_ = 0;            // button handlers under way, a dialog's loop inside one
  bool close_asked_ = false;    // a close that came during one, asked again when it ends
  bool rescale_asked_ = false;  // a change of screen during one, followed when it ends
  // The event log's window and the notices' one, once opened; they go with the panel.
  std::unique_ptr<LogWindow> log_window_, notices_window_;

  // Builds the body's widgets, and drops them: the one place each, so that no pointer
  // outlives its widget.
  void _build_body();
  void _drop_body();
  void _render();
  void _render_rows(const std::vector<StatusRow>& wanted);
  void _render_note(const std::optional<VerdictNote>& note);
  void _render_scope(const std::string& scope);
  void _render_sign_out(const std::optional<SignOutOffer>& offer);
  std::vector<StatusRow> _status_rows() const;
  pl::Verdict _verdict() const;  // the status sentence now, by the last reading
  std::string _toggle_text() const;
  void _zoom(double delta);
  // The window is on a screen of another density now: the body is made again for it.
  void _follow_screen();
  static std::string _user();
  void _tick();
  void _startup();
  // The rows that a job of the kind may change, about to start on `cfg` as it now is: they
  // wait for a reading from after it.
  void _rows_wait(JobKind kind);
  void _work(Job fn);
  void _pump();
  void _stop_jobs();
  void _set_busy(bool v);
  void _on_close();
  // Day rows whose text differs from the saved week.
  bool _week_edited() const;
  // notes: lines for the output box after msg, not for the event log.
  void _save_and_apply(const std::string& msg, const std::vector<std::string>& notes = {});
  bool _need_enabled(const std::string& title);
  // Says so and is true when the settings were never read, so nothing may be saved.
  bool _refuse_unread();
  void _load();
  // At opening, while the system's zone is not the recorded one: asks whether to take it.
  void _ask_zone();
  std::string _read_week();
  void _handle(const Message& m);
  void _job_ended(bool ok);
  void _close_now();
  // Opens the window, or brings the open one to the front, showing the log as it is now.
  void _open_log_window(std::unique_ptr<LogWindow>& w, LogShown shown);
  void _build_header(deck::Frame& b);
  void _build_footer(deck::Frame& b);
  void _build_tools(deck::Frame& b);
  void _build_week(deck::Frame& b);
  void _fill_week_area();
  void _build_accounts(deck::Frame& area);
  void _build_table(deck::Frame& area);
  // The week area made anew for chosen_ and the configuration as they are now: typed text
  // kept when the same table comes back, the focus on the same control.
  void _show_chosen(bool keep_typed);
  // A reading's account list: the row follows when what it shows has changed.
  void _follow_accounts();
  std::optional<AccountChoice> _chosen() const;
  void _build_actions(deck::Frame& b);
  void _build_status(deck::Frame& b);
  // A widget's action, run so that a close during it waits until it is done.
  std::function<void()> _handler(std::function<void()> action);
  deck::Btn& _button(deck::Container& parent, std::optional<PanelButton> name,
                     const std::string& text, const deck::BtnStyle& style,
                     std::function<void()> action);
};

// The zoom at which the design height fits a screen of the given height, and the
// window's minimum size there; pure arithmetic, used at construction.
struct ScreenFit {
  int min_w, min_h;
};
ScreenFit fit_to_screen(int screen_h);

}  // namespace pelarin
