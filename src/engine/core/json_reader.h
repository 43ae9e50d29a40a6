#pragma once
// JSON from files and the network with a bound on nesting. nlohmann's parser
// itself does not recurse, but copying, comparing and walking a document do:
// a document nested thousands deep would overflow the stack there. Parse
// errors (including numbers out of range, which nlohmann reports as
// out_of_range) come back as text with the line and column they were found at.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tr {

struct JsonReadOptions {
  int maxDepth = 64;            // arrays and objects nested inside each other
  bool allowComments = false;   // // and /* */ comments
};

struct JsonReadError {
  std::string message;  // without a position
  int line = 0;         // 1-based; 0 when the error has no position (too deep)
  int column = 0;
  // "line:col: message", or the message alone without a position.
  std::string Describe() const;
  // "file:line:col: message", or "file: message".
  std::string DescribeIn(const std::string& file) const;
};

// Parses `text` into `out`. On failure `out` is left null and `error` says why.
bool ReadJson(std::string_view text, nlohmann::json& out, JsonReadError& error, const JsonReadOptions& options = {});

}  // namespace tr
