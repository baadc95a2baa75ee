#include "pl_core/enforcement/memory_seams.h"

#include <memory>
#include <optional>
#include <string_view>

#include "pl_core/enforcement/guard.h"
#include "pl_core/error.h"
#include "pl_core/policy/config.h"

namespace pl {

namespace {

// The one making of the record; `m` points at the MemorySeams, by pointer or by owner.
template <typename World>
Seams record_over(World m) {
  const auto call = [m](std::string what) {
    m->calls.push_back(what);
    if (what == m->failing) throw Error("拒絕存取。");
  };
  const auto entry = [](std::string_view mode, std::string_view name) {
    return std::string(mode) + " " + std::string(name);
  };
  const Seams real = system_seams();
  return {
      .clock = now_ts,
      .steady = steady_seconds,
      .at_computer = [m] { return m->at_computer; },
      .tell =
          [m](std::string_view, const os::TextFor& text_for, int) {
            bool shown = false;
            for (const os::SessionUser& s : m->sessions.value_or(std::vector<os::SessionUser>{})) {
              if (!s.at_screen) continue;
              m->told.push_back({s.session, text_for(s.sid)});
              shown = true;
            }
            if (shown) return os::Delivery{true, {}};
            m->told.push_back({std::nullopt, text_for("")});
            return os::Delivery{false, "沒有人登入"};
          },
      .claim = [m](std::string_view name) { return m->claimed.emplace(name).second; },
      .safe_mode = [m] { return m->safe_mode; },
      .network_time = [] { return std::optional<double>(); },
      .rights =
          {
              .held = [m](std::string_view sid) { return m->holders.count(std::string(sid)) > 0; },
              .take = [m](std::string_view sid) { m->holders.erase(std::string(sid)); },
              .give = [m](std::string_view sid) { m->holders.insert(std::string(sid)); },
          },
      .services =
          {
              .put =
                  [m, call](const os::ServiceDefinition& service) {
                    call("put " + service.name);
                    m->services[service.name] = service;
                  },
              .stop =
                  [call](std::string_view name) {
                    call("stop " + std::string(name));
                    return true;
                  },
              .remove =
                  [m, call](std::string_view name) {
                    call("remove " + std::string(name));
                    return m->services.erase(std::string(name)) > 0;
                  },
              .exists =
                  [m](std::string_view name) { return m->services.count(std::string(name)) > 0; },
              .put_entry =
                  [m, call, entry](std::string_view mode, std::string_view name) {
                    call("put_entry " + entry(mode, name));
                    m->entries.insert(entry(mode, name));
                  },
              .remove_entry =
                  [m, call, entry](std::string_view mode, std::string_view name) {
                    call("remove_entry " + entry(mode, name));
                    return m->entries.erase(entry(mode, name)) > 0;
                  },
              .entry_exists =
                  [m, entry](std::string_view mode, std::string_view name) {
                    return m->entries.count(entry(mode, name)) > 0;
                  },
              .group = [m](std::string_view name) -> std::optional<std::string> {
                const auto it = m->groups.find(std::string(name));
                if (it == m->groups.end()) return std::nullopt;
                return it->second;
              },
          },
      .task_folders =
          {
              .exists =
                  [m](std::string_view path) { return m->folders.count(std::string(path)) > 0; },
              .remove_empty =
                  [m](std::string_view path) {
                    const auto it = m->folders.find(std::string(path));
                    if (it == m->folders.end()) return true;
                    if (it->second) return false;
                    m->removed.push_back(it->first);
                    m->folders.erase(it);
                    return true;
                  },
          },
      .folder = real.folder,
      .accounts =
          {
              .sign_in =
                  [](std::string_view, std::string_view) {
                    return os::SignInAnswer{os::SignIn::refused, {}};
                  },
              .in_administrators = [](std::string_view) { return std::optional<bool>(); },
              .list = [m] { return m->accounts; },
              .signed_in = [m] { return m->sessions; },
              .sign_out =
                  [m](std::uint32_t session) {
                    m->signed_out.push_back(session);
                    if (m->sessions)
                      std::erase_if(*m->sessions, [session](const os::SessionUser& s) {
                        return s.session == session;
                      });
                  },
          },
      .elevation =
          {
              .is_admin = [] { return true; },
              .run_elevated = [](const std::filesystem::path&, const std::string&,
                                 const std::filesystem::path&) { return false; },
          },
      .firewall = real.firewall,
      .other_admins = real.other_admins,
      .open_to_standard_accounts = real.open_to_standard_accounts,
  };
}

}  // namespace

Seams MemorySeams::seams() {
  return record_over(this);
}

Seams memory_seams() {
  return record_over(std::make_shared<MemorySeams>());
}

}  // namespace pl
