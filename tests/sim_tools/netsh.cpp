// Simulated netsh: the firewall context's show, add, delete and set of rules by name,
// kept in the simulated system's state.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <cstring>
#include <optional>

#include "sim_state.h"

namespace {

using sim::Reply;
using sim::Rule;
using sim::State;

constexpr char NO_MATCH[] = "No rules match the specified criteria.\r\n";
constexpr char SERVICE_DOWN[] =
    "An error occurred while attempting to contact the Windows Defender Firewall service. "
    "Make sure that the service is running and try your request again.\r\n";

Reply invalid(std::string_view what) {
  return {1, "A specified value is not valid.\r\n" + std::string(what) +
                 "\r\nType \"netsh advfirewall firewall /?\" for usage.\r\n"};
}

// "key=value" items, keys lower-cased; nullopt when an item has no "=".
using Items = std::vector<std::pair<std::string, std::string>>;
std::optional<Items> split_items(const std::vector<std::string>& args, size_t from, size_t to) {
  Items items;
  for (size_t i = from; i < to; ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    items.emplace_back(sim::lower(args[i].substr(0, eq)), args[i].substr(eq + 1));
  }
  return items;
}

struct Address {
  int family = 0;
  std::array<unsigned char, 16> bytes{};
  bool operator<=(const Address& o) const { return std::memcmp(bytes.data(), o.bytes.data(), 16) <= 0; }
};

std::optional<Address> parse_address(const std::string& text) {
  Address a;
  const std::wstring w = sim::widen(text);
  if (::InetPtonW(AF_INET, w.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (::InetPtonW(AF_INET6, w.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET6;
    return a;
  }
  return std::nullopt;
}

// One remote-address item as the firewall accepts it: a keyword, an address, a subnet
// "address/bits" or a range "first-last" of one family in ascending order.
bool valid_address_item(const std::string& item) {
  static const std::array<std::string_view, 6> keywords = {
      "any", "localsubnet", "dns", "dhcp", "wins", "defaultgateway"};
  for (std::string_view k : keywords)
    if (sim::iequals(item, k)) return true;
  if (const size_t slash = item.find('/'); slash != std::string::npos) {
    const auto a = parse_address(item.substr(0, slash));
    const std::string bits = item.substr(slash + 1);
    if (!a || bits.empty() || bits.size() > 3 ||
        bits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    return std::stoi(bits) <= (a->family == AF_INET ? 32 : 128);
  }
  if (const size_t dash = item.find('-'); dash != std::string::npos) {
    const auto first = parse_address(item.substr(0, dash));
    const auto last = parse_address(item.substr(dash + 1));
    return first && last && first->family == last->family && *first <= *last;
  }
  return parse_address(item).has_value();
}

bool valid_remoteip(const std::string& list) {
  if (list.empty()) return false;
  size_t count = 0;
  bool any = false;
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma - start);
    if (!valid_address_item(item)) return false;
    any = any || sim::iequals(item, "any");
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !any || count == 1;
}

bool valid_profile(const std::string& value) {
  if (sim::iequals(value, "any")) return true;
  for (size_t start = 0;;) {
    const size_t comma = value.find(',', start);
    const std::string p = sim::lower(value.substr(start, comma - start));
    if (p != "public" && p != "private" && p != "domain") return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Applies one property; an unknown key or a value the firewall refuses gives the error.
std::optional<Reply> set_property(Rule& r, const std::string& key, const std::string& value) {
  const std::string v = sim::lower(value);
  if (key == "name" && !value.empty() && !sim::iequals(value, "all")) {
    r.name = value;
  } else if (key == "dir" && (v == "in" || v == "out")) {
    r.dir = v;
  } else if (key == "action" && (v == "allow" || v == "block" || v == "bypass")) {
    r.action = v;
  } else if (key == "enable" && (v == "yes" || v == "no")) {
    r.enabled = v == "yes";
  } else if (key == "profile" && valid_profile(value)) {
    r.profile = v;
  } else if (key == "remoteip" && valid_remoteip(value)) {
    r.remoteip = value;
  } else if (key == "description") {
    r.description = value;
  } else {
    return invalid(key + "=" + value);
  }
  return std::nullopt;
}

// The rules that a name (and optionally a direction) selects.
struct Filter {
  std::string name, dir;
  bool matches(const Rule& r) const {
    return r.name == name && (dir.empty() || sim::iequals(r.dir, dir));
  }
};

std::optional<Filter> parse_filter(const Items& items) {
  Filter f;
  for (const auto& [key, value] : items) {
    if (key == "name") f.name = value;
    else if (key == "dir") f.dir = value;
    else return std::nullopt;
  }
  if (f.name.empty()) return std::nullopt;
  return f;
}

std::string profiles_text(const std::string& profile) {
  if (profile == "any") return "Domain,Private,Public";
  std::string out;
  for (std::string_view p : {"domain", "private", "public"}) {
    if (profile.find(p) == std::string::npos) continue;
    if (!out.empty()) out += ",";
    out += char(p[0] - 32);
    out += p.substr(1);
  }
  return out;
}

std::string field(std::string_view label, std::string_view value) {
  std::string line(label);
  line.resize(38, ' ');
  return line + std::string(value) + "\r\n";
}

std::string capitalised(std::string s) {
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

Reply show(const State& state, const Filter& f) {
  std::string out;
  for (const Rule& r : state.rules) {
    if (!f.matches(r)) continue;
    out += "\r\n" + field("Rule Name:", r.name) + std::string(70, '-') + "\r\n";
    out += field("Enabled:", r.enabled ? "Yes" : "No");
    out += field("Direction:", capitalised(r.dir));
    out += field("Profiles:", profiles_text(r.profile));
    out += field("Grouping:", "");
    out += field("LocalIP:", "Any");
    out += field("RemoteIP:", sim::iequals(r.remoteip, "any") ? "Any" : r.remoteip);
    out += field("Protocol:", "Any");
    out += field("Edge traversal:", "No");
    out += field("Action:", capitalised(r.action));
  }
  if (out.empty()) return {1, NO_MATCH};
  return {0, out + "Ok.\r\n\r\n"};
}

Reply add(State& state, const Items& items) {
  Rule r;
  for (const auto& [key, value] : items)
    if (auto error = set_property(r, key, value)) return *error;
  if (r.name.empty() || r.action.empty()) return invalid("name= and action= are required");
  state.rules.push_back(r);
  return {0, "Ok.\r\n\r\n"};
}

Reply remove(State& state, const Filter& f) {
  const size_t before = state.rules.size();
  std::erase_if(state.rules, [&](const Rule& r) { return f.matches(r); });
  const size_t n = before - state.rules.size();
  if (n == 0) return {1, NO_MATCH};
  return {0, "\r\nDeleted " + std::to_string(n) + " rule(s).\r\nOk.\r\n\r\n"};
}

Reply update(State& state, const Filter& f, const Items& changes) {
  Rule scratch;  // every change is checked before any rule takes it
  for (const auto& [key, value] : changes)
    if (auto error = set_property(scratch, key, value)) return *error;
  size_t n = 0;
  for (Rule& r : state.rules) {
    if (!f.matches(r)) continue;
    for (const auto& [key, value] : changes) set_property(r, key, value);
    ++n;
  }
  if (n == 0) return {1, NO_MATCH};
  return {0, "Updated " + std::to_string(n) + " rule(s).\r\nOk.\r\n\r\n"};
}

Reply handle(State& state, const std::vector<std::string>& args) {
  if (args.size() < 4 || !sim::iequals(args[0], "advfirewall") ||
      !sim::iequals(args[1], "firewall") || !sim::iequals(args[3], "rule")) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return {1, "The following command was not found: " + line + ".\r\n"};
  }
  if (!state.firewall_running) return {1, SERVICE_DOWN};
  const std::string verb = sim::lower(args[2]);
  if (verb == "add") {
    const auto items = split_items(args, 4, args.size());
    return items ? add(state, *items) : invalid("add rule");
  }
  if (verb == "set") {
    size_t at_new = 4;
    while (at_new < args.size() && !sim::iequals(args[at_new], "new")) ++at_new;
    const auto filter_items = split_items(args, 4, at_new);
    const auto changes = at_new < args.size() ? split_items(args, at_new + 1, args.size())
                                              : std::nullopt;
    const auto f = filter_items ? parse_filter(*filter_items) : std::nullopt;
    if (!f || !changes || changes->empty()) return invalid("set rule ... new ...");
    return update(state, *f, *changes);
  }
  const auto items = split_items(args, 4, args.size());
  const auto f = items ? parse_filter(*items) : std::nullopt;
  if (!f) return invalid(verb + " rule");
  if (verb == "show") return show(state, *f);
  if (verb == "delete") return remove(state, *f);
  return invalid(verb);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = sim::utf8_args(argc, argv);
  return sim::serve("netsh", args.size() > 2 ? sim::lower(args[2]) : "", args, handle);
}
