// A small strict XML reader, enough for a task definition: declaration, comments, elements
// with attributes, text with entity and character references. Anything else is malformed.
// Pure, so that the simulated schtasks and the native tests read definitions alike.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pl::test {

struct XmlNode {
  std::string path;  // "Task/Settings/Priority"
  std::map<std::string, std::string> attrs;
  std::string text;  // leaf text with references resolved; empty for containers
  bool container = false;
  int line = 0, col = 0;  // of the '<' that opens the element
};

// what() is "(line,col):why", the position as schtasks reports it.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlReader {
 public:
  explicit XmlReader(std::string text) : s_(std::move(text)) {}

  // The attributes of the leading "<?xml ...?>".
  std::map<std::string, std::string> declaration();
  // Every element after the declaration in document order, each once, nested ones included.
  std::vector<XmlNode> elements();

 private:
  [[noreturn]] static void fail(const std::string& what) { throw XmlError(what); }
  bool at_end() const { return i_ >= s_.size(); }
  std::pair<int, int> line_col() const;
  std::string where() const;
  void skip_space();
  void skip_misc();
  std::string name();
  std::string resolve(std::string_view raw);
  std::map<std::string, std::string> attributes();
  void element(const std::string& parent, std::vector<XmlNode>& nodes);

  std::string s_;
  std::size_t i_ = 0;
};

}  // namespace pl::test
