/*
 * Parses JSON text through nlohmann's SAX events and bounds how deep it may nest. ReadJson feeds
 * the events to BoundedBuilder, which hangs values on the innermost open container and ends the
 * parse by returning false. Its flags then tell ReadJson which failure to report, and the byte
 * offset it kept becomes a line and column by rescanning the text. JsonExcerpt goes the other way
 * and renders a value as short text for messages.
 */
#include "engine/core/json_reader.h"

#include "platform/core/reflect.h"

#include <vector>

namespace tr {

namespace {

using nlohmann::json;

std::pair<int, int> LineColumn(std::string_view text, std::size_t byte) {
  int line = 1, col = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

// Drops nlohmann's "[json.exception.x.n] " prefix and its own "parse error at
// line l, column c: " (the position is reported separately).
std::string CleanMessage(std::string msg) {
  if (msg.rfind("[json.exception.", 0) == 0)
    if (auto p = msg.find("] "); p != std::string::npos) msg.erase(0, p + 2);
  if (msg.rfind("parse error", 0) == 0)
    if (auto p = msg.find(": "); p != std::string::npos) msg.erase(0, p + 2);
  return msg;
}

// Builds the document like nlohmann's own DOM parser, but stops at maxDepth.
class BoundedBuilder {
 public:
  BoundedBuilder(json& root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

  // Put returns the address of the stored value, so scalar events let the parse go on; only Open
  // and parse_error stop it.
  bool null() { return Put(nullptr) != nullptr; }
  bool boolean(bool v) { return Put(v) != nullptr; }
  bool number_integer(json::number_integer_t v) { return Put(v) != nullptr; }
  bool number_unsigned(json::number_unsigned_t v) { return Put(v) != nullptr; }
  bool number_float(json::number_float_t v, const json::string_t&) { return Put(v) != nullptr; }
  bool string(json::string_t& v) { return Put(std::move(v)) != nullptr; }
  bool binary(json::binary_t& v) { return Put(json::binary(std::move(v))) != nullptr; }
  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  // operator[] creates a null member for a new key; the value event that follows overwrites it
  // through slot_.
  bool key(json::string_t& k) {
    // A repeated key keeps the last value, as nlohmann's parser does.
    slot_ = &(*stack_.back())[k];
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
    failed_ = true;
    // The start of the token that failed (position is just past it).
    position_ = position > lastToken.size() ? position - lastToken.size() : 0;
    message_ = CleanMessage(ex.what());
    return false;
  }

  bool tooDeep = false;
  bool failed_ = false;
  std::size_t position_ = 0;
  std::string message_;

 private:
  template <class V>
  json* Put(V&& v) {
    if (stack_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      // Appending can move the earlier elements, but those are closed by now, so stack_ holds no
      // pointer to them.
      auto& a = top.get_ref<json::array_t&>();
      a.emplace_back(std::forward<V>(v));
      return &a.back();
    }
    *slot_ = json(std::forward<V>(v));
    return slot_;
  }
  bool Open(json empty) {
    // Tested before the container is stored: with a bound of 64, the 65th nested one is refused.
    if (static_cast<int>(stack_.size()) >= maxDepth_) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(Put(std::move(empty)));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  int maxDepth_;
  std::vector<json*> stack_;  // open arrays and objects; elements of closed ones never move again
  json* slot_ = nullptr;       // the value of the last key read
};

void Excerpt(const json& v, std::size_t budget, int depth, std::string& out) {
  if (out.size() > budget) return;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // Takes one character more than fits (budget 100 with 40 written gives 61), so the result
    // exceeds the budget and JsonExcerpt knows to cut it.
    out += json(s.substr(0, budget + 1 - std::min(budget, out.size()))).dump();
    return;
  }
  if (!v.is_structured()) {
    out += v.dump();
    return;
  }
  const bool object = v.is_object();
  out += object ? '{' : '[';
  if (depth >= 8) {
    out += "...";
  } else {
    bool first = true;
    for (auto it = v.begin(); it != v.end() && out.size() <= budget; ++it) {
      if (!first) out += ',';
      first = false;
      if (object) out += json(it.key()).dump() + ':';
      Excerpt(*it, budget, depth + 1, out);
    }
  }
  out += object ? '}' : ']';
}

}  // namespace

std::string JsonReadError::Describe() const {
  if (line <= 0) return message;
  return std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

std::string JsonReadError::DescribeIn(const std::string& file) const {
  return file + (line > 0 ? ":" : ": ") + Describe();
}

bool ReadJson(std::string_view text, json& out, JsonReadError& error, const JsonReadOptions& options) {
  out = nullptr;
  error = {};
  BoundedBuilder builder(out, options.maxDepth);
  bool ok = false;
  try {
    // The `true` asks for strict parsing: text after the document is an error.
    ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, options.allowComments);
  } catch (const std::bad_alloc&) {
    out = nullptr;
    error.message = "out of memory while reading JSON";
    return false;
  }
  if (ok) return true;
  out = nullptr;
  // A depth stop never reaches parse_error, so it has no offset and the position stays 0.
  if (builder.tooDeep) {
    error.message = "nested deeper than " + std::to_string(options.maxDepth) + " levels";
  } else {
    std::tie(error.line, error.column) = LineColumn(text, builder.position_);
    error.message = builder.failed_ ? builder.message_ : "not valid JSON";
  }
  return false;
}

std::string JsonExcerpt(const json& value, std::size_t maxChars) {
  std::string out;
  Excerpt(value, maxChars, 0, out);
  // With maxChars 10, a longer text keeps 7 characters and gets "..."; below 3 only the dots
  // remain.
  if (out.size() > maxChars) out = out.substr(0, maxChars >= 3 ? maxChars - 3 : 0) + "...";
  return out;
}

}  // namespace tr
