#include "support/xml_reader.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <tuple>

#include "base/utf.h"

namespace pl::test {

std::map<std::string, std::string> XmlReader::declaration() {
  if (s_.compare(0, 5, "<?xml") != 0) fail("(1,1):the XML declaration is missing");
  i_ = 5;
  auto attrs = attributes();
  if (s_.compare(i_, 2, "?>") != 0) fail(where() + "the XML declaration is not closed");
  i_ += 2;
  return attrs;
}

std::vector<XmlNode> XmlReader::elements() {
  std::vector<XmlNode> nodes;
  skip_misc();
  if (at_end() || s_[i_] != '<') fail(where() + "no root element");
  element("", nodes);
  skip_misc();
  if (!at_end()) fail(where() + "content after the root element");
  return nodes;
}

// Columns count characters, not bytes.
std::pair<int, int> XmlReader::line_col() const {
  int line = 1, col = 1;
  for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
    if (s_[k] == '\n') {
      ++line;
      col = 1;
    } else if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) {
      ++col;
    }
  }
  return {line, col};
}

std::string XmlReader::where() const {
  const auto [line, col] = line_col();
  // Appended piece by piece: "(" + std::to_string(...) draws a false -Wrestrict from GCC 12.
  std::string out = "(";
  out += std::to_string(line);
  out += ",";
  out += std::to_string(col);
  return out + "):";
}

void XmlReader::skip_space() {
  while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
}

void XmlReader::skip_misc() {
  for (;;) {
    skip_space();
    if (s_.compare(i_, 4, "<!--") != 0) return;
    const std::size_t end = s_.find("-->", i_ + 4);
    if (end == std::string::npos) fail(where() + "unterminated comment");
    i_ = end + 3;
  }
}

std::string XmlReader::name() {
  const std::size_t start = i_;
  while (!at_end() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                       s_[i_] == ':' || s_[i_] == '-' || s_[i_] == '.'))
    ++i_;
  if (i_ == start) fail(where() + "a name was expected");
  return s_.substr(start, i_ - start);
}

std::string XmlReader::resolve(std::string_view raw) {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] != '&') {
      out += raw[k];
      continue;
    }
    const std::size_t semi = raw.find(';', k);
    if (semi == std::string::npos) fail(where() + "a bare '&' in text");
    const std::string_view ref = raw.substr(k + 1, semi - k - 1);
    if (auto it = named.find(ref); it != named.end()) {
      out += it->second;
    } else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        fail(where() + "unknown entity &" + std::string(ref) + ";");
      out += base::utf8_encode(std::u32string(1, char32_t(cp)));
    } else {
      fail(where() + "unknown entity &" + std::string(ref) + ";");
    }
    k = semi;
  }
  return out;
}

std::map<std::string, std::string> XmlReader::attributes() {
  std::map<std::string, std::string> attrs;
  for (;;) {
    skip_space();
    if (at_end() || s_[i_] == '>' || s_[i_] == '/' || s_[i_] == '?') return attrs;
    const std::string key = name();
    skip_space();
    if (at_end() || s_[i_] != '=') fail(where() + "'=' expected after " + key);
    ++i_;
    skip_space();
    const char quote = at_end() ? '\0' : s_[i_];
    if (quote != '"' && quote != '\'') fail(where() + "a quoted value expected for " + key);
    const std::size_t end = s_.find(quote, i_ + 1);
    if (end == std::string::npos) fail(where() + "unterminated value of " + key);
    if (attrs.count(key)) fail(where() + "attribute " + key + " given twice");
    attrs[key] = resolve(std::string_view(s_).substr(i_ + 1, end - i_ - 1));
    i_ = end + 1;
  }
}

void XmlReader::element(const std::string& parent, std::vector<XmlNode>& nodes) {
  const std::string pos = where();
  XmlNode node;
  std::tie(node.line, node.col) = line_col();
  ++i_;  // '<'
  const std::string tag = name();
  node.path = parent.empty() ? tag : parent + "/" + tag;
  node.attrs = attributes();
  const std::size_t index = nodes.size();
  nodes.push_back(node);
  if (s_.compare(i_, 2, "/>") == 0) {
    i_ += 2;
    return;
  }
  if (at_end() || s_[i_] != '>') fail(where() + "'>' expected in <" + tag + ">");
  ++i_;
  std::string text;
  bool children = false;
  for (;;) {
    const std::size_t lt = s_.find('<', i_);
    if (lt == std::string::npos) fail(where() + "<" + tag + "> is not closed");
    text += s_.substr(i_, lt - i_);
    i_ = lt;
    if (s_.compare(i_, 4, "<!--") == 0) {
      skip_misc();
    } else if (s_.compare(i_, 2, "</") == 0) {
      i_ += 2;
      if (name() != tag) fail(where() + "</" + tag + "> expected");
      skip_space();
      if (at_end() || s_[i_] != '>') fail(where() + "'>' expected in </" + tag + ">");
      ++i_;
      break;
    } else {
      children = true;
      element(node.path, nodes);
    }
  }
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (children && !blank) fail(pos + tag + " mixes text and elements");
  nodes[index].container = children;
  if (!children) nodes[index].text = resolve(text);
}

}  // namespace pl::test
