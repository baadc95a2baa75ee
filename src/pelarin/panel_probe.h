// The control panel as the self-check and the tests see it: its state read-only, the widgets
// a parent reads and types into, and the two things they do beyond the parent's buttons.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pelarin/main_window.h"

namespace pelarin {

class PanelProbe {
 public:
  explicit PanelProbe(PLApp& app) : app_(app) {}

  const pl::Config& cfg() const { return app_.cfg; }
  const Status& st() const { return app_.st; }
  bool busy() const { return app_.busy; }
  // Any of the pump, the tick and the refresh after a job still scheduled.
  bool timers_pending() const { return app_._pump_job || app_._tick_job || app_.refresh_job_; }

  deck::Btn& button(PanelButton name) const { return *app_.btns.at(name); }
  const std::map<PanelButton, deck::Btn*>& buttons() const { return app_.btns; }
  // The day rows' fields, Monday first.
  const std::vector<deck::Entry*>& days() const { return app_.ent; }
  const std::vector<deck::Entry*>& day_limits() const { return app_.day_limits_; }
  deck::Label& verdict() const { return *app_.lbl_verdict; }
  // The account row's buttons by their texts: the choices, the forget buttons, the kinds.
  deck::Btn* account_button(const std::string& text) const {
    for (const auto& [key, b] : app_.account_btns_)
      if (b->text() == text) return b;
    return nullptr;
  }
  const std::vector<std::pair<std::string, deck::Btn*>>& account_buttons() const {
    return app_.account_btns_;
  }
  // The line in place of the week table; none while the table shows.
  const deck::Label* rules_line() const { return app_.rules_line_; }
  const std::optional<std::string>& chosen() const { return app_.chosen_; }
  // Each status row's symbol, title and detail.
  const std::vector<std::array<deck::Label*, 3>>& rows() const { return app_.row_labels_; }
  deck::LogBox& output() const { return *app_.log; }
  const deck::BarChart& week() const { return *app_.week_; }
  // Made anew by every zoom step that changes the scale.
  const deck::Frame* body() const { return app_.body; }
  // The event log's and the notices' own windows; none before their button was pressed.
  LogWindow* log_window() const { return app_.log_window_.get(); }
  LogWindow* notices_window() const { return app_.notices_window_.get(); }
  deck::ScrollView& view() const { return *app_.view_; }

  // What a reading of the system delivers: the snapshot becomes the status, then a redraw.
  void show(const StatusSnapshot& s) {
    app_._handle({.kind = Message::Kind::status,
                  .text = {},
                  .tag = pl::Tag::none,
                  .snapshot = s,
                  .jobs_seen = app_.jobs_seen_});
  }
  // As A+ or A- would, by ZOOM_STEP or any other step.
  void zoom(double delta) { app_._zoom(delta); }

 private:
  PLApp& app_;
};

}  // namespace pelarin
